// The buffer between the ZIP writer and the archive's file.
#include "core/Output.h"

#include <algorithm>

namespace archiver {

// Gathers small writes in memory and appends them to the file in larger blocks. The file's size is
// also the archive offset where the buffer starts, so patching and rewinding compare against it to
// find which bytes are still in memory.
BufferedOutput::BufferedOutput(ArchiveFile& file, std::size_t bufferSize)
    : file_(file), bufferSize_(bufferSize) {
    buffer_.reserve(bufferSize_);
}

void BufferedOutput::Write(const void* data, std::size_t length) {
    const char* p = static_cast<const char*>(data);
    if (buffer_.size() + length > bufferSize_) {
        Flush();
        // The flush above keeps the order: older bytes reach the file before this block, which
        // skips the buffer.
        if (length >= bufferSize_) {
            file_.Append(p, length);
            return;
        }
    }
    buffer_.insert(buffer_.end(), p, p + length);
}

void BufferedOutput::Patch(std::uint64_t offset, const std::string& bytes) {
    const std::uint64_t onDisk = file_.Size();
    if (offset >= onDisk) {
        // With 100 bytes on disk, offset 130 is buffer index 30. The patch must fit within bytes
        // already buffered, as the copy doesn't grow the buffer.
        std::copy(bytes.begin(), bytes.end(), buffer_.begin() + (offset - onDisk));
        return;
    }
    // Bytes on disk, and maybe some still in the buffer after them.
    Flush();
    file_.Overwrite(offset, bytes.data(), bytes.size());
}

void BufferedOutput::Rewind(std::uint64_t offset) {
    const std::uint64_t onDisk = file_.Size();
    if (offset >= onDisk) {
        buffer_.resize(static_cast<std::size_t>(offset - onDisk));
        return;
    }
    // The cut lies before everything buffered, so all of it goes.
    buffer_.clear();
    file_.Truncate(offset);
}

void BufferedOutput::FlushToDisk() {
    Flush();
    file_.Flush();
}

void BufferedOutput::Flush() {
    if (buffer_.empty())
        return;
    file_.Append(buffer_.data(), buffer_.size());
    buffer_.clear();
}

} // namespace archiver
