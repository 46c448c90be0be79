// The archive file: buffered writes, patches of headers written earlier, and its end.
#include "OutputFile.h"

#include "Failure.h"
#include "Options.h"
#include "WinText.h"

#include <algorithm>

namespace archiver {

bool OutputFile::create(DWORD& error) {
    handle_ = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    error = GetLastError();
    buffer_.reserve(BufferSize);
    return handle_ != INVALID_HANDLE_VALUE;
}

void OutputFile::write(const void* data, size_t length) {
    const char* p = static_cast<const char*>(data);
    if (buffer_.size() + length > BufferSize) {
        flush();
        if (length >= BufferSize) {
            writeRaw(p, length);
            flushed_ += length;
            return;
        }
    }
    buffer_.insert(buffer_.end(), p, p + length);
}

void OutputFile::patch(uint64_t offset, const std::string& bytes) {
    if (offset >= flushed_) {
        std::copy(bytes.begin(), bytes.end(), buffer_.begin() + (offset - flushed_));
        return;
    }
    flush();
    seek(offset);
    writeRaw(bytes.data(), bytes.size());
    seek(flushed_);
}

void OutputFile::finish() {
    flush();
    if (!FlushFileBuffers(handle_))
        failWrite(GetLastError());
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

void OutputFile::discard() {
    if (handle_ == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    DeleteFileW(path_.c_str());
}

void OutputFile::flush() {
    if (buffer_.empty())
        return;
    writeRaw(buffer_.data(), buffer_.size());
    flushed_ += buffer_.size();
    buffer_.clear();
}

void OutputFile::writeRaw(const char* p, size_t length) {
    while (length > 0) {
        DWORD n = static_cast<DWORD>(std::min<size_t>(length, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle_, p, n, &written, nullptr) || written == 0)
            failWrite(GetLastError());
        p += written;
        length -= written;
    }
}

void OutputFile::seek(uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN))
        failWrite(GetLastError());
}

void OutputFile::failWrite(DWORD error) {
    fail(ExitWriteFailed,
         L"could not write the archive \"" + displayPath(path_) + L"\": " + systemMessage(error));
}

} // namespace archiver
