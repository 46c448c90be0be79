// One archiver run: target, sources, the archive under a temporary name, its test, its name.
#include "core/run/Archiver.h"

#include "core/ArchiveName.h"
#include "core/Checkpoint.h"
#include "core/Text.h"
#include "core/run/History.h"
#include "core/run/Reuse.h"
#include "core/run/RunHistory.h"
#include "core/space/ArchiveMark.h"
#include "core/space/Calendar.h"
#include "core/space/EarlierArchive.h"
#include "core/zip/ArchiveTest.h"
#include "core/zip/Compressor.h"
#include "core/zip/ZipWriter.h"

#include <algorithm>
#include <iterator>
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

// One run's phases, in the order Write() calls them, over what they share.
class Run {
public:
    Run(RunServices& services, const Options& options, const RunSettings& settings,
        Progress& progress, const Target& target, std::uint64_t start, const Moment& started,
        RunResult& result)
        : services_(services), options_(options), settings_(settings), progress_(progress),
          target_(target), start_(start), started_(started), result_(result) {}

    void Write() {
        List();
        Lock();
        OpenEarlier();
        if (KeepUnchanged())
            return;
        MakeRoomForArchive();
        CreateTemporary();
        PlanReuseOfEarlier();
        // A second pass only when the earlier archive was found damaged: what it would have
        // given is then compressed from the source like any changed file.
        for (int pass = 1;; ++pass) {
            const bool damaged = !Pack();
            if (!damaged && Test())
                break;
            if (pass > 1 || !DropDamagedEntries(damaged))
                break;
            StartAgain();
        }
        if (!test_.ok)
            throw failed::TestFailed(FromUtf8(test_.problem));
        Pass(Checkpoint::BeforeRename);
        Name();
    }

private:
    // The sources and what is in them, less the archive's own folder and series.
    void List() {
        sources_ = ResolveSources(options_, services_.files, services_.errorText);
        services_.destination.SweepTemporaries(target_.folder);
        exclusion_ = ExclusionFor(target_.folder, services_.files);
        exclusion_.archivePrefix = target_.prefix;
        exclusion_.dateFormat = options_.hasDateFormat ? options_.dateFormat : L"";
        listing_ =
            ListSources(sources_, exclusion_, services_.files, services_.errorText, progress_);
        result_.leftOut = std::move(listing_.leftOut);
        result_.excludedFolder = listing_.excluded;
        result_.earlierArchives = std::move(listing_.earlierArchives);
        result_.listedMs = services_.clock.Milliseconds() - start_;
    }

    // No other run writes into or deletes from the folder until this one is done.
    void Lock() {
        const std::uint64_t spaceStart = services_.clock.Milliseconds();
        SystemError locked = services_.backupFolder.Lock(target_.folder, progress_.cancel,
                                                         [&] { progress_.waiting = true; });
        progress_.waiting = false;
        if (locked == errors::Cancelled)
            throw failed::Cancelled();
        if (locked != 0)
            CannotCreate(target_.folder, services_.errorText(locked));
        result_.spaceMs = services_.clock.Milliseconds() - spaceStart;
    }

    // The newest earlier archive of the series, held open from here on (nobody may change or
    // delete it): what the run may keep, or take unchanged files from.
    void OpenEarlier() {
        if (!settings_.config.reuse)
            return;
        std::vector<std::wstring> passedOver;
        earlier_ =
            EarlierArchive::NewestOfSeries(services_.backupFolder, target_.folder, target_.prefix,
                                           exclusion_.dateFormat, passedOver);
        for (const std::wstring& p : passedOver)
            result_.unreadableEarlier.push_back(DisplayPath(p));
        if (earlier_)
            result_.earlierArchive = DisplayPath(earlier_->Path());
    }

