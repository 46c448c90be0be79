// Folders listed through their handle (each entry's times, change time and file ID, no file
// opened), or with FindFirstFileEx where the volume cannot; files read through one handle each,
// folder identities from the volume and the file index.
#include "windows/WinFileSystem.h"

#include <windows.h>

#include <algorithm>

namespace archiver {

namespace {

std::int64_t Ticks(const FILETIME& t) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                     t.dwLowDateTime);
}

// Size, times and attributes, from the handle. Not GetFileInformationByHandle: under
// Wine its volume serial number costs a query of the mount manager on every call.
bool DescribeHandle(HANDLE h, FileInfo& info) {
    FILE_BASIC_INFO basic{};
    LARGE_INTEGER length{};
    if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileSizeEx(h, &length))
        return false;
    info.size = static_cast<std::uint64_t>(length.QuadPart);
    // These are FILETIME counts already in 64 bits, so they compare directly with what Ticks
    // makes.
    info.modified = basic.LastWriteTime.QuadPart;
    info.accessed = basic.LastAccessTime.QuadPart;
    info.created = basic.CreationTime.QuadPart;
    info.changeTime = basic.ChangeTime.QuadPart;
    info.attributes = basic.FileAttributes;
    return true;
}

// Owns the handle. What Start reads right after opening is both the answer of Info and the state
// that ChangedSinceOpen compares with.
class WinSourceFile : public SourceFile {
public:
    explicit WinSourceFile(HANDLE handle) : handle_(handle) {}
    ~WinSourceFile() override { CloseHandle(handle_); }
    WinSourceFile(const WinSourceFile&) = delete;
    WinSourceFile& operator=(const WinSourceFile&) = delete;

    // Must succeed before Info or ChangedSinceOpen is used; Open drops the file when it does not.
    bool Start() { return DescribeHandle(handle_, info_); }
    const FileInfo& Info() const override { return info_; }

    // Fills the buffer across as many reads as it takes. Success with `got` below `length` means
    // the end of the file; on an error `got` still counts the bytes read before it.
    SystemError Read(std::uint8_t* buffer, std::size_t length, std::size_t& got) override {
        got = 0;
        while (got < length) {
            DWORD n = 0;
            // ReadFile takes a 32-bit length, so one call asks for at most 1 GiB; a buffer of 3
            // GiB takes at least three calls.
            DWORD want = static_cast<DWORD>(std::min<std::size_t>(length - got, 1u << 30));
            if (!ReadFile(handle_, buffer + got, want, &n, nullptr))
                return GetLastError();
            if (n == 0)
                break;
            got += n;
        }
        return 0;
    }

    // A file that can no longer be described counts as changed. The access time is not compared,
    // because reading the file may itself move it.
    bool ChangedSinceOpen() override {
        FileInfo now;
        if (!DescribeHandle(handle_, now))
            return true;
        return now.size != info_.size || now.modified != info_.modified ||
               now.changeTime != info_.changeTime;
    }

private:
    HANDLE handle_;
    FileInfo info_;
};

} // namespace

std::wstring WinFileSystem::FullPath(const std::wstring& path) {
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        return path;
    // With no buffer the call returns the length including the final null; with one that suffices,
    // the length without it. So a second result not below the buffer's size means that the path
    // grew between the calls.
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return {};
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size())
        return {};
    full.resize(n);
    if (full.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Sets size, attributes and three times only; the change time, file ID and volume serial keep what
// the caller had in them.
SystemError WinFileSystem::Describe(const std::wstring& path, FileInfo& info) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return GetLastError();
    info.attributes = data.dwFileAttributes;
    info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info.modified = Ticks(data.ftLastWriteTime);
    info.accessed = Ticks(data.ftLastAccessTime);
    info.created = Ticks(data.ftCreationTime);
    return 0;
}

namespace {

// These entries get no change time, file ID or volume serial; the fields keep their defaults.
// Entries added before an error stay in the list.
SystemError ListByFind(const std::wstring& folder, std::vector<FolderEntry>& entries) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return GetLastError();
    do {
        if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0)
            continue;
        FolderEntry e;
        e.name = data.cFileName;
        e.info.attributes = data.dwFileAttributes;
        e.info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        e.info.modified = Ticks(data.ftLastWriteTime);
        e.info.accessed = Ticks(data.ftLastAccessTime);
        e.info.created = Ticks(data.ftCreationTime);
        entries.push_back(std::move(e));
    } while (FindNextFileW(find, &data));
    // Read before FindClose, which may overwrite it. Only ERROR_NO_MORE_FILES means that the
    // listing is complete.
    DWORD error = GetLastError();
    FindClose(find);
    return error == ERROR_NO_MORE_FILES ? 0 : error;
}

} // namespace

