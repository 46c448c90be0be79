// One archiver run: target, sources, the archive under a temporary name, its test, its name.
#include "Archiver.h"

#include "ArchiveName.h"
#include "ArchiveTest.h"
#include "Compressor.h"
#include "Failure.h"
#include "OutputFile.h"
#include "SourceList.h"
#include "WinText.h"
#include "ZipWriter.h"
#include "core/ArchiveMark.h"
#include "windows/Clock.h"
#include "windows/FolderLock.h"
#include "windows/HistoryFile.h"
#include "windows/Room.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace archiver {

namespace {

// Everything a run later needs to know about where the archive goes. It is resolved once, so the
// temporary name, the numbered final name, the exclusions from the listing and the making of room
// all work from the same folder, stem and prefix.
struct Target {
    std::wstring folder; // \\?\ form, ending in '\'
    std::wstring stem;
    std::wstring prefix; // the stem's part before the date text
};

// Turns the archive argument into a folder that exists and a stem. Nothing is created here, and
// each check ends in fail, whose Failure runArchiver catches. The code after a check relies on
// fail not returning.
Target resolveTarget(const Options& options) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    LocalTime t{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    // Without a date format the date text is empty.
    std::wstring dateText = options.hasDateFormat ? formatDate(options.dateFormat, t) : L"";
    ArchiveTarget target;
    std::wstring error;
    if (!resolveArchiveTarget(options.archive, dateText, target, error))
        fail(ExitUsage, error, L"nome de arquivo inválido: " + error);
    // An archive given without a folder goes to the current one. This spelling is also what the
    // error below shows, rather than the extended form.
    std::wstring given = target.folder.empty() ? L"." : target.folder;
    std::wstring folder = extendedPath(given);
    // An empty extended path counts as a missing folder without asking the system. The directory
    // bit is tested too, because a plain file of that name also has attributes.
    DWORD attributes =
        folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        fail(ExitWriteFailed, L"the folder for the archive does not exist: \"" + given + L"\"",
             L"a pasta de destino não existe: \"" + given + L"\"");
    // back() needs a non-empty string, which the check above ensures. The separator matters
    // because names are appended to the folder directly everywhere below.
    if (folder.back() != L'\\')
        folder += L'\\';
    return {folder, target.stem, target.prefix};
}

// For stem "docs", process 1234 and attempt 1 this gives "~docs.1234-1.tmp" in the archive's
// folder. sweepTemporaries reads the process number back from between the last dot before the dash
// and the dash, so the two must change together.
std::wstring temporaryName(const Target& target, int attempt) {
    return target.folder + L"~" + target.stem + L"." + std::to_wstring(GetCurrentProcessId()) +
           L"-" + std::to_wstring(attempt) + L".tmp";
}

// Errs towards true, since a false lets sweepTemporaries delete the file. Only
// ERROR_INVALID_PARAMETER, which OpenProcess gives for an id that no process has, counts as gone.
bool processRuns(DWORD pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!h)
        return GetLastError() != ERROR_INVALID_PARAMETER; // denied: it exists
    DWORD code = 0;
    // Opening can succeed for a process that has already ended, as long as someone still holds a
    // handle to it, so the exit code is asked as well.
    bool runs = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return runs;
}

