// Room for the new archive on its destination, made before anything is written.
#pragma once

#include "Archiver.h"
#include "windows/Volume.h"

#include <cstdint>
#include <string>

namespace archiver {

struct Room {
    VolumeFacts volume;
    std::uint64_t reserve = 0;
    std::uint64_t maxFileBytes = NoFileSizeLimit;
};

// Estimates the archive from the series' newest archive (or the listed bytes), and checks it
// against the free space less the reserve and the file system's limit. When it does not fit,
// deletes the series' old archives that may go, oldest first, until it does (each deleted name
// added to result.deleted), if the settings allow; when even that would not make room it
// deletes nothing and fails with exit 4 (result.refusedForSpace set). Must be called with the
// folder's lock held. `folder`: \\?\ form ending in '\'.
Room MakeRoom(const std::wstring& folder, const std::wstring& prefix,
              const std::wstring& dateFormat, std::uint64_t listedBytes,
              std::uint64_t listedEntries, const ArchiverConfig& config, std::int64_t nowUtc,
              RunResult& result);

} // namespace archiver
