// The test of a written archive: every entry read back, inflated, and checked against the central
// directory, as an independent reader would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace archiver {

class ArchiveBytes {
public:
    virtual ~ArchiveBytes() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly `length` bytes at `offset`; false if they cannot be read.
    virtual bool ReadAt(uint64_t offset, void* buffer, size_t length) = 0;
};

struct ArchiveTestResult {
    bool ok = false;
    uint64_t entries = 0;
    std::string problem; // what is wrong, naming the entry (UTF-8); empty when ok
};

// Checks the end records, that the central directory holds `expectedEntries` entries, and that
// each entry's local header matches it and its data inflates to exactly its size and CRC.
// The entries are tested on `threads` threads, in runs of about `batchBytes` of data; `archive`
// must allow reads from several threads at once.
ArchiveTestResult TestArchive(ArchiveBytes& archive, uint64_t expectedEntries, int threads = 1,
                              uint64_t batchBytes = 1u << 20);

} // namespace archiver
