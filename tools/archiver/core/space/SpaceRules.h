// Whether a backup fits on its destination, what must be deleted first for it to fit, and the
// watch on the free space while it is written. Sizes in bytes.
#pragma once

#include "core/Outcome.h"
#include "core/Output.h"
#include "core/space/ArchiverConfig.h"
#include "core/space/Retention.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace archiver {

constexpr std::uint64_t NoFileSizeLimit = ~0ull;
// FAT12/16/32 hold no file of 4 GiB or more.
constexpr std::uint64_t Fat32MaxFileBytes = (4ull << 30) - 1;

// The largest file the named file system (as GetVolumeInformation names it) can hold.
std::uint64_t MaxFileBytesFor(const std::wstring& fileSystemName);

// The free space kept on a volume of `volumeBytes` after the archive is written.
std::uint64_t ReserveFor(std::uint64_t volumeBytes, const ArchiverConfig& config);

// The size the new archive is expected to have: the newest earlier archive of the series scaled
// by how the source grew since (`listedBytes` against its stored source bytes), never more than
// the bound below plus the newest archive's size; without one, the listed bytes plus room for
// the headers of `listedEntries` entries and for data that deflate cannot shrink.
std::uint64_t EstimateArchiveSize(std::uint64_t listedBytes, std::uint64_t listedEntries,
                                  const SeriesArchive* newest);

// The newest archive of a series, or nullptr for none.
const SeriesArchive* NewestOf(const std::vector<SeriesArchive>& series);

struct SpaceNeed {
    std::uint64_t freeBytes = 0;   // free on the destination now
    std::uint64_t volumeBytes = 0; // the destination volume's size
    std::uint64_t maxFileBytes = NoFileSizeLimit;
    std::uint64_t estimate = 0;
    std::int64_t nowUtc = 0;
};

struct SpacePlan {
    enum Verdict {
        Fits,              // nothing to delete
        FitsAfterDeleting, // toDelete, in that order, makes room
        TooLargeForFileSystem,
        NoRoom,            // even every archive that may go would not make room
        NoRoomDeletionOff, // it does not fit, and the settings forbid deleting
    };
    Verdict verdict = Fits;
    std::uint64_t reserve = 0;
    std::uint64_t needed = 0; // estimate + reserve
    std::uint64_t freeBytes = 0;
    std::uint64_t freeable = 0; // what deleting every archive that may go would free
    std::vector<std::size_t> toDelete;
    // Archives deleted before it turned out not to fit after all (some could not be deleted).
    std::size_t deletedAnyway = 0;
    bool Refused() const { return verdict != Fits && verdict != FitsAfterDeleting; }
};

// Decides, before anything is written. Deletes in DeletionOrder and stops as soon as the estimate
// fits above the reserve; plans no deletion at all when deleting would not make room anyway.
SpacePlan PlanSpace(const SpaceNeed& need, const std::vector<SeriesArchive>& series,
                    const ArchiverConfig& config);

// Why a refused plan refused, naming the space needed, the space free and the folder.
SpaceMessage RefusalMessage(const SpacePlan& plan, const std::wstring& folder);

// The free space of the destination as the system reports it now.
class VolumeSpace {
public:
    virtual ~VolumeSpace() = default;
    // False when it cannot be known (the guard then lets the write go on).
    virtual bool FreeBytes(std::uint64_t& freeBytes) = 0;
};

// Asked before each write that grows the archive. Queries the volume once every `checkEvery`
// bytes while the free space is far above the reserve, and before every write once it may be
// within `checkEvery` of it.
class SpaceGuard {
public:
    enum Stop { None, Reserve, FileSystemLimit };
    SpaceGuard(VolumeSpace& volume, std::uint64_t reserve, std::uint64_t maxFileBytes,
               std::uint64_t checkEvery = 8ull << 20)
        : volume_(volume), reserve_(reserve), maxFileBytes_(maxFileBytes), checkEvery_(checkEvery) {
    }
    // `position` is the archive's size before the write, `length` what it adds.
    Stop BeforeWrite(std::uint64_t position, std::uint64_t length);
    std::uint64_t ReserveBytes() const { return reserve_; }
    std::uint64_t LastFree() const { return lastFree_; }

private:
    VolumeSpace& volume_;
    std::uint64_t reserve_;
    std::uint64_t maxFileBytes_;
    std::uint64_t checkEvery_;
    bool checked_ = false;
    std::uint64_t checkedAt_ = 0; // the archive's size at the last question
    std::uint64_t lastFree_ = 0;
};

// A write that the guard stopped.
struct SpaceStop {
    SpaceGuard::Stop stop;
};

// The archive's file with the guard asked before each append: throws SpaceStop when it says
// stop, before the file grows.
class SpaceWatchedFile : public FileLayer {
public:
    SpaceWatchedFile(ArchiveFile& file, SpaceGuard& guard) : FileLayer(file), guard_(guard) {}
    void Append(const void* data, std::size_t length) override {
        if (SpaceGuard::Stop stop = guard_.BeforeWrite(next_.Size(), length))
            throw SpaceStop{stop};
        next_.Append(data, length);
    }

private:
    SpaceGuard& guard_;
};

// What a stop while writing says, for the folder the archive was written in.
SpaceMessage StopMessage(SpaceGuard::Stop stop, const SpaceGuard& guard,
                         const std::wstring& folder);

} // namespace archiver
