// The share of the unchanged files between copying and compressing, by the rates measured so far.
#include "core/zip/SharePlan.h"

#include <algorithm>
#include <limits>

namespace archiver {

namespace {

// The destination's rate counts once the writer has been at work this long, or has moved this
// much (a fast disk moves it in a few milliseconds, too few to time well).
constexpr std::int64_t MeasureNanos = 100'000'000;
constexpr std::uint64_t MeasureBytes = 8u << 20;
// What an entry's local and central headers come to, about, besides its data.
constexpr std::uint64_t HeaderBytes = 128;
// Without a measure of the compressor for a kind of chunk, it takes one file of that kind at a
// time, as a trial, and only where the destination has this long left.
constexpr double TrialSeconds = 1.0;

double Ratio(std::uint64_t a, std::uint64_t b) {
    return static_cast<double>(a) / static_cast<double>(b);
}

} // namespace

SharePlan::SharePlan(std::size_t first, const std::vector<std::uint64_t>& sourceBytes,
                     const std::vector<std::uint64_t>& copyBytes,
                     const std::vector<bool>& storedBefore, Clock::time_point start)
    : first_(first), count_(sourceBytes.size()), side_(new std::atomic<std::uint8_t>[count_]()),
      source_(sourceBytes), copy_(count_, 0), stored_(count_, false), copyNext_(count_),
      workingSince_(std::max<std::int64_t>(1, Nanos(start))) {
    for (std::size_t i = 0; i < first_; ++i)
        ownBytes_ += source_[i];
    claimed_[0] = ownBytes_;
    claimed_[1] = 0;
    unclaimed_[0] = 0;
    unclaimed_[1] = 0;
    workedNanos_[Writes] = 0;
    workedNanos_[Copies] = 0;
    for (int kind = 0; kind < 2; ++kind) {
        compressedBytes_[kind] = 0;
        outBytes_[kind] = 0;
        compressNanos_[kind] = 0;
        workerNanos_[kind] = 0;
    }
    for (std::size_t i = first_; i < count_; ++i) {
        copy_[i] = copyBytes[i - first_];
        sharedBytes_ += copy_[i];
        stored_[i] = storedBefore[i - first_];
        unclaimed_[stored_[i]] += source_[i];
    }
}

bool SharePlan::Claim(std::size_t item, Side side) {
    if (item < first_)
        return side == Compressing;
    std::uint8_t expected = Nobody;
    if (side_[item].compare_exchange_strong(expected, side)) {
        unclaimed_[stored_[item]] -= source_[item];
        if (side == Compressing) {
            claimed_[stored_[item]] += source_[item];
            claimedCopy_ += copy_[item];
        }
        return true;
    }
    return expected == side;
}

SharePlan::Side SharePlan::Of(std::size_t item) const {
    return item < first_ ? Compressing : static_cast<Side>(side_[item].load());
}

std::int64_t SharePlan::WorkedNanos(Work work, Clock::time_point now) const {
    const std::int64_t since = workingSince_.load();
    return workedNanos_[work].load() +
           (since != 0 && working_.load() == work ? Nanos(now) - since : 0);
}

bool SharePlan::DestinationRates(Clock::time_point now, double& writeRate, double& copyCost,
                                 bool* copiesMeasured) const {
    const std::int64_t writing = WorkedNanos(Writes, now), copying = WorkedNanos(Copies, now);
    const std::uint64_t wrote = wrote_.load(), copied = copied_.load();
    const bool writes = writing >= MeasureNanos || wrote >= MeasureBytes;
    const bool copies = copying >= MeasureNanos || copied >= MeasureBytes;
    if (copiesMeasured)
        *copiesMeasured = copies;
    const double inf = std::numeric_limits<double>::infinity();
    if (writes)
        writeRate = writing > 0 ? static_cast<double>(wrote) * 1e9 / static_cast<double>(writing)
                                : inf;
    if (copies)
        copyCost = copied > 0 ? static_cast<double>(copying) / 1e9 / static_cast<double>(copied)
                              : inf;
    // What is not measured yet is taken to go as the other does: a copy reads each byte and
    // writes it.
    if (writes && !copies)
        copyCost = writeRate > 0 ? 2 / writeRate : inf;
    if (copies && !writes)
        writeRate = copyCost > 0 ? 2 / copyCost : inf;
    return writes || copies;
}

double SharePlan::DestinationSeconds(double writeRate, double copyCost) const {
    // The compressor's own files are expected to shrink as what it compressed so far did.
    const std::uint64_t in = compressedBytes_[0].load() + compressedBytes_[1].load();
    const double ratio = in > 0 ? Ratio(outBytes_[0].load() + outBytes_[1].load(), in) : 1.0;
    const double toWrite = static_cast<double>(ownBytes_) * ratio +
                           static_cast<double>(claimedCopy_.load()) +
                           static_cast<double>(HeaderBytes * count_) -
                           static_cast<double>(wrote_.load());
    const double toCopy = static_cast<double>(sharedBytes_ - claimedCopy_.load()) -
                          static_cast<double>(copied_.load());
    double seconds = 0;
    if (toWrite > 0)
        seconds += writeRate > 0 ? toWrite / writeRate : std::numeric_limits<double>::infinity();
    if (toCopy > 0)
        seconds += toCopy * copyCost;
    return seconds;
}

void SharePlan::CompressorRates(double rates[2]) const {
    for (int kind = 0; kind < 2; ++kind) {
        const std::int64_t busy = compressNanos_[kind].load();
        rates[kind] = busy > 0 ? static_cast<double>(compressedBytes_[kind].load()) * 1e9 /
                                     static_cast<double>(busy)
                               : 0;
    }
    // Storing chunks costs no more than deflating them: the rate of deflating stands in for it
    // until a chunk has been stored.
    if (rates[1] <= 0)
        rates[1] = rates[0];
}

double SharePlan::Backlog(double rates[2]) const {
    CompressorRates(rates);
    // A file expected to deflate may give stored chunks, and the other way round: what one kind
    // has been compressed beyond what was taken on of it is taken off the other.
    double ahead[2];
    for (int kind = 0; kind < 2; ++kind)
        ahead[kind] = static_cast<double>(claimed_[kind].load()) -
                      static_cast<double>(compressedBytes_[kind].load());
    for (int kind = 0; kind < 2; ++kind)
        if (ahead[kind] < 0) {
            ahead[1 - kind] += ahead[kind];
            ahead[kind] = 0;
        }
    double seconds = 0;
    for (int kind = 0; kind < 2; ++kind)
        if (ahead[kind] > 0 && rates[kind] > 0)
            seconds += ahead[kind] / rates[kind];
    return seconds;
}

SharePlan::Answer SharePlan::Ask(std::size_t item, Clock::time_point now) const {
    if (Of(item) == Copying)
        return Leave;
    if (copyNext_.load() <= item)
        return Wait; // the copying has come to it: it claims it, or has just done so
    double writeRate = 0, copyCost = 0;
    if (!DestinationRates(now, writeRate, copyCost))
        return Wait; // the writer's work measures it
    const double destination = DestinationSeconds(writeRate, copyCost);
    double rates[2];
    const double backlog = Backlog(rates);
    const int kind = stored_[item];
    const double itemRate = rates[kind];
    if (itemRate <= 0) {
        const bool trying = claimed_[kind].load() > compressedBytes_[kind].load();
        return !trying && destination > backlog + TrialSeconds ? Take : Wait;
    }
    const double seconds = static_cast<double>(source_[item]) / itemRate;
    if (backlog + seconds < destination)
        return Take;
    // Alone it would outlast what the destination has left: the copying gives it, and the
    // compressor goes on to the files after it, which may still fit.
    if (seconds >= destination)
        return Leave;
    return Wait;
}

SharePlan::Move SharePlan::WriterMove(std::size_t item, Clock::time_point now,
                                      double secondsToStall) const {
    double writeRate = 0, copyCost = 0;
    bool copiesMeasured = false;
    if (!DestinationRates(now, writeRate, copyCost, &copiesMeasured))
        return LookAgain; // the compressor's own files will measure it, or a copy will
    const double destination = DestinationSeconds(writeRate, copyCost);
    double rates[2];
    double compressor = Backlog(rates);
    if (rates[stored_[item]] <= 0)
        // Until a chunk is compressed, the compressor tries a file only where the destination
        // has a while left; else the copying gives it.
        return destination > compressor + TrialSeconds ? LookAgain : CopyIt;
    // Were the compressor to take every file nobody has claimed yet, would it still be done
    // before the destination? Then it is the cheaper side for this one.
    for (int kind = 0; kind < 2; ++kind)
        if (rates[kind] > 0)
            compressor += static_cast<double>(unclaimed_[kind].load()) / rates[kind];
    if (compressor < destination)
        return AwaitCompressor;
    // The copying gives it: now, while copies are not measured (this one measures them), or
    // when the copy does not hold the compressor up, or when the compressor, held up the whole
    // copy, would still end before the destination.
    const double copy = static_cast<double>(copy_[item]) * copyCost;
    if (!copiesMeasured || copy <= secondsToStall)
        return CopyIt;
    return Backlog(rates) + copy <= destination ? CopyIt : AwaitCompressor;
}

double SharePlan::WorkerSeconds(std::size_t item, std::uint64_t bytes) const {
    const int kind = Shared(item) && stored_[item] ? 1 : 0;
    const double done = static_cast<double>(compressedBytes_[kind].load());
    const double busy = static_cast<double>(workerNanos_[kind].load());
    if (done <= 0 || busy <= 0)
        return std::numeric_limits<double>::infinity();
    return static_cast<double>(bytes) * busy / done / 1e9;
}

void SharePlan::WriterWaits(Clock::time_point now) {
    const std::int64_t since = workingSince_.exchange(0);
    if (since != 0)
        workedNanos_[working_.load()] += Nanos(now) - since;
}

void SharePlan::WriterWorks(Clock::time_point now, Work work) {
    WriterWaits(now);
    working_ = work;
    workingSince_ = std::max<std::int64_t>(1, Nanos(now));
}

void SharePlan::Compressed(std::uint64_t bytes, std::uint64_t out, Clock::duration busy,
                           int workers, bool stored) {
    const std::int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(busy).count();
    compressedBytes_[stored] += bytes;
    outBytes_[stored] += out;
    workerNanos_[stored] += nanos;
    compressNanos_[stored] += nanos / (workers > 0 ? workers : 1);
}

} // namespace archiver
