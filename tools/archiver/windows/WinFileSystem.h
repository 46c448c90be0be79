// The file system the archiver reads, on the Win32 API.
#pragma once

#include "core/FileSystem.h"

#include <map>

namespace archiver {

class WinFileSystem : public FileSystem {
public:
    std::wstring FullPath(const std::wstring& path) override;
    SystemError Describe(const std::wstring& path, FileInfo& info) override;
    SystemError List(const std::wstring& folder, std::vector<FolderEntry>& entries) override;
    bool Identity(const std::wstring& path, FolderId& id) override;
    SystemError Open(const std::wstring& path, std::unique_ptr<SourceFile>& file) override;
    bool SameName(const std::wstring& a, const std::wstring& b) override;

private:
    // Whether the volume of that serial number keeps change times and file IDs that hold (NTFS,
    // ReFS), asked once per volume.
    std::map<std::uint64_t, bool> keepsIdentity_;
};

} // namespace archiver
