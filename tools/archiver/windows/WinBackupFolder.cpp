// The lock file, the earlier archives opened through handles, and the history file.
#include "windows/WinBackupFolder.h"

#include "core/run/History.h"
#include "windows/MachineFiles.h"
#include "windows/ReadAt.h"

namespace archiver {

namespace {

// Owns the handle from construction until the destructor closes it. Reading and deleting go
// through this one handle, so the file deleted is the file that was read, whatever its path names
// by then.
class WinStoredArchive : public StoredArchive {
public:
    WinStoredArchive(HANDLE handle, std::uint64_t size, Priority& priority)
        : handle_(handle), size_(size), priority_(priority) {}
    ~WinStoredArchive() override { CloseHandle(handle_); }
    WinStoredArchive(const WinStoredArchive&) = delete;
    WinStoredArchive& operator=(const WinStoredArchive&) = delete;

    std::uint64_t Size() const override { return size_; }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) override {
        return ReadFileAt(handle_, offset, buffer, length);
    }
    // Works only on a handle opened with DELETE access, that is by OpenArchive with forDeleting.
    // The file is only marked here; it goes once its handles are closed, so not before this object
    // is destroyed.
    SystemError Delete() override {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        return SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition,
                                          sizeof disposition)
                   ? 0
                   : GetLastError();
    }

    void YieldReads() override { priority_.Lower(handle_); }

private:
    HANDLE handle_;
    std::uint64_t size_;
    Priority& priority_;
};

} // namespace

// Tries to create the lock file every 100 ms. A sharing violation means another holder and is
// waited out without limit, until `cancel` is set; other errors end the wait.
SystemError WinBackupFolder::Lock(const std::wstring& folder, const std::atomic<bool>& cancel,
                                  const std::function<void()>& waiting) {
    bool told = false;
    // Denials are counted over the whole wait and never reset: 20 are waited out, about 2 s of
    // sleeping, and the 21st is returned as the error.
    for (int denied = 0;;) {
        lock_ = CreateFileW((folder + FolderLockName).c_str(),
                            GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (lock_ != INVALID_HANDLE_VALUE)
            return 0;
        DWORD error = GetLastError();
        // Access denied also answers while the last holder's file is being deleted.
        if (error != ERROR_SHARING_VIOLATION && (error != ERROR_ACCESS_DENIED || ++denied > 20))
            return error;
        // `waiting` is called at most once, and only when another holder is certain; a denial
        // alone does not call it.
        if (!told && error == ERROR_SHARING_VIOLATION) {
            waiting();
            told = true;
        }
        // Looked at only after a failed attempt, so a free lock is taken even if `cancel` is
        // already set.
        if (cancel)
            return errors::Cancelled;
        Sleep(100);
    }
}

void WinBackupFolder::Unlock() {
    if (lock_ != INVALID_HANDLE_VALUE)
        CloseHandle(lock_);
    // Makes a second call harmless, such as the destructor's after an explicit Unlock.
    lock_ = INVALID_HANDLE_VALUE;
}

// `folder` must end in a backslash, since the pattern is appended as it is. A folder that cannot
// be listed gives an empty list, the same as one without files.
std::vector<std::wstring> WinBackupFolder::FileNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        // Links are left out along with folders, so each name returned is that of a plain entry in
        // this folder.
        if (!(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

SystemError WinBackupFolder::OpenArchive(const std::wstring& path, bool forDeleting,
                                         std::unique_ptr<StoredArchive>& file) {
    // Others may read it meanwhile; nobody may write it or delete it under our eyes.
    HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ | (forDeleting ? DELETE : 0), FILE_SHARE_READ,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError();
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle, &size)) {
        // Kept before CloseHandle, which may overwrite the thread's last error.
        DWORD error = GetLastError();
        CloseHandle(handle);
        return error;
    }
    // The new object takes over the handle; `file` is set on this path only and stays as it was on
    // failure.
    file = std::make_unique<WinStoredArchive>(handle, static_cast<std::uint64_t>(size.QuadPart),
                                              priority_);
    return 0;
}

SystemError WinBackupFolder::AppendHistory(const std::wstring& path, const std::string& line) {
    // No other writer while it is open: a second run waits here for the first to finish.
    HANDLE file = INVALID_HANDLE_VALUE;
    // Up to 200 attempts 50 ms apart, so about 10 s, while another run holds the file. Any other
    // error ends the loop at once.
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
    // True when the new content is the old bytes with something added and `line` at the end. With
    // 100 bytes there and 130 in `whole`, only the last 30 are written, at offset 100. Otherwise
    // `at` stays 0 and everything is written again.
    if (whole.size() >= existing.size() &&
        whole.compare(whole.size() - line.size(), line.size(), line) == 0 &&
        (existing.empty() || whole.compare(0, existing.size(), existing) == 0)) {
        write = whole.substr(existing.size());
        at.QuadPart = static_cast<LONGLONG>(existing.size());
    }
    DWORD written = 0, error = 0;
    // SetEndOfFile cuts off what remains of the old content when the rewritten file is shorter. A
    // short write counts as a failure but may set no error code, hence the fallback, which keeps 0
    // for success.
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) ||
        !WriteFile(file, write.data(), static_cast<DWORD>(write.size()), &written, nullptr) ||
        written != write.size() || !SetEndOfFile(file))
        error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    CloseHandle(file);
    return error;
}

std::wstring WinBackupFolder::MachineFolder() {
    std::wstring machine = MachineBackupFolder();
    // Creates only the last level of the path. The result is not checked, since it also fails when
    // the folder exists, so the returned path does not promise a folder.
    if (!machine.empty())
        CreateDirectoryW(machine.c_str(), nullptr);
    return machine;
}

} // namespace archiver