// The folder is opened once and its entries read in blocks of 64 KiB, each with what the next run
// compares (size, last-write and change times, file ID): an unchanged file is never opened. The
// volume's serial number and file system are asked once for the folder first listed and kept for
// the folders below it (links and mount points are not followed, so they are on its volume):
// under Wine each such question is a mount manager query of about 2.5 ms.
SystemError WinFileSystem::List(const std::wstring& folder, std::vector<FolderEntry>& entries) {
    // "\\?\D:" is the volume; its root folder is "\\?\D:\".
    std::wstring openName = !folder.empty() && folder.back() == L':' ? folder + L"\\" : folder;
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. If the open fails,
    // ListByFind tries its own way and reports its own error.
    HANDLE h = CreateFileW(openName.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return ListByFind(folder, entries);
    // A common beginning is not enough; a separator must follow it. With "\\?\C:\a" kept,
    // "\\?\C:\a\b" is below but "\\?\C:\ab" is not. Case counts, so another spelling only costs a
    // new query.
    bool below = !volumeFolder_.empty() &&
                 (folder == volumeFolder_ ||
                  (folder.size() > volumeFolder_.size() &&
                   folder.compare(0, volumeFolder_.size(), volumeFolder_) == 0 &&
                   (folder[volumeFolder_.size()] == L'\\' || volumeFolder_.back() == L'\\')));
    if (!below) {
        // Reset before asking, so that a failed query leaves no identity rather than the previous
        // volume's, and is not repeated for the folders below.
        volumeFolder_ = folder;
        volumeSerial_ = 0;
        keepsIdentity_ = false;
        DWORD serial = 0;
        wchar_t fileSystem[MAX_PATH + 1] = {};
        if (GetVolumeInformationByHandleW(h, nullptr, 0, &serial, nullptr, nullptr, fileSystem,
                                          MAX_PATH + 1)) {
            volumeSerial_ = serial;
            keepsIdentity_ =
                _wcsicmp(fileSystem, L"NTFS") == 0 || _wcsicmp(fileSystem, L"ReFS") == 0;
        }
    }
    const bool identity = keepsIdentity_;
    const std::uint64_t volume = volumeSerial_;
    // The entries need 8-byte alignment. One buffer per thread keeps 64 KiB off the stack, and it
    // can be used again because each entry is copied out before the next read.
    alignas(8) static thread_local std::uint8_t buffer[64 * 1024];
    std::size_t before = entries.size();
    for (;;) {
        // Each call goes on where the last one stopped, so the loop ends only through an error, of
        // which ERROR_NO_MORE_FILES is the normal end.
        if (!GetFileInformationByHandleEx(h, FileIdBothDirectoryInfo, buffer, sizeof buffer)) {
            DWORD error = GetLastError();
            CloseHandle(h);
            if (error == ERROR_NO_MORE_FILES)
                return 0;
            // Falls back only while nothing has been added, or names already listed would appear
            // twice.
            if (entries.size() == before &&
                (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
                 error == ERROR_INVALID_FUNCTION))
                return ListByFind(folder, entries); // a volume that cannot list this way
            return error;
        }
        for (std::size_t at = 0;;) {
            const auto* d = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
            // The name has no final null and its length is in bytes: 10 bytes are 5 characters.
            std::wstring name(d->FileName, d->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                FolderEntry e;
                e.name = std::move(name);
                e.info.attributes = d->FileAttributes;
                e.info.size = static_cast<std::uint64_t>(d->EndOfFile.QuadPart);
                e.info.modified = d->LastWriteTime.QuadPart;
                e.info.accessed = d->LastAccessTime.QuadPart;
                e.info.created = d->CreationTime.QuadPart;
                if (identity) {
                    e.info.changeTime = d->ChangeTime.QuadPart;
                    e.info.fileId = static_cast<std::uint64_t>(d->FileId.QuadPart);
                    e.info.volumeSerial = volume;
                }
                entries.push_back(std::move(e));
            }
            // The offset counts from this entry, not from the buffer's start, and 0 marks the
            // block's last entry.
            if (d->NextEntryOffset == 0)
                break;
            at += d->NextEntryOffset;
        }
    }
}

// Access 0 is enough to ask for identity, without the right to read the folder. Links are
// followed, so a junction and its target give the same volume and index. `id` is set only on
// success.
bool WinFileSystem::Identity(const std::wstring& path, FolderId& id) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok)
        return false;
    id.volume = info.dwVolumeSerialNumber;
    id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// Sharing is as wide as it can be, so other programs may write, rename or delete the file while it
// is read; ChangedSinceOpen is how a caller notices. `file` is null unless 0 is returned.
SystemError WinFileSystem::Open(const std::wstring& path, std::unique_ptr<SourceFile>& file) {
    file.reset();
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError();
    priority_.Lower(h);
    // From here `opened` owns the handle, so the failure return below closes it too.
    auto opened = std::make_unique<WinSourceFile>(h);
    if (!opened->Start()) {
        DWORD error = GetLastError();
        return error ? error : ERROR_READ_FAULT;
    }
    file = std::move(opened);
    return 0;
}

// Ignores case by the system's own table, independent of the user's language.
bool WinFileSystem::SameName(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

} // namespace archiver
