// The archive being written: a buffered file that the system deletes unless it is finished, and
// the folder it is written into.
#pragma once

#include "core/Output.h"
#include "windows/Priority.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace archiver {

class OutputFile : public ArchiveOutput {
public:
    OutputFile(std::wstring path, Priority& priority)
        : path_(std::move(path)), priority_(priority) {}
    ~OutputFile() override { Discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file, marked for deletion when its handle closes, so that a run killed at any
    // point leaves nothing behind. Returns 0 or the system's error (when the name exists, too).
    DWORD Create();

    uint64_t Position() const override { return flushed_ + buffer_.size(); }
    using ArchiveOutput::Write;
    void Write(const void* data, size_t length) override;
    // Overwrites bytes written earlier, in the buffer if they are still there.
    void Patch(uint64_t offset, const std::string& bytes) override;
    void Rewind(uint64_t offset) override;
    void FlushToDisk() override;
    bool ReadAt(uint64_t offset, void* buffer, size_t length) override;
    // Closes the file once named. While it is not, it stays open and is still deleted when
    // closed.
    SystemError KeepAs(const std::wstring& folder, const std::wstring& fileName) override;
    // Told as each buffer goes to disk.
    void Watch(WriteWatch& watch) override { watch_ = &watch; }

private:
    static constexpr size_t BufferSize = 1u << 20;

    // Closes and deletes an unfinished file.
    void Discard();
    void Flush();
    void WriteRaw(const char* p, size_t length);
    void Seek(uint64_t offset);
    bool SetDeleteOnClose(bool on);
    // Tells the watch, if any, before `length` bytes go to disk.
    void BeforeGrowing(size_t length);

    std::wstring path_;
    Priority& priority_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::vector<char> buffer_;
    uint64_t flushed_ = 0;
    bool deleteOnClose_ = false;
    bool closedUnnamed_ = false; // closed, still under the temporary name
    WriteWatch* watch_ = nullptr;
};

// The archive's folder on Windows.
class WinDestination : public Destination {
public:
    explicit WinDestination(Priority& priority) : priority_(priority) {}
    SystemError Create(const std::wstring& path, std::unique_ptr<ArchiveOutput>& out) override;
    void SweepTemporaries(const std::wstring& folder) override;
    std::uint32_t ProcessId() override;

private:
    Priority& priority_;
};

} // namespace archiver
