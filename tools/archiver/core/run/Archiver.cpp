// One archiver run: target, sources, the archive under a temporary name, its test, its name.
#include "core/run/Archiver.h"

#include "core/space/ArchiveMark.h"
#include "core/ArchiveName.h"
#include "core/zip/ArchiveTest.h"
#include "core/Checkpoint.h"
#include "core/run/Reuse.h"
#include "core/run/RunHistory.h"
#include "core/space/EarlierArchive.h"
#include "core/zip/Compressor.h"
#include "core/Text.h"
#include "core/zip/ZipWriter.h"

#include <memory>
#include <new>
#include <vector>

namespace archiver {

namespace {

struct Target {
    std::wstring folder; // full, ending in '\'
    std::wstring stem;
    std::wstring prefix; // the stem's part before the date text
};

Target ResolveTarget(const Options& options, RunServices& services) {
    std::wstring dateText =
        options.hasDateFormat ? FormatDate(options.dateFormat, services.clock.Now()) : L"";
    ArchiveTarget target;
    std::wstring error;
    if (!ResolveArchiveTarget(options.archive, dateText, target, error))
        throw failed::ArchiveNameInvalid(error);
    std::wstring given = target.folder.empty() ? L"." : target.folder;
    std::wstring folder = services.files.FullPath(given);
    FileInfo info;
    if (folder.empty() || services.files.Describe(folder, info) != 0 || !info.IsDirectory())
        throw failed::FolderMissing(given);
    if (folder.back() != L'\\')
        folder += L'\\';
    return {folder, target.stem, target.prefix};
}

void Record(const Failure& failure, RunResult& result) {
    result.exitCode = failure.code;
    result.message = failure.message;
    result.shown = failure.shown;
}

[[noreturn]] void CannotCreate(const std::wstring& folder, const std::wstring& error) {
    throw failed::CannotCreate(DisplayPath(folder), error);
}

// Reads the archive back through the output it was written with.
class WrittenArchive : public ArchiveBytes {
public:
    explicit WrittenArchive(ArchiveOutput& out) : out_(out) {}
    std::uint64_t Size() const override { return out_.Position(); }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) override {
        return out_.ReadAt(offset, buffer, length);
    }

private:
    ArchiveOutput& out_;
};

void Write(RunServices& services, const Options& options, const RunSettings& settings,
           Progress& progress, const Target& target, std::uint64_t start, const Moment& started,
           RunResult& result) {
    Clock& clock = services.clock;
    const ErrorText& errorText = services.errorText;
    std::vector<Source> sources = ResolveSources(options, services.files, errorText);
    services.destination.SweepTemporaries(target.folder);
    Exclusion exclusion = ExclusionFor(target.folder, services.files);
    exclusion.archivePrefix = target.prefix;
    exclusion.dateFormat = options.hasDateFormat ? options.dateFormat : L"";
    Listing listing = ListSources(sources, exclusion, services.files, errorText, progress);
    result.leftOut = std::move(listing.leftOut);
    result.excludedFolder = listing.excluded;
    result.earlierArchives = std::move(listing.earlierArchives);
    result.listedMs = clock.Milliseconds() - start;

    // No other run writes into or deletes from the folder until this one is done.
    std::uint64_t spaceStart = clock.Milliseconds();
    SystemError locked = services.backupFolder.Lock(target.folder, progress.cancel,
                                                    [&] { progress.waiting = true; });
    progress.waiting = false;
    if (locked == errors::Cancelled)
        throw failed::Cancelled();
    if (locked != 0)
        CannotCreate(target.folder, errorText(locked));
    Room room = MakeRoom(services.volume, services.backupFolder, target.folder, target.prefix,
                         exclusion.dateFormat, progress.totalBytes, listing.items.size(),
                         settings.config, started.utc, result);
    result.spaceMs = clock.Milliseconds() - spaceStart;
    FolderSpace space(services.volume, target.folder);
    SpaceGuard guard(space, room.reserve, room.maxFileBytes);

    std::unique_ptr<ArchiveOutput> out;
    const std::uint32_t pid = services.destination.ProcessId();
    for (int attempt = 1; !out; ++attempt) {
        SystemError error = services.destination.Create(
            target.folder + TemporaryName(target.stem, pid, attempt), out);
        if (error != 0) {
            out.reset();
            if (error != errors::FileExists || attempt > 100)
                CannotCreate(target.folder, errorText(error));
        }
    }

    SpaceWatch watch(guard);
    out->Watch(watch);
    // The newest earlier archive of the series, held open (nobody may change or delete it) while
    // its unchanged files are taken from it.
    ReusePlan plan;
    plan.runStartTicks = clock.UtcNow();
    std::unique_ptr<EarlierArchive> earlier;
    if (settings.config.reuse) {
        std::vector<std::wstring> passedOver;
        earlier = EarlierArchive::NewestOfSeries(services.backupFolder, target.folder,
                                                 target.prefix, exclusion.dateFormat, passedOver);
        for (const std::wstring& p : passedOver)
            result.unreadableEarlier.push_back(DisplayPath(p));
        if (earlier)
            result.earlierArchive = DisplayPath(earlier->Path());
        PlanReuse(plan, earlier.get(), sources, listing.items);
    }
    std::vector<ZipEntry> central;
    const std::size_t leftOutBefore = result.leftOut.size();
    const std::uint64_t totalBefore = progress.totalBytes;
    ArchiveTestResult test;
    // A second pass only when entries of the earlier archive were found damaged: they are then
    // compressed from the source like any changed file.
    for (int pass = 1;; ++pass) {
        bool damaged = false;
        try {
            central = WriteEntries(*out, sources, listing.items, services.files, clock, errorText,
                                   settings, progress, result, &plan);
            if (result.files == 0 && !result.leftOut.empty())
                throw failed::NothingRead(result.leftOut.front());
            // The mark goes first: a comment cut to its field's size keeps it.
            std::string mark =
                FormatArchiveMark({started.utc, started.offsetMinutes, result.bytesIn});
            WriteCentralDirectory(*out, central, mark + ToUtf8(NotesText(result)), settings);
            result.bytesOut = out->Position();
            out->FlushToDisk();
        } catch (const SpaceStop& s) {
            SpaceMessage m = StopMessage(s.stop, guard, DisplayPath(target.folder));
            Fail(ExitWriteFailed, m.english, m.shown);
        } catch (const EarlierDamaged& d) {
            damaged = true;
            plan.from[d.item].taken = false;
            ++result.damagedEntries;
        }
        result.writtenMs = clock.Milliseconds() - start;

        // Only an archive that reads back whole gets a final name.
        if (!damaged) {
            std::uint64_t testStart = clock.Milliseconds();
            WrittenArchive written(*out);
            test = TestArchive(written, central.size(), Compressor::ThreadsFor(settings.threads));
            result.testSeconds = (clock.Milliseconds() - testStart) / 1000.0;
            if (test.ok)
                break;
        }
        if (pass > 1 || (!damaged && result.reusedFiles == 0))
            break;
        // Which of the entries taken were bad in the earlier archive itself.
        std::uint64_t bad = 0;
        for (std::size_t i = 0; i < plan.from.size(); ++i)
            if (plan.from[i].taken &&
                !earlier->Sound(ItemZipName(sources, listing.items[i]), plan.from[i])) {
                plan.from[i].taken = false;
                ++bad;
            }
        if (!damaged && bad == 0)
            break; // the fault is not the earlier archive's
        result.damagedArchive = DisplayPath(earlier->Path());
        result.damagedEntries += bad;
        // Everything is written again, from the start.
        out->Rewind(0);
        result.files = result.bytesIn = result.reusedFiles = result.reusedBytes = 0; // not damaged
        result.leftOut.resize(leftOutBefore);
        result.changed.clear();
        progress.totalBytes = totalBefore;
        progress.bytesDone = 0;
    }
    if (!test.ok)
        throw failed::TestFailed(FromUtf8(test.problem));
    Pass(Checkpoint::BeforeRename);

    // The final name never replaces a file.
    for (int n = 1;; ++n) {
        std::wstring name = NumberedArchiveName(target.stem, n);
        SystemError error = out->KeepAs(target.folder, name);
        if (error == 0) {
            result.archivePath = DisplayPath(target.folder + name);
            break;
        }
        if (error != errors::AlreadyExists || n >= 10000)
            throw failed::CannotName(DisplayPath(target.folder + name), errorText(error));
    }
    if (!result.leftOut.empty())
        result.exitCode = ExitPartial;
    VolumeFacts after = services.volume.Query(target.folder);
    result.freeKnown = after.known;
    result.freeAfter = after.freeBytes;
}

} // namespace

