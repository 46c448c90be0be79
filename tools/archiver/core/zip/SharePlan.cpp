// The share of the unchanged files between copying and compressing, by the rates measured so far.
#include "core/zip/SharePlan.h"

#include <limits>

namespace archiver {

namespace {

// Without a measure of the compressor, it takes a file as a trial only where the copying still has
// this long to go before it.
constexpr double TrialSeconds = 1.0;

} // namespace

SharePlan::SharePlan(std::size_t first, const std::vector<std::uint64_t>& sourceBytes,
                     const std::vector<std::uint64_t>& copyBytes,
                     const std::vector<bool>& storedBefore)
    : first_(first), count_(sourceBytes.size()), side_(new std::atomic<std::uint8_t>[count_]()),
      source_(sourceBytes), copyTo_(count_ + 1 - first, 0), stored_(count_, false),
      copyNext_(count_) {
    std::uint64_t own = 0;
    for (std::size_t i = 0; i < first_; ++i)
        own += source_[i];
    claimed_[0] = own;
    claimed_[1] = 0;
    for (int kind = 0; kind < 2; ++kind) {
        compressedBytes_[kind] = 0;
        compressNanos_[kind] = 0;
        workerNanos_[kind] = 0;
    }
    for (std::size_t i = first_; i < count_; ++i) {
        copyTo_[i - first_ + 1] = copyTo_[i - first_] + copyBytes[i - first_];
        stored_[i] = storedBefore[i - first_];
    }
}

bool SharePlan::Claim(std::size_t item, Side side) {
    if (item < first_)
        return side == Compressing;
    std::uint8_t expected = Nobody;
    if (side_[item].compare_exchange_strong(expected, side)) {
        if (side == Compressing)
            claimed_[stored_[item]] += source_[item];
        return true;
    }
    return expected == side;
}

SharePlan::Side SharePlan::Of(std::size_t item) const {
    return item < first_ ? Compressing : static_cast<Side>(side_[item].load());
}

SharePlan::Answer SharePlan::Ask(std::size_t item, Clock::time_point now) const {
    if (Of(item) == Copying)
        return Leave;
    if (!copyStarted_)
        return Wait; // the writer copies as soon as it has nothing compressed to write
    std::size_t next = copyNext_.load();
    if (next <= item)
        return Wait; // the copying has come to it: it claims it, or has just done so
    // How long the copying takes to come to this item: what lies between, at its rate so far,
    // the copy under way counted as it stands (so a copy that stalls slows the rate). Before a
    // byte is copied, a copy that has taken longer than the trial counts as endless.
    std::int64_t start = currentStart_.load();
    double nanos = static_cast<double>(copyNanos_.load()) +
                   (start != 0 ? static_cast<double>(Nanos(now) - start) : 0.0);
    double bytes = static_cast<double>(copiedBytes_.load() + currentBytes_.load());
    if (bytes <= 0)
        return nanos > TrialSeconds * 1e9 ? Take : Wait;
    // What lies between: the copy under way, then the items below it and above this one.
    double between =
        static_cast<double>(copyTo_[next - first_] - copyTo_[item + 1 - first_]) +
        (start != 0 ? static_cast<double>(currentSize_.load() - currentBytes_.load()) : 0.0);
    double copySeconds = between * nanos / bytes / 1e9;
    // How long the compressor takes to finish it: what it has taken on and not compressed yet,
    // then this item, each kind of chunk at its own rate so far. Without a rate for this item's
    // kind, it takes the item as a trial where the copying has more than a second to go.
    double seconds = 0;
    for (int kind = 0; kind < 2; ++kind) {
        const double done = static_cast<double>(compressedBytes_[kind].load());
        const double busy = static_cast<double>(compressNanos_[kind].load());
        double ahead = static_cast<double>(claimed_[kind].load()) - done;
        if (kind == stored_[item])
            ahead += static_cast<double>(source_[item]);
        if (ahead <= 0)
            continue;
        if (done <= 0 || busy <= 0) {
            if (kind == stored_[item])
                return copySeconds > TrialSeconds ? Take : Wait;
            continue; // what it has of the other kind, unmeasured, counts as nothing
        }
        seconds += ahead * busy / done / 1e9;
    }
    return copySeconds > seconds ? Take : Wait;
}

double SharePlan::CopySeconds(std::size_t item) const {
    const double bytes = static_cast<double>(copiedBytes_.load());
    if (!Shared(item) || bytes <= 0)
        return 0;
    const std::uint64_t size = copyTo_[item + 1 - first_] - copyTo_[item - first_];
    return static_cast<double>(size) * static_cast<double>(copyNanos_.load()) / bytes / 1e9;
}

double SharePlan::WorkerSeconds(std::size_t item, std::uint64_t bytes) const {
    const int kind = Shared(item) && stored_[item] ? 1 : 0;
    const double done = static_cast<double>(compressedBytes_[kind].load());
    const double busy = static_cast<double>(workerNanos_[kind].load());
    if (done <= 0 || busy <= 0)
        return std::numeric_limits<double>::infinity();
    return static_cast<double>(bytes) * busy / done / 1e9;
}

void SharePlan::CopyStarted(std::uint64_t size, Clock::time_point now) {
    currentSize_ = size;
    currentBytes_ = 0;
    currentStart_ = Nanos(now);
    copyStarted_ = true;
}

void SharePlan::CopyMoved(std::uint64_t bytes) {
    currentBytes_ = bytes;
}

void SharePlan::CopyEnded(std::uint64_t bytes, Clock::time_point now) {
    std::int64_t start = currentStart_.exchange(0);
    copyNanos_ += Nanos(now) - start;
    copiedBytes_ += bytes;
    currentBytes_ = 0;
}

void SharePlan::Compressed(std::uint64_t bytes, Clock::duration busy, int workers, bool stored) {
    compressedBytes_[stored] += bytes;
    workerNanos_[stored] += std::chrono::duration_cast<std::chrono::nanoseconds>(busy).count();
    compressNanos_[stored] += std::chrono::duration_cast<std::chrono::nanoseconds>(busy).count() /
                              (workers > 0 ? workers : 1);
}

} // namespace archiver
