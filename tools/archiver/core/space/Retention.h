// Which earlier backups of a series may be deleted to make room, and in which order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace archiver {

// An archive of the series, as its own mark describes it.
struct SeriesArchive {
    std::wstring name;             // file name in the destination folder
    std::uint64_t bytes = 0;       // its size on disk
    std::int64_t madeUtc = 0;      // when it was made: Unix seconds (UTC)
    int utcOffsetMinutes = 0;      // local time minus UTC then, for its calendar day
    std::uint64_t sourceBytes = 0; // the source bytes it stores
    std::int64_t MadeLocal() const { return madeUtc + utcOffsetMinutes * 60ll; }
};

constexpr std::int64_t OneDay = 86400;

// The thinning rule: every archive of the last 24 hours, the newest of each day for 30 days, the
// newest of each week (Monday to Sunday) for 6 months (183 days), and the newest of each month
// before that. Days, weeks and months are those of the local time each archive was made in;
// ages are measured from nowUtc. One flag per archive, in the order given.
std::vector<bool> ThinningKeeps(const std::vector<SeriesArchive>& series, std::int64_t nowUtc);

// The archives that may be deleted, in the order they are to go: first those the thinning rule
// does not keep, oldest first, then the others, oldest first. Never among them: the newest
// `keepNewest`, and the newest of those at least 7 days old (so that a week-old copy survives a
// run of bad days). Indices into `series`.
std::vector<std::size_t> DeletionOrder(const std::vector<SeriesArchive>& series,
                                       std::int64_t nowUtc, int keepNewest);

} // namespace archiver
