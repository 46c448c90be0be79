// The space rules: reserve, estimate, what to delete, and the watch while writing.
#include "core/space/SpaceRules.h"

#include "core/Outcome.h"

#include <cstdio>

namespace archiver {

namespace {

std::wstring Upper(std::wstring s) {
    for (wchar_t& c : s)
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    return s;
}

} // namespace

std::uint64_t MaxFileBytesFor(const std::wstring& fileSystemName) {
    std::wstring name = Upper(fileSystemName);
    if (name == L"FAT" || name == L"FAT12" || name == L"FAT16" || name == L"FAT32")
        return Fat32MaxFileBytes;
    return NoFileSizeLimit;
}

std::uint64_t ReserveFor(std::uint64_t volumeBytes, const ArchiverConfig& config) {
    std::uint64_t reserve =
        volumeBytes / 100 * config.reservePercent + volumeBytes % 100 * config.reservePercent / 100;
    if (reserve < config.reserveMinBytes)
        reserve = config.reserveMinBytes;
    if (reserve > config.reserveMaxBytes)
        reserve = config.reserveMaxBytes;
    return reserve;
}

std::uint64_t EstimateArchiveSize(std::uint64_t listedBytes, std::uint64_t listedEntries,
                                  const SeriesArchive* newest) {
    // Stored data grows by at most 5 bytes per 64 KiB. An entry's two headers take 166 bytes with
    // their times' fields, and its name twice: 384 bytes allow for names of about 100 bytes.
    std::uint64_t stored = listedBytes + listedBytes / 8192 + listedEntries * 384 + 1024;
    if (newest && newest->sourceBytes > 0) {
        // A damaged mark can give any ratio (an archive of 1 GB said to store 1 byte), far past
        // what 64 bits hold. No archive of these files is larger than their data stored with
        // headers no larger than the whole newest archive: a tree of tiny files with long names,
        // whose headers outweigh its data, stays below that, and an absurd ratio stops there.
        std::uint64_t most = stored + newest->bytes;
        long double scaled = static_cast<long double>(newest->bytes) * listedBytes /
                             static_cast<long double>(newest->sourceBytes);
        if (scaled >= static_cast<long double>(most))
            return most;
        return static_cast<std::uint64_t>(scaled) + 1;
    }
    return stored;
}

const SeriesArchive* NewestOf(const std::vector<SeriesArchive>& series) {
    const SeriesArchive* newest = nullptr;
    for (const SeriesArchive& a : series)
        if (!newest || a.madeUtc > newest->madeUtc)
            newest = &a;
    return newest;
}

SpacePlan PlanSpace(const SpaceNeed& need, const std::vector<SeriesArchive>& series,
                    const ArchiverConfig& config) {
    SpacePlan plan;
    plan.reserve = ReserveFor(need.volumeBytes, config);
    plan.needed = need.estimate + plan.reserve;
    plan.freeBytes = need.freeBytes;
    if (need.estimate > need.maxFileBytes) {
        plan.verdict = SpacePlan::TooLargeForFileSystem;
        return plan;
    }
    if (need.freeBytes >= plan.needed)
        return plan;
    if (!config.deleteOldBackups) {
        plan.verdict = SpacePlan::NoRoomDeletionOff;
        return plan;
    }
    std::uint64_t freed = 0;
    for (std::size_t i : DeletionOrder(series, need.nowUtc, config.keepNewest)) {
        plan.freeable += series[i].bytes;
        if (need.freeBytes + freed < plan.needed) {
            plan.toDelete.push_back(i);
            freed += series[i].bytes;
        }
    }
    if (need.freeBytes + freed < plan.needed) {
        plan.verdict = SpacePlan::NoRoom;
        plan.toDelete.clear();
        return plan;
    }
    plan.verdict = SpacePlan::FitsAfterDeleting;
    return plan;
}

SpaceMessage RefusalMessage(const SpacePlan& plan, const std::wstring& folder) {
    if (plan.verdict == SpacePlan::TooLargeForFileSystem)
        return FatText(folder, false);
    return ShortageText(folder, {plan.needed, plan.reserve, plan.freeBytes, plan.freeable,
                                 plan.deletedAnyway, plan.verdict == SpacePlan::NoRoomDeletionOff});
}

SpaceGuard::Stop SpaceGuard::BeforeWrite(std::uint64_t position, std::uint64_t length) {
    std::uint64_t end = position + length;
    if (end > maxFileBytes_)
        return FileSystemLimit;
    // Far from the reserve the volume is asked once every checkEvery bytes; once what is left
    // may come within that distance of it, before every write.
    std::uint64_t writtenSince = end > checkedAt_ ? end - checkedAt_ : 0;
    bool near = !checked_ || lastFree_ < reserve_ + writtenSince + checkEvery_;
    if (!near && writtenSince < checkEvery_)
        return None;
    std::uint64_t freeBytes = 0;
    if (!volume_.FreeBytes(freeBytes))
        return None;
    checked_ = true;
    checkedAt_ = position;
    lastFree_ = freeBytes;
    // Without a reserve there is nothing to keep: a write that does not fit fails on its own,
    // with the system's word for a full disk.
    return reserve_ > 0 && freeBytes < reserve_ + length ? Reserve : None;
}

SpaceMessage StopMessage(SpaceGuard::Stop stop, const SpaceGuard& guard,
                         const std::wstring& folder) {
    if (stop == SpaceGuard::FileSystemLimit)
        return FatText(folder, true);
    return ReserveStopText(folder, guard.ReserveBytes(), guard.LastFree());
}


} // namespace archiver
