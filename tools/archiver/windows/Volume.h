// The destination's volume as Windows reports it: free space, size and file system.
#pragma once

#include "core/SpaceRules.h"

#include <cstdint>
#include <string>

namespace archiver {

struct VolumeFacts {
    bool known = false;          // the free space and size could be asked
    std::uint64_t freeBytes = 0; // free for this user (quotas included)
    std::uint64_t totalBytes = 0;
    std::wstring fileSystem; // "NTFS", "FAT32", ...; empty when it cannot be asked
};

// `folder` is any folder on the volume (\\?\ form or not). The file system is that of the
// volume's root, found through GetVolumePathName, since GetVolumeInformation takes only roots.
VolumeFacts QueryVolume(const std::wstring& folder);

// The free space of the volume holding `folder`, for the watch while writing.
class FolderVolume : public VolumeSpace {
public:
    explicit FolderVolume(std::wstring folder) : folder_(std::move(folder)) {}
    bool FreeBytes(std::uint64_t& freeBytes) override;
    // For ARCHIVER_STATS: how often the volume was asked, and the seconds it took.
    std::uint64_t Queries() const { return queries_; }
    double Seconds() const { return seconds_; }

private:
    std::wstring folder_;
    std::uint64_t queries_ = 0;
    double seconds_ = 0;
};

} // namespace archiver
