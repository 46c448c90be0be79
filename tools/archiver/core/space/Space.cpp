// Finding, proving and deleting the earlier archives of a series, and making room for the new one.
#include "core/space/Space.h"

#include "core/space/ArchiveMark.h"
#include "core/ArchiveName.h"
#include "core/Text.h"

namespace archiver {

namespace {

bool MarkOf(StoredArchive& file, ArchiveMark& mark) {
    std::string comment;
    return ReadArchiveComment(file, comment) && ParseArchiveMark(comment, mark);
}

} // namespace

std::vector<SeriesArchive> ScanSeries(BackupFolder& store, const std::wstring& folder,
                                      const std::wstring& prefix, const std::wstring& dateFormat) {
    std::vector<SeriesArchive> series;
    for (const std::wstring& name : store.FileNames(folder)) {
        if (!IsArchiveNameFor(name, prefix, dateFormat))
            continue;
        std::unique_ptr<StoredArchive> file;
        ArchiveMark mark;
        if (store.OpenArchive(folder + name, false, file) != 0 || !MarkOf(*file, mark))
            continue;
        SeriesArchive a;
        a.name = name;
        a.bytes = file->Size();
        a.madeUtc = mark.madeUtc;
        a.utcOffsetMinutes = mark.utcOffsetMinutes;
        a.sourceBytes = mark.sourceBytes;
        series.push_back(a);
    }
    return series;
}

SystemError DeleteIfStillOurs(BackupFolder& store, const std::wstring& folder,
                              const SeriesArchive& archive) {
    std::unique_ptr<StoredArchive> file;
    if (SystemError error = store.OpenArchive(folder + archive.name, true, file))
        return error;
    ArchiveMark mark;
    if (!MarkOf(*file, mark) || mark.madeUtc != archive.madeUtc || file->Size() != archive.bytes)
        return errors::FileNotFound; // not the file it was: someone put another in its place
    return file->Delete();
}

Room MakeRoom(Volume& volume, BackupFolder& store, const std::wstring& folder,
              const std::wstring& prefix, const std::wstring& dateFormat, std::uint64_t listedBytes,
              std::uint64_t listedEntries, const ArchiverConfig& config, std::int64_t nowUtc,
              RunResult& result) {
    Room room;
    room.volume = volume.Query(folder);
    room.maxFileBytes = MaxFileBytesFor(room.volume.fileSystem);
    if (!room.volume.known)
        return room; // nothing to go by: the writes themselves say when the disk is full
    std::vector<SeriesArchive> series = ScanSeries(store, folder, prefix, dateFormat);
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
            if (DeleteIfStillOurs(store, folder, series[i]) != 0)
                continue; // in use, read-only or replaced: left as it is
            result.deleted.push_back(series[i].name);
            VolumeFacts now = volume.Query(folder);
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
        SpaceMessage m = RefusalMessage(plan, DisplayPath(folder));
        Fail(ExitWriteFailed, m.english, m.shown);
    }
    return room;
}

} // namespace archiver
