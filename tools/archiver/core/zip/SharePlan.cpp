// The share of the unchanged files between copying and compressing, by the rates measured so far.
#include "core/zip/SharePlan.h"

#include <algorithm>
#include <limits>

namespace archiver {

namespace {

// The destination's rates count once the writer has been at that work this long, or has moved
// this much by it (a fast disk moves it in a few milliseconds, too few to time well).
constexpr std::int64_t MeasureNanos = 100'000'000;
constexpr std::uint64_t MeasureBytes = 8u << 20;
constexpr double Endless = std::numeric_limits<double>::infinity();

// `bytes` at `perByte` seconds each; at an endless cost even none take for ever (the copy of an
// empty entry waits behind the copy that stalls).
double Seconds(std::uint64_t bytes, double perByte) {
    return perByte == Endless ? Endless : static_cast<double>(bytes) * perByte;
}

} // namespace

SharePlan::SharePlan(std::size_t first, const std::vector<std::uint64_t>& sourceBytes,
                     const std::vector<std::uint64_t>& copyBytes,
                     const std::vector<bool>& storedBefore, Clock::time_point start)
    : first_(first), count_(sourceBytes.size()), side_(new std::atomic<std::uint8_t>[count_]()),
      source_(sourceBytes), copy_(count_, 0), stored_(count_, false), copyNext_(count_),
      workingSince_(std::max<std::int64_t>(1, Nanos(start))) {
    std::uint64_t own = 0;
    for (std::size_t i = 0; i < first_; ++i)
        own += source_[i];
    claimed_[0] = own;
    claimed_[1] = 0;
    workedNanos_[Writes] = 0;
    workedNanos_[Copies] = 0;
    for (int kind = 0; kind < 2; ++kind) {
        compressedBytes_[kind] = 0;
        compressNanos_[kind] = 0;
    }
    for (std::size_t i = first_; i < count_; ++i) {
        copy_[i] = copyBytes[i - first_];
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

std::int64_t SharePlan::WorkedNanos(Work work, Clock::time_point now) const {
    const std::int64_t since = workingSince_.load();
    return workedNanos_[work].load() +
           (since != 0 && working_.load() == work ? Nanos(now) - since : 0);
}

bool SharePlan::DestinationRates(Clock::time_point now, double& writeRate,
                                 double& copyCost) const {
    const std::int64_t writing = WorkedNanos(Writes, now), copying = WorkedNanos(Copies, now);
    const std::uint64_t wrote = wrote_.load(), copied = copied_.load();
    const bool writes = writing >= MeasureNanos || wrote >= MeasureBytes;
    const bool copies = copying >= MeasureNanos || copied >= MeasureBytes;
    if (writes)
        writeRate = writing > 0 ? static_cast<double>(wrote) * 1e9 / static_cast<double>(writing)
                                : Endless;
    if (copies)
        copyCost = copied > 0 ? static_cast<double>(copying) / 1e9 / static_cast<double>(copied)
                              : Endless;
    // What is not measured yet is taken to go as the other does: a copy reads each byte and
    // writes it.
    if (writes && !copies)
        copyCost = writeRate > 0 ? 2 / writeRate : Endless;
    if (copies && !writes)
        writeRate = copyCost > 0 ? 2 / copyCost : Endless;
    return writes || copies;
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

bool SharePlan::Costs(std::size_t item, Clock::time_point now, Cost& cost) const {
    double writeRate = 0, copyCost = 0;
    if (!DestinationRates(now, writeRate, copyCost))
        return false;
    cost.copy = Seconds(copy_[item], copyCost);
    cost.write = Seconds(copy_[item], writeRate > 0 ? 1 / writeRate : Endless);
    double rates[2];
    CompressorRates(rates);
    const double rate = rates[stored_[item]];
    cost.compressorMeasured = rate > 0;
    // Reading the file, at the reader's rate so far once it has read 8 MiB.
    const std::uint64_t read = sourceBytes_.load();
    const double reading =
        read >= MeasureBytes
            ? static_cast<double>(source_[item]) * static_cast<double>(sourceNanos_.load()) / 1e9 /
                  static_cast<double>(read)
            : 0;
    cost.compress =
        cost.compressorMeasured
            ? std::max({static_cast<double>(source_[item]) / rate, reading, cost.write})
            : Endless;
    return true;
}

SharePlan::Answer SharePlan::Ask(std::size_t item, Clock::time_point now) const {
    if (Of(item) == Copying)
        return Leave;
    if (copyNext_.load() <= item)
        return Wait; // the copying has come to it: it claims it, or has just done so
    Cost cost;
    if (!Costs(item, now, cost))
        return Wait; // the writer's work measures it
    if (cost.copy == Endless)
        return Take; // the destination has moved nothing for a while: a copy would wait too
    if (!cost.compressorMeasured) {
        // Not measured for this kind of chunk: one file of the kind as a trial, where writing
        // its entry alone takes less than copying it.
        const int kind = stored_[item];
        const bool trying = claimed_[kind].load() > compressedBytes_[kind].load();
        return cost.write >= cost.copy ? Leave : trying ? Wait : Take;
    }
    return cost.compress < cost.copy ? Take : Leave;
}

SharePlan::Move SharePlan::WriterMove(std::size_t item, Clock::time_point now) const {
    Cost cost;
    if (!Costs(item, now, cost))
        return LookAgain; // the compressor's own files will measure it, or a copy will
    if (!cost.compressorMeasured) // the compressor may yet take it
        return cost.write < cost.copy ? LookAgain : CopyIt;
    return cost.compress < cost.copy ? AwaitCompressor : CopyIt;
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

void SharePlan::SourceRead(std::uint64_t bytes, Clock::duration took) {
    sourceBytes_ += bytes;
    sourceNanos_ += std::chrono::duration_cast<std::chrono::nanoseconds>(took).count();
}

void SharePlan::Compressed(std::uint64_t bytes, Clock::duration busy, int workers, bool stored) {
    compressedBytes_[stored] += bytes;
    compressNanos_[stored] +=
        std::chrono::duration_cast<std::chrono::nanoseconds>(busy).count() /
        (workers > 0 ? workers : 1);
}

} // namespace archiver
