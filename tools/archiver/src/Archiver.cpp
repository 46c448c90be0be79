// One archiver run: the target, the sources, the archive under a temporary name, then its name.
#include "Archiver.h"

#include "ArchiveName.h"
#include "Failure.h"
#include "OutputFile.h"
#include "SourceList.h"
#include "WinText.h"
#include "ZipWriter.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace archiver {

namespace {

struct Target {
    std::wstring folder; // \\?\ form, ending in '\'
    std::wstring stem;
};

Target resolveTarget(const Options& options) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    LocalTime t{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    std::wstring dateText = options.hasDateFormat ? formatDate(options.dateFormat, t) : L"";
    ArchiveTarget target;
    std::wstring error;
    if (!resolveArchiveTarget(options.archive, dateText, target, error))
        fail(ExitUsage, error);
    std::wstring folder = extendedPath(target.folder.empty() ? L"." : target.folder);
    DWORD attributes =
        folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        fail(ExitWriteFailed, L"the folder for the archive does not exist: \"" +
                                  (target.folder.empty() ? L"." : target.folder) + L"\"");
    if (folder.back() != L'\\')
        folder += L'\\';
    return {folder, target.stem};
}

std::wstring temporaryName(const Target& target, int attempt) {
    return target.folder + L"~" + target.stem + L"." + std::to_wstring(GetCurrentProcessId()) +
           L"-" + std::to_wstring(attempt) + L".tmp";
}

} // namespace

RunResult runArchiver(const Options& options, const RunSettings& settings, Progress& progress) {
    RunResult result;
    ULONGLONG startTick = GetTickCount64();
    try {
        // Everything is checked before anything is written.
        Target target = resolveTarget(options);
        std::vector<Source> sources = resolveSources(options);

        std::vector<Item> items = listSources(sources, progress);
        result.listedMs = GetTickCount64() - startTick;

        std::unique_ptr<OutputFile> out;
        for (int attempt = 1; !out; ++attempt) {
            out = std::make_unique<OutputFile>(temporaryName(target, attempt));
            DWORD error = 0;
            if (!out->create(error)) {
                out.reset();
                if (error != ERROR_FILE_EXISTS || attempt > 100)
                    fail(ExitWriteFailed, L"could not create the archive in \"" +
                                              displayPath(target.folder) + L"\": " +
                                              systemMessage(error));
            }
        }

        std::vector<ZipEntry> central;
        writeEntries(*out, sources, items, settings, progress, central);
        writeCentralDirectory(*out, central, settings.limits);
        result.bytesOut = out->position();
        out->finish();
        result.writtenMs = GetTickCount64() - startTick;

        // The final name is taken only by the complete archive, and never replaces a file.
        for (int n = 1;; ++n) {
            std::wstring name = target.folder + numberedArchiveName(target.stem, n);
            if (MoveFileExW(out->path().c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH)) {
                result.archivePath = displayPath(name);
                break;
            }
            DWORD error = GetLastError();
            if ((error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) || n >= 10000) {
                DeleteFileW(out->path().c_str());
                fail(ExitWriteFailed, L"could not name the archive \"" + displayPath(name) +
                                          L"\": " + systemMessage(error));
            }
        }
        for (const Item& item : items)
            result.files += item.directory ? 0 : 1;
        result.bytesIn = progress.totalBytes;
        result.finishedMs = GetTickCount64() - startTick;
        FILETIME created, exited, kernel, user;
        if (GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) {
            auto ms = [](const FILETIME& t) {
                return ((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000;
            };
            result.runCpuMs = ms(kernel) + ms(user);
        }
    } catch (const Failure& f) {
        result.exitCode = f.code;
        result.message = f.message;
    } catch (const std::bad_alloc&) {
        result.exitCode = ExitInternal;
        result.message = L"out of memory";
    } catch (const std::exception& e) {
        result.exitCode = ExitInternal;
        result.message = L"internal error: " + fromUtf8(e.what());
    }
    return result;
}

} // namespace archiver
