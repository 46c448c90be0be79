// The file system the archiver reads, on the Win32 API.
#pragma once

#include "core/FileSystem.h"

namespace archiver {

class WinFileSystem : public FileSystem {
public:
    std::wstring FullPath(const std::wstring& path) override;
    SystemError Describe(const std::wstring& path, FileInfo& info) override;
    SystemError List(const std::wstring& folder, std::vector<FolderEntry>& entries) override;
    bool Identity(const std::wstring& path, FolderId& id) override;
    SystemError Open(const std::wstring& path, std::unique_ptr<SourceFile>& file) override;
    bool SameName(const std::wstring& a, const std::wstring& b) override;
};

} // namespace archiver
