// The history file: read, trimmed and written back while held open by this run alone.
#include "windows/HistoryFile.h"

#include "WinText.h"
#include "windows/MachineFiles.h"

#include <windows.h>

namespace archiver {

namespace {

// 0 on success, or the system's error.
DWORD AppendTo(const std::wstring& path, const std::string& line) {
    // No other writer while it is open: a second run waits here for the first to finish.
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 200; ++attempt) {
        file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION)
            break;
        Sleep(50);
    }
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    std::string existing;
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0)
        existing.append(buffer, n);
    std::string whole = AppendHistoryLine(existing, line);
    // What is already there stays as it is when only the new line (and perhaps the BOM of a new
    // file) is added; the file is rewritten only when old lines go.
    std::string write = whole;
    LARGE_INTEGER at{};
    if (whole.size() >= existing.size() &&
        whole.compare(whole.size() - line.size(), line.size(), line) == 0 &&
        (existing.empty() || whole.compare(0, existing.size(), existing) == 0)) {
        write = whole.substr(existing.size());
        at.QuadPart = static_cast<LONGLONG>(existing.size());
    }
    DWORD written = 0, error = 0;
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) ||
        !WriteFile(file, write.data(), static_cast<DWORD>(write.size()), &written, nullptr) ||
        written != write.size() || !SetEndOfFile(file))
        error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    CloseHandle(file);
    return error;
}

} // namespace

HistoryWritten AppendRunToHistory(const std::wstring& folder, HistoryEntry entry) {
    HistoryWritten w;
    if (!folder.empty()) {
        std::wstring path = folder + HistoryFileName;
        if (AppendTo(path, FormatHistoryLine(entry)) == 0) {
            w.path = displayPath(path);
            return w;
        }
    }
    std::wstring machine = MachineBackupFolder();
    if (machine.empty())
        return w;
    CreateDirectoryW(machine.c_str(), nullptr);
    if (entry.folder.empty())
        entry.folder = folder.empty() ? L"?" : displayPath(folder);
    std::wstring path = machine + L"\\" + HistoryFileName;
    if (AppendTo(path, FormatHistoryLine(entry)) == 0) {
        w.path = path;
        w.elsewhere = true;
    }
    return w;
}

HistoryWritten RecordRun(const std::wstring& folder, const std::wstring& given,
                         const RunResult& result, std::int64_t startedLocal, double seconds) {
    HistoryEntry e;
    switch (result.exitCode) {
    case ExitOk:
        e.outcome = HistoryEntry::Made;
        break;
    case ExitPartial:
        e.outcome = HistoryEntry::MadeWithLeftOut;
        break;
    case ExitCancelled:
        e.outcome = HistoryEntry::Cancelled;
        break;
    default:
        e.outcome = result.refusedForSpace ? HistoryEntry::RefusedForSpace : HistoryEntry::Failed;
        e.reason = result.shown;
    }
    e.startedLocal = startedLocal;
    if (!result.archivePath.empty())
        e.archive = result.archivePath.substr(result.archivePath.find_last_of(L'\\') + 1);
    e.files = result.files;
    e.bytes = result.bytesIn;
    e.seconds = seconds;
    e.leftOut = result.leftOut.size();
    e.changed = result.changed.size();
    e.deleted = result.deleted;
    if (folder.empty())
        e.folder = given;
    return AppendRunToHistory(folder, e);
}

} // namespace archiver
