// Checking the destination's space and deleting the oldest backups of the series for room.
#include "windows/Room.h"

#include "Failure.h"
#include "WinText.h"
#include "windows/Series.h"

namespace archiver {

Room MakeRoom(const std::wstring& folder, const std::wstring& prefix,
              const std::wstring& dateFormat, std::uint64_t listedBytes,
              std::uint64_t listedEntries, const ArchiverConfig& config, std::int64_t nowUtc,
              RunResult& result) {
    Room room;
    room.volume = QueryVolume(folder);
    room.maxFileBytes = MaxFileBytesFor(room.volume.fileSystem);
    if (!room.volume.known)
        return room; // nothing to go by: the writes themselves say when the disk is full
    std::vector<SeriesArchive> series = ScanSeries(folder, prefix, dateFormat);
    SpaceNeed need;
    need.freeBytes = room.volume.freeBytes;
    need.volumeBytes = room.volume.totalBytes;
    need.maxFileBytes = room.maxFileBytes;
    need.estimate = EstimateArchiveSize(listedBytes, listedEntries, NewestOf(series));
    need.nowUtc = nowUtc;
    SpacePlan plan = PlanSpace(need, series, config);
    room.reserve = plan.reserve;
    result.estimate = need.estimate;
    if (plan.verdict == SpacePlan::FitsAfterDeleting) {
        // Deleted one by one, asking the volume after each: the sizes were only the plan's.
        std::uint64_t freeBytes = room.volume.freeBytes;
        for (std::size_t i : DeletionOrder(series, nowUtc, config.keepNewest)) {
            if (freeBytes >= plan.needed)
                break;
            if (DeleteIfStillOurs(folder, series[i]) != 0)
                continue; // in use, read-only or replaced: left as it is
            result.deleted.push_back(series[i].name);
            VolumeFacts now = QueryVolume(folder);
            freeBytes = now.known ? now.freeBytes : freeBytes + series[i].bytes;
        }
        plan.freeBytes = freeBytes;
        if (freeBytes < plan.needed) {
            plan.verdict = SpacePlan::NoRoom;
            plan.deletedAnyway = result.deleted.size();
        }
    }
    if (plan.Refused()) {
        // A file system that cannot hold the archive is a failure of its own, not of space.
        result.refusedForSpace = plan.verdict != SpacePlan::TooLargeForFileSystem;
        SpaceMessage m = RefusalMessage(plan, displayPath(folder));
        fail(ExitWriteFailed, m.english, m.shown);
    }
    return room;
}

} // namespace archiver
