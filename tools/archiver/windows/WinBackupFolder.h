// The destination folder's lock, earlier archives and history file on Windows.
#pragma once

#include "core/space/Space.h"
#include "windows/Priority.h"

#include <windows.h>

namespace archiver {

class WinBackupFolder : public BackupFolder {
public:
    // `priority`: what an archive read through asks for its reads (YieldReads).
    explicit WinBackupFolder(Priority& priority) : priority_(priority) {}
    ~WinBackupFolder() override { Unlock(); }
    WinBackupFolder(const WinBackupFolder&) = delete;
    WinBackupFolder& operator=(const WinBackupFolder&) = delete;

    // The lock is a hidden file in the folder, held open with no sharing and deleted by the
    // system when its handle closes, however the process ends.
    SystemError Lock(const std::wstring& folder, const std::atomic<bool>& cancel,
                     const std::function<void()>& waiting) override;
    void Unlock() override;
    std::vector<std::wstring> FileNames(const std::wstring& folder) override;
    SystemError OpenArchive(const std::wstring& path, bool forDeleting,
                            std::unique_ptr<StoredArchive>& file) override;
    // The file is held open for writing by this run alone while it is read and written back.
    SystemError AppendHistory(const std::wstring& path, const std::string& line) override;
    std::wstring MachineFolder() override;

private:
    Priority& priority_;
    HANDLE lock_ = INVALID_HANDLE_VALUE;
};

} // namespace archiver
