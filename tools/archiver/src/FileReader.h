// One source file read from start to end through a single handle, with its size and times taken
// from that handle.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace archiver {

class FileReader {
public:
    FileReader() = default;
    ~FileReader() { close(); }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Opens the file for reading, letting other programs go on reading, writing and deleting it.
    // Returns 0 or the system's error.
    DWORD open(const std::wstring& path);
    void close();

    // As they were when the file was opened.
    uint64_t size() const { return size_; }
    FILETIME modified() const { return modified_; }
    DWORD attributes() const { return attributes_; }

    // Reads up to `length` bytes; fewer only at the end of the file. Returns 0 or the error.
    DWORD read(uint8_t* buffer, size_t length, size_t& got);

    // Whether the size or the last-write time now differ from when the file was opened.
    bool changedSinceOpen() const;

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    uint64_t size_ = 0;
    FILETIME modified_{};
    DWORD attributes_ = 0;
};

} // namespace archiver
