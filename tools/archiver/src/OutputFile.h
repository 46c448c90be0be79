// The archive being written: a buffered file that the system deletes unless it is finished.
#pragma once

#include "core/SpaceRules.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace archiver {

class OutputFile {
public:
    explicit OutputFile(std::wstring path) : path_(std::move(path)) {}
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file, marked for deletion when its handle closes, so that a run killed at any
    // point leaves nothing behind. False (with the system's error) if it cannot, e.g. when the
    // name exists.
    bool create(DWORD& error);
    uint64_t position() const { return flushed_ + buffer_.size(); }

    // From now on every write that grows the file first asks `guard`, and the run stops (exit 4)
    // when the destination's reserve or its file system's limit would be passed.
    void watchSpace(SpaceGuard* guard) { guard_ = guard; }

    void write(const void* data, size_t length);
    void write(const std::string& bytes) { write(bytes.data(), bytes.size()); }

    // Overwrites bytes written earlier, in the buffer if they are still there.
    void patch(uint64_t offset, const std::string& bytes);

    // Drops everything written from `offset` on.
    void rewind(uint64_t offset);

    // Writes out the buffer and makes the data durable; the file stays open.
    void flushToDisk();
    // Reads back what was written, after flushToDisk().
    bool readAt(uint64_t offset, void* buffer, size_t length);

    // Gives the finished file the name `fileName` in its own folder, never replacing a file, and
    // closes it. Returns 0, or the system's error (ERROR_ALREADY_EXISTS when the name is taken),
    // in which case the file is still open and still deleted when closed.
    DWORD keepAs(const std::wstring& folder, const std::wstring& fileName);
    // Closes and deletes an unfinished file.
    void discard();
    // Whether the system deletes the file when its handle closes (false: deleted by name).
    bool deletedOnClose() const { return deleteOnClose_; }
    const std::wstring& path() const { return path_; }

private:
    static constexpr size_t BufferSize = 1u << 20;

    void flush();
    void writeRaw(const char* p, size_t length);
    void seek(uint64_t offset);
    bool setDeleteOnClose(bool on);
    [[noreturn]] void failWrite(DWORD error);
    void checkSpace(size_t length);

    std::wstring path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::vector<char> buffer_;
    uint64_t flushed_ = 0;
    bool deleteOnClose_ = false;
    bool closedUnnamed_ = false; // closed, still under the temporary name
    SpaceGuard* guard_ = nullptr;
};

} // namespace archiver
