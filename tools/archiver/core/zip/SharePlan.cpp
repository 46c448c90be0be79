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

double SharePlan::DestinationRate(Clock::time_point now) const {
    const std::int64_t since = workingSince_.load();
    const std::int64_t worked = workedNanos_.load() + (since != 0 ? Nanos(now) - since : 0);
    const std::uint64_t moved = moved_.load();
    if (worked < MeasureNanos && moved < MeasureBytes)
        return -1;
    if (worked <= 0)
        return std::numeric_limits<double>::infinity();
    return static_cast<double>(moved) * 1e9 / static_cast<double>(worked);
}

double SharePlan::DestinationSeconds(double rate) const {
    // The compressor's own files are expected to shrink as what it compressed so far did.
    const std::uint64_t in = compressedBytes_[0].load() + compressedBytes_[1].load();
    const double ratio = in > 0 ? Ratio(outBytes_[0].load() + outBytes_[1].load(), in) : 1.0;
    const double total = static_cast<double>(ownBytes_) * ratio +
                         static_cast<double>(sharedBytes_) +                     // written
                         static_cast<double>(sharedBytes_ - claimedCopy_.load()) + // read
                         static_cast<double>(HeaderBytes * count_);
    if (rate <= 0)
        return std::numeric_limits<double>::infinity(); // at work, and not a byte moved
    return std::max(0.0, total - static_cast<double>(moved_.load())) / rate;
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
    double seconds = 0;
    for (int kind = 0; kind < 2; ++kind) {
        const double ahead = static_cast<double>(claimed_[kind].load()) -
                             static_cast<double>(compressedBytes_[kind].load());
        if (ahead > 0 && rates[kind] > 0)
            seconds += ahead / rates[kind];
    }
    return seconds;
}

SharePlan::Answer SharePlan::Ask(std::size_t item, Clock::time_point now) const {
    if (Of(item) == Copying)
        return Leave;
    if (copyNext_.load() <= item)
        return Wait; // the copying has come to it: it claims it, or has just done so
    const double rate = DestinationRate(now);
    if (rate < 0)
        return Wait; // the writer's work measures it
    const double destination = DestinationSeconds(rate);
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

double SharePlan::CopySeconds(std::size_t item, Clock::time_point now) const {
    const double rate = DestinationRate(now);
    if (!Shared(item) || rate < 0)
        return 0;
    if (rate == 0)
        return std::numeric_limits<double>::infinity();
    return 2.0 * static_cast<double>(copy_[item]) / rate;
}

SharePlan::Move SharePlan::WriterMove(std::size_t item, Clock::time_point now,
                                      double secondsToNext) const {
    const double rate = DestinationRate(now);
    if (rate < 0)
        return LookAgain; // the compressor's own files will measure it, or a copy will
    const double destination = DestinationSeconds(rate);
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
    // A copy fills the wait, but not one that would outlast it while a worker finishes the next
    // file: on a slow destination a copy's read delays what is ready.
    return CopySeconds(item, now) <= secondsToNext ? CopyIt : AwaitCompressor;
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
        workedNanos_ += Nanos(now) - since;
}

void SharePlan::WriterWorks(Clock::time_point now) {
    std::int64_t idle = 0;
    workingSince_.compare_exchange_strong(idle, std::max<std::int64_t>(1, Nanos(now)));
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
