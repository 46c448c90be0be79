// Which side gives each file an earlier archive holds unchanged: the writer, copying its entry from
// that archive, or the compressor, reading and compressing the file again. Copying costs a read of
// the entry through the destination, compressing costs the compressor's time; which is dearer
// depends on the destination's speed and the machine's, neither known before the run, so the plan
// measures both as the run goes.
#pragma once

#include "core/zip/Taken.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace archiver {

// The compressor's items are the files it alone can give, then the shared ones (from `first`
// on), the least compressible first; the writer copies the shared ones from the other end. Each
// shared item goes to whichever side claims it first, and the compressor claims one only when it
// would finish it before the copying reached it.
class SharePlan {
public:
    using Clock = std::chrono::steady_clock;
    // A moment as the plan keeps it: nanoseconds of the clock.
    static std::int64_t Nanos(Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    }

    // `sourceBytes` of each of the compressor's items; `copyBytes` of each shared one (its
    // compressed size in the earlier archive), from `first` on, and whether the earlier archive
    // stored it (deflate found nothing to gain): compressing such a file again costs little more
    // than reading it, since deflate's trial stores its chunks as they are.
    SharePlan(std::size_t first, const std::vector<std::uint64_t>& sourceBytes,
              const std::vector<std::uint64_t>& copyBytes, const std::vector<bool>& storedBefore);
    SharePlan(const SharePlan&) = delete;
    SharePlan& operator=(const SharePlan&) = delete;

    enum Side : std::uint8_t { Nobody, Compressing, Copying };
    bool Shared(std::size_t item) const { return item >= first_ && item < count_; }
    // Whether `item` is now `side`'s; false when the other side has it.
    bool Claim(std::size_t item, Side side);
    Side Of(std::size_t item) const;

    // The compressor's answer for the shared `item`, the next it would read: claim it now, leave
    // it, or wait and ask again (the measures are not there yet, or say the copying will come to
    // it first but it may still slow down).
    enum Answer { Take, Leave, Wait };
    Answer Ask(std::size_t item, Clock::time_point now) const;

    // What the writer weighs before a copy, when no compressed data is ready: how long copying
    // the shared `item` takes at the rate so far (0 before any copy: the first one measures), and
    // how long one worker takes for `bytes` of `item` (infinite while unmeasured).
    double CopySeconds(std::size_t item) const;
    double WorkerSeconds(std::size_t item, std::uint64_t bytes) const;

    // Told by the writer: a copy of `size` compressed bytes begins, moves on, ends (`bytes` of
    // them copied so far); the item it copies is `next`, and the copying goes on below it.
    void CopyStarted(std::uint64_t size, Clock::time_point now);
    void CopyMoved(std::uint64_t bytes);
    void CopyEnded(std::uint64_t bytes, Clock::time_point now);
    void CopyingFrom(std::size_t next) { copyNext_.store(next); }
    // Told by the compressor's workers: `bytes` of source compressed in `busy` of one worker's
    // time, into a stored chunk or a deflated one.
    void Compressed(std::uint64_t bytes, Clock::duration busy, int workers, bool stored);

private:
    std::size_t first_, count_;
    std::unique_ptr<std::atomic<std::uint8_t>[]> side_;
    std::vector<std::uint64_t> source_; // each item's source bytes
    std::vector<std::uint64_t> copyTo_; // compressed bytes of the shared items before each one
    std::vector<bool> stored_;          // each item's, by the earlier archive
    // Source bytes the compressor has taken on, by the kind of chunk they are expected to give.
    std::atomic<std::uint64_t> claimed_[2];
    std::atomic<std::size_t> copyNext_;
    // The copying: bytes copied and time spent in copies, ended ones and the one under way.
    std::atomic<std::uint64_t> copiedBytes_{0}, currentBytes_{0}, currentSize_{0};
    std::atomic<std::int64_t> copyNanos_{0}, currentStart_{0}; // 0: no copy under way
    std::atomic<bool> copyStarted_{false};
    // The compressing: source bytes compressed into deflated [0] and stored [1] chunks, and the
    // time per worker it took them (summed over workers, divided by their number).
    std::atomic<std::uint64_t> compressedBytes_[2];
    std::atomic<std::int64_t> compressNanos_[2];
    std::atomic<std::int64_t> workerNanos_[2]; // the same, not divided
};

} // namespace archiver