RunResult RunArchiver(const Options& options, const RunSettings& settings, RunServices& services,
                      Progress& progress) {
    RunResult result;
    const std::uint64_t start = services.clock.Milliseconds();
    const Moment started = MomentNow(services.clock);
    std::wstring destination; // known once the target is
    try {
        // Everything is checked before anything is written.
        Target target = ResolveTarget(options, services);
        destination = target.folder;
        try {
            Write(services, options, settings, progress, target, start, started, result);
        } catch (const WriteError& w) {
            // Named by its folder: the temporary file's name means nothing to the user.
            std::wstring folder = DisplayPath(target.folder);
            throw failed::CannotWrite(folder, services.errorText(w.error));
        }
        result.finishedMs = services.clock.Milliseconds() - start;
    } catch (const Failure& f) {
        Record(f, result);
    } catch (const std::bad_alloc&) {
        Record(failed::OutOfMemory(), result);
    } catch (const std::exception& e) {
        Record(failed::Internal(FromUtf8(e.what())), result);
    }
    double seconds = (services.clock.Milliseconds() - start) / 1000.0;
    RecordRun(services.backupFolder, destination, options.archive,
              HistoryEntryFor(result, started.Local(), seconds), result);
    services.backupFolder.Unlock();
    return result;
}

} // namespace archiver
