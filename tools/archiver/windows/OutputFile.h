// The archive being written: a file that the system deletes unless it is finished, and
// the folder it is written into.
#pragma once

#include "core/Output.h"
#include "windows/Priority.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace archiver {

class OutputFile : public ArchiveFile {
public:
    OutputFile(std::wstring path, Priority& priority)
        : path_(std::move(path)), priority_(priority) {}
    ~OutputFile() override { Discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file, marked for deletion when its handle closes, so that a run killed at any
    // point leaves nothing behind. Returns 0 or the system's error (when the name exists, too).
    DWORD Create();

    uint64_t Size() const override { return size_; }
    void Append(const void* data, size_t length) override;
    void Overwrite(uint64_t offset, const void* data, size_t length) override;
    void Truncate(uint64_t size) override;
    void Flush() override;
    bool ReadAt(uint64_t offset, void* buffer, size_t length) override;
    // Closes the file once named. While it is not, it stays open and is still deleted when
    // closed.
    SystemError KeepAs(const std::wstring& folder, const std::wstring& fileName) override;

private:
    // Closes and deletes an unfinished file.
    void Discard();
    void WriteAt(uint64_t offset, const char* p, size_t length);
    bool SetDeleteOnClose(bool on);

    std::wstring path_;
    Priority& priority_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    uint64_t size_ = 0;
    bool deleteOnClose_ = false;
    bool closedUnnamed_ = false; // closed, still under the temporary name
};

// The archive's folder on Windows.
class WinDestination : public Destination {
public:
    explicit WinDestination(Priority& priority) : priority_(priority) {}
    SystemError Create(const std::wstring& path, std::unique_ptr<ArchiveFile>& file) override;
    void SweepTemporaries(const std::wstring& folder) override;
    std::uint32_t ProcessId() override;

private:
    Priority& priority_;
};

} // namespace archiver
