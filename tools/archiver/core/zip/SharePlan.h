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
// shared item goes to whichever side claims it first.
//
// The run ends when both the destination and the compressor are done. The destination has to
// take the whole new archive, whoever makes each entry, and the read of every entry copied; the
// compressor has the files it alone can give and every shared one it takes. So the compressor
// takes the next shared file while its work, that file included, would end before the
// destination's: each file it takes then shortens the destination's part by a read and lengthens
// nothing that ends later. Both parts are timed as the run goes: the destination by the bytes the
// writer moved through it (written and read) in the time it spent at work, the compressor by the
// source bytes it compressed in its workers' busy time.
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
    // than reading it, since deflate's trial stores its chunks as they are. The writer is taken
    // to be at work from `start`.
    SharePlan(std::size_t first, const std::vector<std::uint64_t>& sourceBytes,
              const std::vector<std::uint64_t>& copyBytes, const std::vector<bool>& storedBefore,
              Clock::time_point start);
    SharePlan(const SharePlan&) = delete;
    SharePlan& operator=(const SharePlan&) = delete;

    enum Side : std::uint8_t { Nobody, Compressing, Copying };
    bool Shared(std::size_t item) const { return item >= first_ && item < count_; }
    // Whether `item` is now `side`'s; false when the other side has it.
    bool Claim(std::size_t item, Side side);
    Side Of(std::size_t item) const;

    // The compressor's answer for the shared `item`, the next it would read: claim it now; leave
    // it to the copying (the copying has it, or it alone would outlast what the destination has
    // left); or wait and ask again (the measures are not there yet, or the compressor must first
    // work off what it has taken on).
    enum Answer { Take, Leave, Wait };
    Answer Ask(std::size_t item, Clock::time_point now) const;

    // The writer's move when no compressed data is ready and the shared `item` is the next it
    // would copy: copy it; wait for the compressor, when the compressor would give it at less
    // cost to the run, or would be held up by the copy (it can go on `secondsToStall` without
    // the writer, see Compressor::SecondsToStall) and has no time to spare; or look again in a
    // moment, while the measures are not there yet.
    enum Move { CopyIt, AwaitCompressor, LookAgain };
    Move WriterMove(std::size_t item, Clock::time_point now, double secondsToStall) const;
    // How long one worker takes for `bytes` of `item` (infinite while unmeasured).
    double WorkerSeconds(std::size_t item, std::uint64_t bytes) const;

    // Told by the writer: from `now` it writes compressed data, or copies entries, or waits for
    // the compressor; `bytes` it has written of the compressed entries so far (their headers
    // included), or copied of the earlier archive's entries (the one under way included).
    enum Work : std::uint8_t { Writes, Copies };
    void WriterWorks(Clock::time_point now, Work work);
    void WriterWaits(Clock::time_point now);
    void Wrote(std::uint64_t bytes) { wrote_.store(bytes); }
    void Copied(std::uint64_t bytes) { copied_.store(bytes); }
    // Told by the writer: the item it copies is `next`, and the copying goes on below it.
    void CopyingFrom(std::size_t next) { copyNext_.store(next); }
    // Told by the compressor's workers: `bytes` of source compressed to `out` bytes in `busy` of
    // one worker's time, into a stored chunk or a deflated one.
    void Compressed(std::uint64_t bytes, std::uint64_t out, Clock::duration busy, int workers,
                    bool stored);

private:
    // The writer's time at `work` so far, the stretch under way included.
    std::int64_t WorkedNanos(Work work, Clock::time_point now) const;
    // The destination's rates so far: bytes written a second, and seconds a byte copied (its
    // read and its write); false while too little is measured. A stretch of work that has moved
    // nothing for that long counts as endless.
    bool DestinationRates(Clock::time_point now, double& writeRate, double& copyCost,
                          bool* copiesMeasured = nullptr) const;
    // The compressor's rates so far, in source bytes a second, deflated [0] and stored [1] (0:
    // not measured); and how long it takes for what it has taken on and not compressed yet.
    void CompressorRates(double rates[2]) const;
    double Backlog(double rates[2]) const;
    // How long the destination has left at those rates: the compressed entries still to write,
    // and the entries still to copy, those nobody has claimed yet among them.
    double DestinationSeconds(double writeRate, double copyCost) const;

    std::size_t first_, count_;
    std::unique_ptr<std::atomic<std::uint8_t>[]> side_;
    std::vector<std::uint64_t> source_; // each item's source bytes
    std::vector<std::uint64_t> copy_;   // each shared item's compressed bytes
    std::vector<bool> stored_;          // each item's, by the earlier archive
    std::uint64_t ownBytes_ = 0;        // source bytes of the items only the compressor gives
    std::uint64_t sharedBytes_ = 0;     // compressed bytes of the shared items
    // Source bytes the compressor has taken on, by the kind of chunk they are expected to give,
    // and the compressed bytes of the shared items among them (which no copy will read).
    std::atomic<std::uint64_t> claimed_[2];
    std::atomic<std::uint64_t> claimedCopy_{0};
    // Source bytes of the shared items nobody has claimed yet, by kind.
    std::atomic<std::uint64_t> unclaimed_[2];
    std::atomic<std::size_t> copyNext_;
    // The writer: bytes written of compressed entries and copied, time spent at each before the
    // stretch under way, when that stretch began (0: it waits for the compressor) and at what.
    std::atomic<std::uint64_t> wrote_{0}, copied_{0};
    std::atomic<std::int64_t> workedNanos_[2], workingSince_;
    std::atomic<std::uint8_t> working_{Writes};
    // The compressing: source bytes compressed into deflated [0] and stored [1] chunks, what they
    // came to, and the time per worker it took them (summed over workers, divided by their
    // number).
    std::atomic<std::uint64_t> compressedBytes_[2], outBytes_[2];
    std::atomic<std::int64_t> compressNanos_[2];
    std::atomic<std::int64_t> workerNanos_[2]; // the same, not divided
};

} // namespace archiver
