// Entries taken whole from an earlier archive instead of compressed again: where an entry's data
// is, what copies it, and the writer's plan of which item is taken from where. What decides that a
// file is unchanged, and the earlier archive itself, belong to the run (run/Reuse.h) and the
// destination (space/EarlierArchive.h); the format only copies.
#pragma once

#include "core/FileSystem.h"
#include "core/Output.h"
#include "core/zip/ZipRecords.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace archiver {

// Where an entry's data is in the earlier archive, and what it holds.
struct StoredData {
    std::uint64_t localHeaderOffset = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = MethodStored;
    std::uint16_t flags = 0;
    bool taken = false; // in a run's plan: this file is copied from it
};

// An archive whose entries' data can be copied as stored.
class StoredEntries {
public:
    virtual ~StoredEntries() = default;
    // Appends the data of the entry `name`, as stored, to `out`, telling `copied` the bytes
    // copied so far after each piece (it may throw to stop the copy). False when the entry is
    // damaged: not where the central directory said, a local header that differs from its central
    // entry, or bytes that cannot be read.
    virtual bool CopyData(std::string_view name, const StoredData& data, ArchiveOutput& out,
                          const std::function<void(std::uint64_t)>& copied) = 0;
};

// A file counts as stable when its times are older than the run's start by at least this much:
// two writes within one tick of the file system's clock would otherwise look like one.
constexpr std::int64_t StableMarginTicks = 3 * 10000000ll;

// Whether a file read by this run was stable: the same size and times when listed, when opened
// and after it was read, and those times older than the run's start by the margin.
bool ReadStable(const FileInfo& listed, const FileInfo& opened, bool changedWhileRead,
                std::int64_t runStartTicks);

struct ReusePlan {
    StoredEntries* earlier = nullptr; // none: every file is compressed
    std::int64_t runStartTicks = 0;   // the run's start, FILETIME ticks (UTC)
    // For each item, where its data is in the earlier archive when it is taken from there; empty
    // when nothing is.
    std::vector<StoredData> from;
};

// Raised while copying when an entry of the earlier archive cannot be copied (it is damaged or
// cannot be read). The archive is then suspect as a whole.
struct EarlierDamaged {};

} // namespace archiver
