// The file system the archiver reads, on the Win32 API.
#pragma once

#include "core/FileSystem.h"
#include "windows/Priority.h"

#include <string>

namespace archiver {

class WinFileSystem : public FileSystem {
public:
    // Each file opened for reading gets the I/O priority `priority` gives.
    explicit WinFileSystem(Priority& priority) : priority_(priority) {}
    std::wstring FullPath(const std::wstring& path) override;
    SystemError Describe(const std::wstring& path, FileInfo& info) override;
    SystemError List(const std::wstring& folder, std::vector<FolderEntry>& entries) override;
    bool Identity(const std::wstring& path, FolderId& id) override;
    SystemError Open(const std::wstring& path, std::unique_ptr<SourceFile>& file) override;
    bool SameName(const std::wstring& a, const std::wstring& b) override;

private:
    Priority& priority_;
    // The folder whose volume was last asked (its serial number, and whether its file system
    // keeps change times and file IDs that hold: NTFS, ReFS), for the folders listed below it.
    std::wstring volumeFolder_;
    std::uint64_t volumeSerial_ = 0;
    bool keepsIdentity_ = false;
};

} // namespace archiver
