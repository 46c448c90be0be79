// The archive file: appends, patches of headers written earlier, and its end.
#include "windows/OutputFile.h"

#include "core/ArchiveName.h"
#include "windows/ReadAt.h"

#include <algorithm>
#include <vector>

namespace archiver {

DWORD OutputFile::Create() {
    // Read access for the test of the written archive, which goes through this handle: no other
    // handle can be opened on a file marked for deletion.
    handle_ = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE)
        return GetLastError();
    // Where the file system cannot do this, Discard() deletes the file by name, and a killed
    // run's file is swept by the next run.
    deleteOnClose_ = SetDeleteOnClose(true);
    priority_.Lower(handle_);
    return 0;
}

bool OutputFile::SetDeleteOnClose(bool on) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = on ? TRUE : FALSE;
    return SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

void OutputFile::Truncate(uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end))
        throw WriteError{GetLastError()};
    size_ = size;
}

void OutputFile::Flush() {
    if (!FlushFileBuffers(handle_))
        throw WriteError{GetLastError()};
}

bool OutputFile::ReadAt(uint64_t offset, void* buffer, size_t length) {
    return ReadFileAt(handle_, offset, buffer, length);
}

SystemError OutputFile::KeepAs(const std::wstring& folder, const std::wstring& fileName) {
    std::wstring target = folder + fileName;
    if (handle_ != INVALID_HANDLE_VALUE) {
        if (deleteOnClose_ && !SetDeleteOnClose(false))
            return GetLastError();
        // The full path: a bare name would be taken relative to the current folder, not the file's.
        std::vector<char> block(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
        auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(block.data());
        rename->ReplaceIfExists = FALSE;
        rename->RootDirectory = nullptr;
        rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
        std::copy(target.begin(), target.end(), rename->FileName);
        if (SetFileInformationByHandle(handle_, FileRenameInfo, rename,
                                       static_cast<DWORD>(block.size()))) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
            path_ = target;
            return 0;
        }
        DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            if (deleteOnClose_)
                SetDeleteOnClose(true);
            return ERROR_ALREADY_EXISTS;
        }
        // Renaming through the handle failed for another reason: close the file and rename it
        // by name, still without replacing.
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        closedUnnamed_ = true;
    }
    if (MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        closedUnnamed_ = false;
        path_ = target;
        return 0;
    }
    DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : error;
}

void OutputFile::Append(const void* data, size_t length) {
    WriteAt(size_, static_cast<const char*>(data), length);
    size_ += length;
}

void OutputFile::Overwrite(uint64_t offset, const void* data, size_t length) {
    WriteAt(offset, static_cast<const char*>(data), length);
}

void OutputFile::Discard() {
    if (closedUnnamed_) {
        DeleteFileW(path_.c_str());
        closedUnnamed_ = false;
    }
    if (handle_ == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    if (!deleteOnClose_)
        DeleteFileW(path_.c_str());
}

// Every write names its offset: the file pointer is left wherever the last read or write put
// it (a read through ReadFileAt moves it too), and nothing here relies on it.
void OutputFile::WriteAt(uint64_t offset, const char* p, size_t length) {
    while (length > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD n = static_cast<DWORD>(std::min<size_t>(length, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle_, p, n, &written, &at) || written == 0)
            throw WriteError{GetLastError()};
        p += written;
        offset += written;
        length -= written;
    }
}

SystemError WinDestination::Create(const std::wstring& path, std::unique_ptr<ArchiveFile>& file) {
    auto created = std::make_unique<OutputFile>(path, priority_);
    DWORD error = created->Create();
    if (error == 0)
        file = std::move(created);
    return error;
}

namespace {

bool ProcessRuns(DWORD pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!h)
        return GetLastError() != ERROR_INVALID_PARAMETER; // denied: it exists
    DWORD code = 0;
    bool runs = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return runs;
}

} // namespace

// Deletes what killed runs left where the system could not: only temporary files of processes
// that no longer exist.
void WinDestination::SweepTemporaries(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((folder + L"~*.tmp").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = data.cFileName;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsTemporaryName(name))
            continue;
        DWORD pid = TemporaryNameProcess(name);
        if (pid != GetCurrentProcessId() && !ProcessRuns(pid))
            DeleteFileW((folder + name).c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

std::uint32_t WinDestination::ProcessId() {
    return GetCurrentProcessId();
}

} // namespace archiver