// Deletes what killed runs left in the archive's folder where the system could not: only
// temporary files of processes that no longer exist.
void sweepTemporaries(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((folder + L"~*.tmp").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = data.cFileName;
        // The wildcard is only a first filter; isTemporaryName decides whether the name is one of
        // ours. In a do-while, continue still evaluates the condition, so the search moves on to
        // the next file.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !isTemporaryName(name))
            continue;
        // In "~docs.1234-1.tmp" the last dash is at 10 and the last dot before it at 5, so the
        // four characters from 6 on, "1234", are the process id. Searching from the end keeps dots
        // and dashes inside the stem out of it.
        size_t dash = name.rfind(L'-'), dot = name.rfind(L'.', dash);
        DWORD pid =
            static_cast<DWORD>(wcstoul(name.substr(dot + 1, dash - dot - 1).c_str(), nullptr, 10));
        // A delete that fails is ignored: the leftover stays for a later run, and a clash with its
        // name is met by the next attempt number.
        if (pid != GetCurrentProcessId() && !processRuns(pid))
            DeleteFileW((folder + name).c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// Reads the archive back through the handle it was written with.
class WrittenArchive : public ArchiveBytes {
public:
    WrittenArchive(OutputFile& out) : out_(out) {}
    // The size is the write position, so the object describes the whole archive only once the
    // central directory has been written.
    uint64_t size() const override { return out_.position(); }
    bool readAt(uint64_t offset, void* buffer, size_t length) override {
        return out_.readAt(offset, buffer, length);
    }

private:
    // Not owned: the OutputFile must outlive this reader.
    OutputFile& out_;
};

// What the archive's comment says: that it is ours, then what is not in it, and what changed
// while it was made.
std::string archiveComment(const RunResult& r, const Moment& made) {
    // Uses the byte count of the finished entries, so the comment can only be built after
    // writeEntries. When nothing was left out or changed, the mark is the whole comment.
    std::string mark = FormatArchiveMark({made.utc, made.offsetMinutes, r.bytesIn});
    std::wstring text;
    if (!r.excludedFolder.empty())
        text += L"Pasta do próprio backup deixada de fora: " + r.excludedFolder + L"\r\n";
    if (!r.earlierArchives.empty())
        text += L"Backups anteriores nesta pasta deixados de fora: " +
                std::to_wstring(r.earlierArchives.size()) + L"\r\n";
    if (!r.leftOut.empty()) {
        text += L"Deixados de fora deste backup (não puderam ser lidos):\r\n";
        for (const LeftOut& l : r.leftOut)
            text += L"  " + describe(l, true) + L"\r\n";
    }
    if (!r.changed.empty()) {
        text += L"Alterados durante o backup (guardados como foram lidos):\r\n";
        for (const std::wstring& c : r.changed)
            text += L"  " + c + L"\r\n";
    }
    return mark + toUtf8(text);
}

} // namespace

std::wstring describe(const LeftOut& item, bool portuguese) {
    // The system's error text is added only for the three reasons that come from a failed system
    // call; the two name reasons carry no error.
    switch (item.why) {
    case LeftOut::CannotOpen:
        return item.path + (portuguese ? L": não foi possível abrir: " : L": could not open: ") +
               systemMessage(item.error);
    case LeftOut::CannotRead:
        return item.path + (portuguese ? L": não foi possível ler: " : L": could not read: ") +
               systemMessage(item.error);
    case LeftOut::CannotList:
        return item.path +
               (portuguese ? L": não foi possível ler a pasta: "
                           : L": could not read the folder: ") +
               systemMessage(item.error);
    case LeftOut::NameTooLong:
        return item.path + (portuguese ? L": nome longo demais para um arquivo ZIP (mais de 65.535 "
                                         L"bytes)"
                                       : L": name too long for a ZIP archive (over 65,535 bytes)");
    case LeftOut::NameInvalid:
        return item.path + (portuguese ? L": nome com caracteres inválidos (UTF-16 incompleto)"
                                       : L": name holds invalid characters (unpaired surrogate)");
    }
    // Reached only with a value outside the enumeration.
    return item.path;
}

void crashPoint(const RunSettings& settings, const wchar_t* point) {
    // TerminateProcess runs no destructors or handlers, so files and locks are left the way a real
    // crash would leave them.
    if (settings.fault == point)
        TerminateProcess(GetCurrentProcess(), 99);
}

RunResult runArchiver(const Options& options, const RunSettings& settings, Progress& progress) {
    // Filled in step by step and declared outside the try, so a failed run still reports what it
    // had gathered up to that point.
    RunResult result;
    ULONGLONG startTick = GetTickCount64();
    Moment started = CurrentMoment();
    std::wstring destination; // known once the target is
    // Declared outside the try so that it is still held when the history line is written, after a
    // failure as well.
    FolderLock lock;
    try {
        // Everything is checked before anything is written.
        Target target = resolveTarget(options);
        destination = target.folder;
        std::vector<Source> sources = resolveSources(options);
        sweepTemporaries(target.folder);
        Exclusion exclusion = exclusionFor(target.folder);
        exclusion.archivePrefix = target.prefix;
        exclusion.dateFormat = options.hasDateFormat ? options.dateFormat : L"";
        Listing listing = listSources(sources, exclusion, settings, progress);
        result.leftOut = std::move(listing.leftOut);
        result.excludedFolder = listing.excluded;
        result.earlierArchives = std::move(listing.earlierArchives);
        // A reference into listing, whose other vectors have been moved out; listing must stay
        // alive and its items untouched until the entries are written.
        const std::vector<Item>& items = listing.items;
        result.listedMs = GetTickCount64() - startTick;

        // No other run writes into or deletes from the folder until this one is done.
        ULONGLONG spaceStart = GetTickCount64();
        // The callback flags the wait for the progress window, and the flag is cleared whatever
        // the outcome. Time spent waiting counts in spaceMs.
        DWORD locked =
            lock.Acquire(target.folder, progress.cancel, [&] { progress.waiting = true; });
        progress.waiting = false;
        if (locked == ERROR_CANCELLED)
            fail(ExitCancelled, L"cancelled", L"cancelado");
        if (locked != 0)
            fail(ExitWriteFailed,
                 L"could not create the archive in \"" + displayPath(target.folder) + L"\": " +
                     systemMessage(locked),
                 L"não foi possível criar o arquivo de backup em \"" + displayPath(target.folder) +
                     L"\": " + systemMessage(locked));
        // Done under the lock, so that room worked out here is not taken by another run before
        // this one writes.
        Room room =
            MakeRoom(target.folder, target.prefix, options.hasDateFormat ? options.dateFormat : L"",
                     progress.totalBytes, items.size(), settings.config, started.utc, result);
        result.spaceMs = GetTickCount64() - spaceStart;
        FolderVolume volume(target.folder);
        // Declared before the output file, which keeps a pointer to it: locals are destroyed in
        // reverse order, so the guard outlives the file.
        SpaceGuard guard(volume, room.reserve, room.maxFileBytes);

        std::unique_ptr<OutputFile> out;
        // Only a name already taken leads to another attempt, and attempt 101 is the last.
        // Resetting out after a failure is what keeps the loop going.
        for (int attempt = 1; !out; ++attempt) {
            out = std::make_unique<OutputFile>(temporaryName(target, attempt));
            DWORD error = 0;
            if (!out->create(error)) {
                out.reset();
                if (error != ERROR_FILE_EXISTS || attempt > 100)
                    fail(ExitWriteFailed,
                         L"could not create the archive in \"" + displayPath(target.folder) +
                             L"\": " + systemMessage(error),
                         L"não foi possível criar o arquivo de backup em \"" +
                             displayPath(target.folder) + L"\": " + systemMessage(error));
            }
        }

        out->watchSpace(&guard);
        std::vector<ZipEntry> central =
            writeEntries(*out, sources, items, settings, progress, result);
        // Sources that hold no files and left nothing out still give an archive; only a run that
        // stored no file and had to leave something out fails here.
        if (result.files == 0 && !result.leftOut.empty())
            fail(ExitReadFailed,
                 L"nothing could be read; first: " + describe(result.leftOut.front(), false),
                 L"nada pôde ser lido; o primeiro: " + describe(result.leftOut.front(), true));
        writeCentralDirectory(*out, central, archiveComment(result, started), settings);
        result.bytesOut = out->position();
        // The data is flushed before the test and the naming, so a final name is not given to an
        // archive still waiting in the system's cache.
        out->flushToDisk();
        result.spaceQueries = volume.Queries();
        result.spaceQuerySeconds = volume.Seconds();
        result.writtenMs = GetTickCount64() - startTick;

        // Only an archive that reads back whole gets a final name.
        ULONGLONG testStart = GetTickCount64();
        WrittenArchive written(*out);
        // The number of central directory entries is passed along as the count the test has to
        // find.
        ArchiveTestResult test =
            testArchive(written, central.size(), Compressor::threadsFor(settings.threads));
        result.testSeconds = (GetTickCount64() - testStart) / 1000.0;
        if (!test.ok)
            fail(ExitWriteFailed,
                 L"the archive written does not read back correctly: " + fromUtf8(test.problem),
                 L"o arquivo gravado não passou na verificação: " + fromUtf8(test.problem));
        crashPoint(settings, L"kill-rename");

        // The final name never replaces a file.
        for (int n = 1;; ++n) {
            // Numbers are tried from 1 up. Only ERROR_ALREADY_EXISTS moves on to the next, and
            // number 10000 is the last.
            std::wstring name = numberedArchiveName(target.stem, n);
            DWORD error = out->keepAs(target.folder, name);
            if (error == 0) {
                result.archivePath = displayPath(target.folder + name);
                break;
            }
            if (error != ERROR_ALREADY_EXISTS || n >= 10000)
                fail(ExitWriteFailed,
                     L"could not name the archive \"" + displayPath(target.folder + name) +
                         L"\": " + systemMessage(error),
                     L"não foi possível dar o nome \"" + displayPath(target.folder + name) +
                         L"\" ao arquivo de backup: " + systemMessage(error));
        }
        // Set only once the archive has its name. Files that changed while being read do not make
        // the run partial, since they were stored.
        if (!result.leftOut.empty())
            result.exitCode = ExitPartial;
        VolumeFacts after = QueryVolume(target.folder);
        result.freeKnown = after.known;
        result.freeAfter = after.freeBytes;
        result.finishedMs = GetTickCount64() - startTick;
        FILETIME created, exited, kernel, user;
        if (GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) {
            auto ms = [](const FILETIME& t) {
                // FILETIME counts units of 100 ns, so 10,000 make a millisecond: 25,000,000 units
                // give 2,500 ms.
                return ((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000;
            };
            result.runCpuMs = ms(kernel) + ms(user);
        }
    } catch (const Failure& f) {
        result.exitCode = f.code;
        result.message = f.message;
        result.shown = f.shown;
    } catch (const std::bad_alloc&) {
        result.exitCode = ExitInternal;
        result.message = L"out of memory";
        result.shown = L"memória insuficiente";
    } catch (const std::exception& e) {
        result.exitCode = ExitInternal;
        result.message = L"internal error: " + fromUtf8(e.what());
        result.shown = L"erro interno: " + fromUtf8(e.what());
    }
    // Runs after success and failure alike. The destination is still empty when the target itself
    // could not be resolved.
    HistoryWritten history = RecordRun(destination, options.archive, result, started.Local(),
                                       (GetTickCount64() - startTick) / 1000.0);
    lock.Release();
    result.historyPath = history.path;
    result.historyElsewhere = history.elsewhere;
    return result;
}

} // namespace archiver