    // A source found exactly as the newest archive holds it gets no new archive: that one stays
    // the current backup, and nothing is deleted to make room. It is read through and checked
    // when its last read-through (its own test, when it was made) is due; found damaged, it is
    // named, nothing is taken from it, and a new archive is made. True when it is kept.
    bool KeepUnchanged() {
        std::string comment;
        std::vector<LeftOut> leftOut = result_.leftOut;
        if (!earlier_ || !ReadArchiveComment(earlier_->File(), comment) ||
            !SameAsEarlier(*earlier_, comment, sources_, listing_.items, services_.files,
                           services_.errorText, leftOut))
            return false;
        const SeriesArchive& kept = earlier_->Series();
        const std::int64_t now = started_.Local();
        std::int64_t last = kept.MadeLocal();
        if (settings_.config.checkDays > 0)
            last = std::max(last, LastCheckOf(ReadHistory(), kept.name));
        const bool due = settings_.config.checkDays == 0 || now < last ||
                         now - last >= settings_.config.checkDays * OneDay;
        if (due) {
            progress_.checking = true;
            earlier_->File().YieldReads();
            const std::uint64_t testStart = services_.clock.Milliseconds();
            ArchiveTestResult check = TestArchive(earlier_->File(), earlier_->EntryCount(),
                                                  Compressor::ThreadsFor(settings_.threads));
            result_.testSeconds = (services_.clock.Milliseconds() - testStart) / 1000.0;
            progress_.checking = false;
            if (!check.ok) {
                result_.damagedArchive = DisplayPath(earlier_->Path());
                result_.damagedEntries = earlier_->Entries().size();
                result_.checkProblem = FromUtf8(check.problem);
                distrusted_ = true;
                return false;
            }
            last = now;
        }
        result_.unchanged = true;
        result_.checkedNow = due;
        result_.keptMade = LocalTimeOf(kept.MadeLocal());
        result_.lastChecked = LocalTimeOf(last);
        result_.archivePath = DisplayPath(earlier_->Path());
        result_.leftOut = std::move(leftOut);
        result_.files = earlier_->Entries().size(); // what the kept archive holds
        result_.bytesIn = kept.sourceBytes;
        if (!result_.leftOut.empty())
            result_.exitCode = ExitPartial;
        VolumeFacts after = services_.volume.Query(target_.folder);
        result_.freeKnown = after.known;
        result_.freeAfter = after.freeBytes;
        return true;
    }

    // The destination's history as it is now; empty when it cannot be read. Its last few MiB
    // are enough for the runs it keeps.
    std::string ReadHistory() {
        std::unique_ptr<StoredArchive> file;
        std::string text;
        if (services_.backupFolder.OpenArchive(target_.folder + HistoryFileName, false, file) != 0)
            return text;
        const std::uint64_t size = file->Size(), length = std::min<std::uint64_t>(size, 8u << 20);
        text.resize(static_cast<std::size_t>(length));
        if (!file->ReadAt(size - length, text.data(), text.size()))
            text.clear();
        return text;
    }

    static LocalTime LocalTimeOf(std::int64_t local) {
        CivilTime t = CivilFromSeconds(local);
        return {t.year, t.month, t.day, t.hour, t.minute, t.second};
    }

    // The room the archive needs is made before anything is written.
    void MakeRoomForArchive() {
        const std::uint64_t spaceStart = services_.clock.Milliseconds();
        Room room = MakeRoom(services_.volume, services_.backupFolder, target_.folder,
                             target_.prefix, exclusion_.dateFormat, progress_.totalBytes,
                             listing_.items.size(), settings_.config, started_.utc, result_);
        result_.spaceMs += services_.clock.Milliseconds() - spaceStart;
        space_ = std::make_unique<FolderSpace>(services_.volume, target_.folder);
        guard_ = std::make_unique<SpaceGuard>(*space_, room.reserve, room.maxFileBytes);
    }

    // The file under a temporary name, watched for space, behind the writer's buffer.
    void CreateTemporary() {
        const std::uint32_t pid = services_.destination.ProcessId();
        for (int attempt = 1; !file_; ++attempt) {
            SystemError error = services_.destination.Create(
                target_.folder + TemporaryName(target_.stem, pid, attempt), file_);
            if (error != 0) {
                file_.reset();
                if (error != errors::FileExists || attempt > 100)
                    CannotCreate(target_.folder, services_.errorText(error));
            }
        }
        watched_ = std::make_unique<SpaceWatchedFile>(*file_, *guard_);
        out_ = std::make_unique<BufferedOutput>(*watched_);
    }

    // Which files are taken from the earlier archive: none from one its read-through found damaged.
    void PlanReuseOfEarlier() {
        plan_.runStartTicks = services_.clock.UtcNow();
        if (settings_.config.reuse)
            PlanReuse(plan_, distrusted_ ? nullptr : earlier_.get(), sources_, listing_.items);
        leftOutBefore_ = result_.leftOut.size();
        totalBefore_ = progress_.totalBytes;
    }

