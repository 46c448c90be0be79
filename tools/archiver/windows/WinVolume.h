// The destination's volume as Windows reports it.
#pragma once

#include "core/space/Space.h"

namespace archiver {

class WinVolume : public Volume {
public:
    // The file system is that of the volume's root, found through GetVolumePathName, since
    // GetVolumeInformation takes only roots.
    VolumeFacts Query(const std::wstring& folder) override;
    bool FreeBytes(const std::wstring& folder, std::uint64_t& freeBytes) override;

    // For the statistics: how often FreeBytes asked, and the seconds it took.
    std::uint64_t Queries() const { return queries_; }
    double Seconds() const { return seconds_; }

private:
    std::uint64_t queries_ = 0;
    double seconds_ = 0;
};

} // namespace archiver
