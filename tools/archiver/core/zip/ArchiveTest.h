// The test of a written archive: every entry read back, inflated, and checked against the central
// directory, as an independent reader would.
#pragma once

#include "core/zip/ZipDirectory.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace archiver {

struct ArchiveTestResult {
    bool ok = false;
    uint64_t entries = 0;
    std::string problem; // what is wrong, naming the entry (UTF-8); empty when ok
};

// Checks the end records, that the central directory holds `expectedEntries` entries, and that
// each entry's local header matches its central one in every field both hold and its data
// inflates to exactly its size and CRC.
// The entries are tested on `threads` threads, in runs of about `batchBytes` of data; `archive`
// must allow reads from several threads at once.
ArchiveTestResult TestArchive(ArchiveBytes& archive, uint64_t expectedEntries, int threads = 1,
                              uint64_t batchBytes = 1u << 20);

} // namespace archiver
