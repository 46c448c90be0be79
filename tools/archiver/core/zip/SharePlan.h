// Which side gives each file an earlier archive holds unchanged: the writer, copying its entry from
// that archive, or the compressor, reading and compressing the file again. Copying costs a read of
// the entry through the destination as well as its write, compressing costs the compressor's time;
// which is dearer depends on the destination's speed and the machine's, neither known before the
// run, so the plan measures both as the run goes.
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
// The writer writes one entry at a time, and the compressor runs only a few chunks ahead of it,
// so a run costs about the sum of its entries' times, each entry's time its own: a copy takes its
// read and its write through the destination; a file compressed again takes the longer of its
// compression and its entry's write. The compressor takes a shared file where that is the
// shorter, the writer copies it where the copy is: on a slow destination the compressor gives
// nearly everything, on a fast one the copying does, and between the two the compressor gives
// the files that deflate gains least on (a photo costs little more to compress than to read, but
// writes as many bytes as its copy reads), the copying those it gains most on (text).
class SharePlan {
public:
    using Clock = std::chrono::steady_clock;
    // A moment as the plan keeps it: nanoseconds of the clock.
    static std::int64_t Nanos(Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    }

    // `sourceBytes` of each of the compressor's items; `copyBytes` of each shared one (its
    // compressed size in the earlier archive), from `first` on, and whether the earlier archive
    // stored it or deflated it to no gain: compressing such a file again gives stored chunks,
    // which cost little more than reading it. The writer is taken to be at work from `start`.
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
    // it to the copying; or wait and ask again (the measures are not there yet, or the copying
    // has just come to it).
    enum Answer { Take, Leave, Wait };
    Answer Ask(std::size_t item, Clock::time_point now) const;

    // The writer's move when no compressed data is ready and the shared `item` is the next it
    // would copy: copy it; wait for the compressor, which gives it at less cost; or look again in
    // a moment, while the measures are not there yet.
    enum Move { CopyIt, AwaitCompressor, LookAgain };
    Move WriterMove(std::size_t item, Clock::time_point now) const;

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
    // Told by the compressor's workers: `bytes` of source compressed in `busy` of one worker's
    // time, into a stored chunk or a deflated one.
    void Compressed(std::uint64_t bytes, Clock::duration busy, int workers, bool stored);
    // Told by the compressor's reader: `bytes` of a file read in `took` (a source on a cold disk
    // costs its reads as much as a copy costs its own).
    void SourceRead(std::uint64_t bytes, Clock::duration took);

private:
    // The writer's time at `work` so far, the stretch under way included.
    std::int64_t WorkedNanos(Work work, Clock::time_point now) const;
    // The destination's rates so far: bytes written a second, and seconds a byte copied (its
    // read and its write); false while too little is measured. A stretch of work that has moved
    // nothing for that long counts as endless.
    bool DestinationRates(Clock::time_point now, double& writeRate, double& copyCost) const;
    // The compressor's rates so far, in source bytes a second, deflated [0] and stored [1] (0:
    // not measured).
    void CompressorRates(double rates[2]) const;
    // The shared `item`'s time copied; its entry's write alone; and its time compressed again,
    // the longest of its read from the source, its compression and that write, once the
    // compressor is measured for its kind. False while the destination is not measured.
    struct Cost {
        double copy, write, compress;
        bool compressorMeasured;
    };
    bool Costs(std::size_t item, Clock::time_point now, Cost& cost) const;

    std::size_t first_, count_;
    std::unique_ptr<std::atomic<std::uint8_t>[]> side_;
    std::vector<std::uint64_t> source_; // each item's source bytes
    std::vector<std::uint64_t> copy_;   // each shared item's compressed bytes
    std::vector<bool> stored_;          // each item's, by the earlier archive
    // Source bytes the compressor has taken on, by the kind of chunk they are expected to give.
    std::atomic<std::uint64_t> claimed_[2];
    std::atomic<std::size_t> copyNext_;
    // The writer: bytes written of compressed entries and copied, time spent at each before the
    // stretch under way, when that stretch began (0: it waits for the compressor) and at what.
    std::atomic<std::uint64_t> wrote_{0}, copied_{0};
    std::atomic<std::int64_t> workedNanos_[2], workingSince_;
    std::atomic<std::uint8_t> working_{Writes};
    // The compressing: source bytes compressed into deflated [0] and stored [1] chunks, and the
    // time per worker it took them (summed over workers, divided by their number).
    std::atomic<std::uint64_t> compressedBytes_[2];
    std::atomic<std::int64_t> compressNanos_[2];
    // The reader: bytes read of the files it reads in chunks, and the time it took.
    std::atomic<std::uint64_t> sourceBytes_{0};
    std::atomic<std::int64_t> sourceNanos_{0};
};

} // namespace archiver