    // The entries, then the central directory with the mark and the notes, made durable. False
    // when an entry taken from the earlier archive turned out damaged while it was copied.
    bool Pack() {
        bool sound = true;
        try {
            WrittenFiles written;
            central_ = WriteEntries(*out_, sources_, listing_.items, services_.files,
                                    services_.clock, services_.errorText, settings_, progress_,
                                    written, &plan_);
            result_.files = written.files;
            result_.bytesIn = written.bytesIn;
            result_.reusedFiles = written.takenFiles;
            result_.reusedBytes = written.takenBytes;
            result_.copiedFiles = written.copiedFiles;
            result_.leftOut.insert(result_.leftOut.end(),
                                   std::make_move_iterator(written.leftOut.begin()),
                                   std::make_move_iterator(written.leftOut.end()));
            result_.changed = std::move(written.changed);
            if (result_.files == 0 && !result_.leftOut.empty())
                throw failed::NothingRead(result_.leftOut.front());
            // The mark goes first: a comment cut to its field's size keeps it.
            std::string mark =
                FormatArchiveMark({started_.utc, started_.offsetMinutes, result_.bytesIn});
            WriteCentralDirectory(*out_, central_, mark + ToUtf8(NotesText(result_)), settings_);
            result_.bytesOut = out_->Position();
            out_->FlushToDisk();
        } catch (const SpaceStop& s) {
            SpaceMessage m = StopMessage(s.stop, *guard_, DisplayPath(target_.folder));
            Fail(ExitWriteFailed, m.english, m.shown);
        } catch (const EarlierDamaged&) {
            sound = false;
        }
        result_.writtenMs = services_.clock.Milliseconds() - start_;
        return sound;
    }

    // Only an archive that reads back whole gets a final name.
    bool Test() {
        const std::uint64_t testStart = services_.clock.Milliseconds();
        WrittenArchive written(*out_);
        test_ = TestArchive(written, central_.size(), Compressor::ThreadsFor(settings_.threads));
        result_.testSeconds = (services_.clock.Milliseconds() - testStart) / 1000.0;
        return test_.ok;
    }

    // After a pass that found an entry damaged while copying it, or whose archive failed its
    // test: whether the earlier archive is to blame, and the run is worth another pass. One entry
    // found damaged makes the whole archive suspect (an entry may read sound and still hold
    // another's bytes, where a wrong offset met a header that matches): nothing more is taken
    // from it, and every file it would have given is compressed from the source.
    bool DropDamagedEntries(bool damagedWhileCopying) {
        if (!damagedWhileCopying && result_.copiedFiles == 0)
            return false;
        bool damaged = damagedWhileCopying;
        for (std::size_t i = 0; !damaged && i < plan_.from.size(); ++i)
            damaged = plan_.from[i].taken &&
                      !earlier_->Sound(ItemZipName(sources_, listing_.items[i]), plan_.from[i]);
        if (!damaged)
            return false; // the fault is not the earlier archive's
        std::uint64_t dropped = 0;
        for (StoredData& from : plan_.from)
            if (from.taken) {
                from.taken = false;
                ++dropped;
            }
        result_.damagedArchive = DisplayPath(earlier_->Path());
        result_.damagedEntries = dropped;
        return true;
    }

    // Everything is written again, from the start; what says the archive is damaged stays.
    void StartAgain() {
        out_->Rewind(0);
        result_.leftOut.resize(leftOutBefore_);
        progress_.totalBytes = totalBefore_;
        progress_.bytesDone = 0;
    }

    // The final name never replaces a file.
    void Name() {
        for (int n = 1;; ++n) {
            std::wstring name = NumberedArchiveName(target_.stem, n);
            SystemError error = out_->KeepAs(target_.folder, name);
            if (error == 0) {
                result_.archivePath = DisplayPath(target_.folder + name);
                break;
            }
            if (error != errors::AlreadyExists || n >= 10000)
                throw failed::CannotName(DisplayPath(target_.folder + name),
                                         services_.errorText(error));
        }
        if (!result_.leftOut.empty())
            result_.exitCode = ExitPartial;
        VolumeFacts after = services_.volume.Query(target_.folder);
        result_.freeKnown = after.known;
        result_.freeAfter = after.freeBytes;
    }

    RunServices& services_;
    const Options& options_;
    const RunSettings& settings_;
    Progress& progress_;
    const Target& target_;
    const std::uint64_t start_;
    const Moment& started_;
    RunResult& result_;

    std::vector<Source> sources_;
    Exclusion exclusion_;
    Listing listing_;
    std::unique_ptr<FolderSpace> space_;
    std::unique_ptr<SpaceGuard> guard_;
    // The output's layers, the file at the bottom; destroyed top first.
    std::unique_ptr<ArchiveFile> file_;
    std::unique_ptr<SpaceWatchedFile> watched_;
    std::unique_ptr<BufferedOutput> out_;
    ReusePlan plan_;
    std::unique_ptr<EarlierArchive> earlier_;
    bool distrusted_ = false; // its read-through found it damaged
    std::size_t leftOutBefore_ = 0;
    std::uint64_t totalBefore_ = 0;
    std::vector<ZipEntry> central_;
    ArchiveTestResult test_;
};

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
            Run(services, options, settings, progress, target, start, started, result).Write();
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
