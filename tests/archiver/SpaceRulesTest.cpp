// The space rules: the reserve's bounds, the estimate, the file system's limit, the plan of what
// to delete, and the watch while writing against a fake volume.
#include "core/space/SpaceRules.h"
#include "core/Outcome.h"

#include <gtest/gtest.h>

using namespace archiver;

namespace {

constexpr std::uint64_t MiB = 1ull << 20, GiB = 1ull << 30;
constexpr std::int64_t Day = 86400;
const std::int64_t Now = 1797422400; // 2026-12-16 12:00 UTC

TEST(Reserve, FivePercentBetween256MiBAnd10GiB) {
    ArchiverConfig config;
    struct Case {
        std::uint64_t volume, reserve;
    } cases[] = {
        {1 * GiB, 256 * MiB},    // 5 % would be 51 MiB
        {6 * GiB, 6 * GiB / 20}, // just above the floor: 307.2 MiB
        {100 * GiB, 5 * GiB},    {200 * GiB, 10 * GiB},
        {4000 * GiB, 10 * GiB}, // 5 % would be 200 GiB
        {0, 256 * MiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        EXPECT_EQ(ReserveFor(c.volume, config), c.reserve);
    }
    config.reserveMinBytes = 0;
    config.reservePercent = 0;
    EXPECT_EQ(ReserveFor(100 * GiB, config), 0u);
}

TEST(Estimate, ScalesTheNewestArchiveByTheGrowthOfTheSource) {
    SeriesArchive newest;
    newest.bytes = 40 * MiB;
    newest.sourceBytes = 100 * MiB;
    EXPECT_NEAR(static_cast<double>(EstimateArchiveSize(150 * MiB, 5000, &newest)), 60.0 * MiB, 2);
    EXPECT_NEAR(static_cast<double>(EstimateArchiveSize(50 * MiB, 5000, &newest)), 20.0 * MiB, 2);
    // With no earlier archive, or one that stored nothing: the listed bytes, never less.
    SeriesArchive empty;
    for (const SeriesArchive* basis :
         {static_cast<const SeriesArchive*>(nullptr), static_cast<const SeriesArchive*>(&empty)}) {
        std::uint64_t e = EstimateArchiveSize(100 * MiB, 1000, basis);
        EXPECT_GE(e, 100 * MiB + 1000 * 148); // the data and the smallest headers
        EXPECT_LE(e, 101 * MiB);
    }
}

TEST(Estimate, AnAbsurdRatioInTheNewestMarkGivesAtMostWhatTheDataCouldTake) {
    // A damaged mark (an archive of 1 GiB said to store 1 byte) scales the listed bytes by 2^30:
    // the new archive is then expected to take no more than its data stored, with its headers
    // no larger than the earlier archive; a tree of tiny files whose headers outweigh its data,
    // as marked, keeps its scaled estimate.
    struct Case {
        std::uint64_t archive, marked, listed, entries, least, most;
    } cases[] = {
        {1 * GiB, 1, 20 * GiB, 1000, 20 * GiB, 21 * GiB + 4 * MiB}, // 2^64 and beyond
        {1 * GiB, 2, 20 * GiB, 1000, 20 * GiB, 21 * GiB + 4 * MiB}, // just below 2^64
        {1 * GiB, 1000, 1 * MiB, 1, 1 * MiB, 1 * GiB + 2 * MiB},
        {800000, 2000, 2000, 2000, 800000, 800002}, // names of about 200 bytes: 400 per file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marked);
        SeriesArchive newest;
        newest.bytes = c.archive;
        newest.sourceBytes = c.marked;
        std::uint64_t e = EstimateArchiveSize(c.listed, c.entries, &newest);
        EXPECT_GE(e, c.least);
        EXPECT_LE(e, c.most);
    }
}

TEST(FileSystemLimit, FatHoldsNoFileOf4GiB) {
    EXPECT_EQ(Fat32MaxFileBytes, 4294967295u);
    for (const wchar_t* name : {L"FAT32", L"FAT", L"fat16", L"FAT12"})
        EXPECT_EQ(MaxFileBytesFor(name), Fat32MaxFileBytes) << name;
    for (const wchar_t* name : {L"NTFS", L"exFAT", L"ReFS", L""})
        EXPECT_EQ(MaxFileBytesFor(name), NoFileSizeLimit) << name;
}

std::vector<SeriesArchive> TenDaily() {
    // Made 1..10 days ago, 100 MiB each, newest first.
    std::vector<SeriesArchive> series;
    for (int d = 1; d <= 10; ++d) {
        SeriesArchive a;
        a.name = L"day" + std::to_wstring(d) + L".zip";
        a.madeUtc = Now - d * Day - 3600;
        a.bytes = 100 * MiB;
        series.push_back(a);
    }
    return series;
}

TEST(Plan, DeletesOldestFirstOnlyUntilTheArchiveFits) {
    ArchiverConfig config; // reserve 256 MiB on a 1 GiB volume
    std::vector<SeriesArchive> series = TenDaily();
    struct Case {
        const char* what;
        std::uint64_t freeBytes, estimate;
        SpacePlan::Verdict verdict;
        std::vector<std::size_t> deleted;
    };
    const Case cases[] = {
        {"fits as it is", 400 * MiB, 100 * MiB, SpacePlan::Fits, {}},
        {"exactly fits", 356 * MiB, 100 * MiB, SpacePlan::Fits, {}},
        {"one byte short: the oldest goes",
         356 * MiB - 1,
         100 * MiB,
         SpacePlan::FitsAfterDeleting,
         {9}},
        {"four go, oldest first, the week-old copy (index 6) skipped",
         100 * MiB,
         150 * MiB,
         SpacePlan::FitsAfterDeleting,
         {9, 8, 7, 5}},
        // Deletable: 9, 8, 7, 5, 4, 3: 600 MiB; 100 free + 600 < 256 + 500.
        {"no room even after deleting all that may go",
         100 * MiB,
         500 * MiB,
         SpacePlan::NoRoom,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpaceNeed need{c.freeBytes, 1 * GiB, NoFileSizeLimit, c.estimate, Now};
        SpacePlan plan = PlanSpace(need, series, config);
        EXPECT_EQ(plan.verdict, c.verdict);
        EXPECT_EQ(plan.toDelete, c.deleted);
        EXPECT_EQ(plan.reserve, 256 * MiB);
        EXPECT_EQ(plan.needed, c.estimate + 256 * MiB);
    }
}

TEST(Plan, RefusesWithoutDeletingWhenSwitchedOffOrTooLargeForFat) {
    ArchiverConfig off;
    off.deleteOldBackups = false;
    SpaceNeed need{100 * MiB, 1 * GiB, NoFileSizeLimit, 200 * MiB, Now};
    SpacePlan plan = PlanSpace(need, TenDaily(), off);
    EXPECT_EQ(plan.verdict, SpacePlan::NoRoomDeletionOff);
    EXPECT_TRUE(plan.toDelete.empty());
    SpaceMessage m = RefusalMessage(plan, L"E:\\Backups\\");
    EXPECT_NE(m.shown.find(L"são necessários 456,0 MB"), std::wstring::npos) << m.shown;
    EXPECT_NE(m.shown.find(L"há 100,0 MB livres"), std::wstring::npos) << m.shown;
    EXPECT_NE(m.shown.find(L"\"E:\\Backups\\\""), std::wstring::npos);
    EXPECT_NE(m.shown.find(L"desligado"), std::wstring::npos);
    EXPECT_NE(m.english.find(L"needs 456.0 MB"), std::wstring::npos) << m.english;

    // On FAT32, an estimate above 4 GiB - 1 is refused even with all the room in the world.
    ArchiverConfig config;
    SpaceNeed fat{500 * GiB, 1000 * GiB, Fat32MaxFileBytes, 4 * GiB, Now};
    SpacePlan refused = PlanSpace(fat, TenDaily(), config);
    EXPECT_EQ(refused.verdict, SpacePlan::TooLargeForFileSystem);
    EXPECT_TRUE(refused.toDelete.empty());
    SpaceMessage f = RefusalMessage(refused, L"F:\\");
    EXPECT_NE(f.shown.find(L"FAT32"), std::wstring::npos);
    EXPECT_NE(f.shown.find(L"NTFS ou exFAT"), std::wstring::npos);
    fat.estimate = Fat32MaxFileBytes;
    EXPECT_EQ(PlanSpace(fat, TenDaily(), config).verdict, SpacePlan::Fits);
}

TEST(Plan, NoRoomSaysWhatDeletingCouldHaveFreed) {
    ArchiverConfig config;
    SpaceNeed need{100 * MiB, 1 * GiB, NoFileSizeLimit, 500 * MiB, Now};
    SpacePlan plan = PlanSpace(need, TenDaily(), config);
    EXPECT_EQ(plan.freeable, 600 * MiB);
    EXPECT_NE(RefusalMessage(plan, L"E:\\").shown.find(L"nenhum foi apagado"), std::wstring::npos);
    // Deleted some, then the others could not be (in use, read-only): the message says so.
    plan.deletedAnyway = 2;
    SpaceMessage after = RefusalMessage(plan, L"E:\\");
    EXPECT_EQ(after.shown.find(L"nenhum foi apagado"), std::wstring::npos);
    EXPECT_NE(after.shown.find(L"Foram apagados 2 backups antigos"), std::wstring::npos);
}

// A volume whose free space the test sets, counting the questions asked.
class FakeVolume : public VolumeSpace {
public:
    std::uint64_t freeBytes = 0;
    bool known = true;
    int asked = 0;
    bool FreeBytes(std::uint64_t& f) override {
        ++asked;
        f = freeBytes;
        return known;
    }
};

TEST(SpaceGuard, StopsBeforeTheReserveIsEatenOrTheFatLimitPassed) {
    FakeVolume volume;
    volume.freeBytes = 600 * MiB;
    SpaceGuard guard(volume, 256 * MiB, NoFileSizeLimit, 8 * MiB);
    EXPECT_EQ(guard.BeforeWrite(0, MiB), SpaceGuard::None);
    EXPECT_EQ(volume.asked, 1);
    EXPECT_EQ(guard.BeforeWrite(MiB, MiB), SpaceGuard::None); // not due yet
    EXPECT_EQ(volume.asked, 1);
    volume.freeBytes = 256 * MiB; // another program filled the disk meanwhile
    EXPECT_EQ(guard.BeforeWrite(9 * MiB, MiB), SpaceGuard::Reserve);
    EXPECT_EQ(volume.asked, 2);

    // Near the reserve every write asks: a small volume is never overshot between questions.
    volume.freeBytes = 260 * MiB;
    volume.asked = 0;
    SpaceGuard near(volume, 256 * MiB, NoFileSizeLimit, 8 * MiB);
    EXPECT_EQ(near.BeforeWrite(0, 100), SpaceGuard::None);
    EXPECT_EQ(near.BeforeWrite(100, MiB), SpaceGuard::None);
    volume.freeBytes = 259 * MiB;
    EXPECT_EQ(near.BeforeWrite(100 + MiB, 3 * MiB + 1), SpaceGuard::Reserve);
    EXPECT_EQ(volume.asked, 3);
    SpaceMessage m = StopMessage(SpaceGuard::Reserve, guard, L"E:\\B\\");
    EXPECT_NE(m.shown.find(L"reserva de 256,0 MB"), std::wstring::npos) << m.shown;
    EXPECT_NE(m.english.find(L"to keep the reserve"), std::wstring::npos);

    // No reserve, or a volume that cannot say: the write goes on, and a full disk is the system's
    // error.
    volume.freeBytes = 10;
    SpaceGuard none(volume, 0, NoFileSizeLimit);
    EXPECT_EQ(none.BeforeWrite(0, MiB), SpaceGuard::None);
    volume.known = false;
    SpaceGuard blind(volume, 256 * MiB, NoFileSizeLimit);
    EXPECT_EQ(blind.BeforeWrite(0, MiB), SpaceGuard::None);

    // FAT32, as the fake reports it: the last byte that fits, then one more.
    volume.known = true;
    volume.freeBytes = 100 * GiB;
    SpaceGuard fat(volume, 0, MaxFileBytesFor(L"FAT32"));
    EXPECT_EQ(fat.BeforeWrite(Fat32MaxFileBytes - MiB, MiB), SpaceGuard::None);
    EXPECT_EQ(fat.BeforeWrite(Fat32MaxFileBytes - MiB + 1, MiB), SpaceGuard::FileSystemLimit);
    EXPECT_NE(StopMessage(SpaceGuard::FileSystemLimit, fat, L"F:\\").shown.find(L"FAT32"),
              std::wstring::npos);
}

TEST(SizeText, DecimalCommaAndUnits) {
    EXPECT_EQ(SizeText(0), L"0,0 KB");
    EXPECT_EQ(SizeText(1536), L"1,5 KB");
    EXPECT_EQ(SizeText(256 * MiB), L"256,0 MB");
    EXPECT_EQ(SizeText(10 * GiB), L"10,00 GB");
}

} // namespace
