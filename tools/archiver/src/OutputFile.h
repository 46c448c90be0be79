// The archive being written: a buffered, write-only file that is kept only once it is finished.
#pragma once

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

    // Creates the file; false (with the system's error) if it cannot, e.g. when it exists.
    bool create(DWORD& error);
    uint64_t position() const { return flushed_ + buffer_.size(); }

    void write(const void* data, size_t length);
    void write(const std::string& bytes) { write(bytes.data(), bytes.size()); }

    // Overwrites bytes written earlier, in the buffer if they are still there.
    void patch(uint64_t offset, const std::string& bytes);

    // Makes the data durable and closes the file, keeping it.
    void finish();
    // Closes and deletes an unfinished file.
    void discard();
    const std::wstring& path() const { return path_; }

private:
    static constexpr size_t BufferSize = 1u << 20;

    void flush();
    void writeRaw(const char* p, size_t length);
    void seek(uint64_t offset);
    [[noreturn]] void failWrite(DWORD error);

    std::wstring path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::vector<char> buffer_;
    uint64_t flushed_ = 0;
};

} // namespace archiver
