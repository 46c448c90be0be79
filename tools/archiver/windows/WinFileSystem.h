// The file system the archiver reads, on the Win32 API.
#pragma once

#include "core/FileSystem.h"
#include "windows/Priority.h"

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
};

} // namespace archiver
