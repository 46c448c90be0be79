// One ZIP entry written over the output: begin, add its chunks, finish with the entry for the
// central directory (or abandon it, leaving nothing of it in the archive).
#pragma once

#include "core/zip/Chunk.h"
#include "core/Clock.h"
#include "core/Output.h"
#include "core/zip/ZipRecords.h"

#include <cstdint>
#include <string>

namespace archiver {

// A file's times to an entry's: exact, and the last write as a local MS-DOS time. The time
// zone's offset is asked once per quarter of an hour of file times (no zone changes its offset
// off a quarter hour): files copied together share it, and each question costs about 10
// microseconds under Wine.
class EntryTimes {
public:
    explicit EntryTimes(Clock& clock) : clock_(clock) {}
    void Fill(const FileInfo& info, ZipEntry& entry);

private:
    Clock& clock_;
    bool known_ = false;
    std::int64_t quarter_ = 0;
    std::int64_t offset_ = 0; // local minus UTC, in ticks
};

class EntryWriter {
public:
    EntryWriter(ArchiveOutput& out, EntryTimes& times, const ZipLimits& limits)
        : out_(out), times_(times), limits_(limits) {}

    // A folder's entry, header and all.
    ZipEntry Folder(std::string name, const FileInfo& info);

    // Starts a file's entry at the output's position; its header goes out with the first chunk.
    void Begin(std::string name);
    // The file's chunks in order; the first one's metadata (the file as opened) is the entry's.
    void Add(const Chunk& chunk);
    // Drops whatever was written of the entry.
    void Abandon();
    // Completes the entry: its header holds the final CRC and sizes. Throws a Failure when the
    // file grew past what its header can hold.
    ZipEntry Finish(const std::wstring& displayPath);

    std::uint64_t BytesIn() const { return done_; }

private:
    ArchiveOutput& out_;
    EntryTimes& times_;
    const ZipLimits& limits_;
    ZipEntry entry_;
    bool headerWritten_ = false;
    std::uint64_t done_ = 0;
};

} // namespace archiver
