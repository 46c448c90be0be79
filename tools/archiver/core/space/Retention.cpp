// The thinning rule and the order in which old backups go.
#include "core/space/Retention.h"

#include "core/space/Calendar.h"

#include <algorithm>
#include <map>

namespace archiver {

namespace {

// Newest first; archives made in the same second by name, so that the order is always the same.
std::vector<std::size_t> NewestFirst(const std::vector<SeriesArchive>& series) {
    std::vector<std::size_t> order(series.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (series[a].madeUtc != series[b].madeUtc)
            return series[a].madeUtc > series[b].madeUtc;
        return series[a].name > series[b].name;
    });
    return order;
}

} // namespace

std::vector<bool> ThinningKeeps(const std::vector<SeriesArchive>& series, std::int64_t nowUtc) {
    std::vector<bool> keep(series.size(), false);
    // Walking newest first, the first archive seen in a bucket is that bucket's newest.
    std::map<std::int64_t, bool> days, weeks, months;
    for (std::size_t i : NewestFirst(series)) {
        const SeriesArchive& a = series[i];
        std::int64_t age = nowUtc - a.madeUtc;
        std::int64_t day = FloorDiv(a.MadeLocal(), OneDay);
        std::int64_t week = FloorDiv(day + 3, 7); // 1970-01-01 was a Thursday
        CivilTime civil = CivilFromSeconds(a.MadeLocal());
        std::int64_t month = civil.year * 12ll + civil.month;
        bool newestOfDay = days.emplace(day, true).second;
        bool newestOfWeek = weeks.emplace(week, true).second;
        bool newestOfMonth = months.emplace(month, true).second;
        keep[i] = age < OneDay || (newestOfDay && age < 30 * OneDay) ||
                  (newestOfWeek && age < 183 * OneDay) || (newestOfMonth && age >= 183 * OneDay);
    }
    return keep;
}

std::vector<std::size_t> DeletionOrder(const std::vector<SeriesArchive>& series,
                                       std::int64_t nowUtc, int keepNewest) {
    std::vector<std::size_t> newest = NewestFirst(series);
    std::vector<bool> protectedOnes(series.size(), false);
    for (std::size_t n = 0; n < newest.size() && n < static_cast<std::size_t>(keepNewest); ++n)
        protectedOnes[newest[n]] = true;
    for (std::size_t i : newest) {
        if (nowUtc - series[i].madeUtc >= 7 * OneDay) {
            protectedOnes[i] = true;
            break;
        }
    }
    std::vector<bool> kept = ThinningKeeps(series, nowUtc);
    std::vector<std::size_t> thinned, rest;
    for (auto i = newest.rbegin(); i != newest.rend(); ++i) { // oldest first
        if (protectedOnes[*i])
            continue;
        (kept[*i] ? rest : thinned).push_back(*i);
    }
    thinned.insert(thinned.end(), rest.begin(), rest.end());
    return thinned;
}

} // namespace archiver
