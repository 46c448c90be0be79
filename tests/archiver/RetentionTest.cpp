// The thinning rule and the order in which old backups are deleted, on tables of dated archives.
#include "core/space/Retention.h"
#include "core/space/Calendar.h"

#include <gtest/gtest.h>

using namespace archiver;

namespace {

constexpr std::int64_t Hour = 3600;
// Wednesday 2026-12-16 12:00 UTC.
const std::int64_t Now = SecondsFromCivil({2026, 12, 16, 12, 0, 0});

SeriesArchive At(std::int64_t madeUtc, int offsetMinutes = 0) {
    SeriesArchive a;
    a.madeUtc = madeUtc;
    a.utcOffsetMinutes = offsetMinutes;
    a.name = std::to_wstring(madeUtc) + L".zip";
    a.bytes = 100;
    return a;
}

std::vector<SeriesArchive> Ages(const std::vector<std::int64_t>& ageHours) {
    std::vector<SeriesArchive> series;
    for (std::int64_t h : ageHours)
        series.push_back(At(Now - h * Hour));
    return series;
}

TEST(Thinning, KeepsTheNewestOfEachPeriod) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> ageHours;
        std::vector<bool> kept;
    };
    const Case cases[] = {
        {"every archive of the last 24 hours", {1, 5, 11, 23}, {true, true, true, true}},
        // Yesterday 10:00 and 08:00 (UTC), both older than 24 h: only the newer one stays.
        {"the newest of a day", {26, 28}, {true, false}},
        // 40 and 41 days old: Fri 2026-11-06 and Thu 11-05, the same week.
        {"the newest of a week after 30 days", {40 * 24, 41 * 24}, {true, false}},
        {"weeks apart after 30 days both stay", {40 * 24, 50 * 24}, {true, true}},
        // Past 6 months: the newest of each month. 200 and 205 days: 2026-05-30 and 05-25.
        {"the newest of a month after 6 months", {200 * 24, 205 * 24}, {true, false}},
        {"months apart after 6 months both stay", {200 * 24, 240 * 24}, {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ThinningKeeps(Ages(c.ageHours), Now), c.kept);
    }
}

TEST(Thinning, DaysAreThoseOfTheLocalTimeTheArchiveWasMadeIn) {
    // 2026-12-14 23:30 and 2026-12-15 00:30 at UTC-03:00 are two local days, though both fall
    // on 2026-12-15 in UTC.
    std::int64_t lateLocal = SecondsFromCivil({2026, 12, 15, 2, 30, 0});
    std::int64_t earlyLocal = lateLocal + Hour;
    std::vector<SeriesArchive> series{At(lateLocal, -180), At(earlyLocal, -180)};
    EXPECT_EQ(ThinningKeeps(series, Now), (std::vector<bool>{true, true}));
    std::vector<SeriesArchive> utc{At(lateLocal), At(earlyLocal)};
    EXPECT_EQ(ThinningKeeps(utc, Now), (std::vector<bool>{false, true}));
}

TEST(DeletionOrder, ThinnedFirstThenTheOldestNeverTheProtected) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> ageHours;
        int keepNewest;
        std::vector<std::size_t> order;
    };
    const Case cases[] = {
        // Ten daily archives 1..10 days old. Thinning keeps each (newest of its day, under 30
        // days); the newest 3 (0,1,2) and the newest of at least 7 days (index 6) stay.
        {"the oldest first, around the protected",
         {24 + 1, 48 + 1, 72 + 1, 96 + 1, 120 + 1, 144 + 1, 168 + 1, 192 + 1, 216 + 1, 240 + 1},
         3,
         {9, 8, 7, 5, 4, 3}},
        // Two archives of the same day two days ago: index 3 is thinned away and goes before the
        // older index 5, which thinning keeps; index 4 is the newest at least a week old.
        {"what thinning drops goes before what it keeps",
         {1, 2, 47, 49, 20 * 24, 25 * 24},
         3,
         {3, 5}},
        {"the newest 3 are never deleted", {1, 2, 3}, 3, {}},
        {"a larger number kept", {1, 2, 3, 4, 5}, 4, {4}},
        // The newest 3 are all of today; the only one older than 7 days stays.
        {"the last week-old copy survives a run of bad days", {1, 2, 3, 8 * 24, 9 * 24}, 3, {4}},
        {"an empty series", {}, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DeletionOrder(Ages(c.ageHours), Now, c.keepNewest), c.order);
    }
}

TEST(DeletionOrder, ArchivesOfTheSameSecondAreOrderedByName) {
    // Both over a week old: "b.zip" counts as the newer, so it is the one that must stay.
    std::vector<SeriesArchive> series = Ages({200, 200, 1, 2, 3});
    series[0].name = L"b.zip";
    series[1].name = L"a.zip";
    EXPECT_EQ(DeletionOrder(series, Now, 3), (std::vector<std::size_t>{1}));
    std::swap(series[0].name, series[1].name);
    EXPECT_EQ(DeletionOrder(series, Now, 3), (std::vector<std::size_t>{0}));
}

} // namespace
