// Reading and compression: one thread reads each file in order, workers deflate its chunks.
#pragma once

#include "core/FileSystem.h"
#include "core/Progress.h"
#include "core/Sync.h"
#include "core/zip/Chunk.h"
#include "core/zip/ChunkDeflater.h"
#include "core/zip/Packing.h"
#include "core/zip/SharePlan.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace archiver {

constexpr uint32_t ChunkSize = 1u << 20;

// Memory is about two chunk buffers per job slot, and there are 2 x threads + 2 slots: this cap
// keeps the peak under 64 MB on any number of cores, with room left for the list of names
// (measured under Wine: 36 MB with 2 threads, 59 MB with 6).
constexpr int MaxThreads = 4;

// One chunk of one file, or the end of a file that could not be read.
struct Job : Chunk {
    enum State { Free, Queued, Done };
    enum Outcome {
        Data,         // `length` bytes read (possibly 0 at the end of the file), compressed
        Unreadable,   // the file could not be opened or read: `error`
        WorkerFailed, // out of memory (`outOfMemory`) or a deflate error
    };
    State state = Free;
    Outcome outcome = Data;
    size_t item = 0;
    uint64_t offset = 0;
    SystemError error = 0;
    bool opening = false; // the error came from opening the file
    bool outOfMemory = false;
    bool storedChunk = false; // deflate kept the chunk's bytes as they were
    std::vector<uint8_t> input; // the chunk as read
};

// Small files are opened and read ahead of the reader by threads of their own: each open is a
// round trip to the system (under Wine, to the wineserver), and one reader opening thousands of
// small files one after another kept the workers waiting. What they hold is bounded in bytes:
// PrefetchSlots files of at most SmallFile bytes each.
constexpr uint64_t SmallFile = 64 * 1024;
constexpr size_t PrefetchSlots = 32;
constexpr int Prefetchers = 2;

// A small file opened, and read whole, ahead of its turn.
struct Prefetched {
    enum State { Empty, Claimed, Ready };
    State state = Empty;
    size_t item = 0;
    // Still open only when the file was not read here (larger when opened).
    std::unique_ptr<SourceFile> file;
    SystemError openError = 0;
    bool read = false; // `data` holds the whole file as of its size when opened
    SystemError readError = 0;
    bool changed = false; // size or time changed while it was read
    bool lost = false;    // the writer claimed the item first: nothing was opened
    FileInfo opened;
    std::vector<uint8_t> data;
};

class Compressor {
public:
    // Starts the reader and settings.threads workers (capped at MaxThreads); throws a Failure (exit
    // 6) if a thread cannot be made, with none left running. With a `plan`, the items it shares
    // with the writer are read only when its rule lets the compressor claim them (see SharePlan);
    // an item left to the writer yields no job.
    Compressor(const std::vector<Source>& sources, const std::vector<Item>& items,
               FileSystem& files, const ZipSettings& settings, Progress& progress,
               SharePlan* plan = nullptr);
    ~Compressor();
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    // The next job in file order, once done, or nullptr once `cancel` is set; release() it before
    // taking the next. Every file item yields its jobs, the last one with `last` set.
    Job* Take(const std::atomic<bool>& cancel);
    // The next job if it is done already, else nullptr, without waiting; or waiting at most `ms`.
    Job* TryTake();
    Job* TakeWithin(std::uint32_t ms);
    // Whether the next job can only come after the writer copies: its file is not read yet, and
    // the reader has ended (what is left was all left to the writer), or it waits, or the thread
    // that reads the file ahead waits, for the plan to let it claim a file.
    bool OnlyAfterACopy();
    void Release(Job& job);
    // The writer has claimed an item, or its copying moved on: a reader waiting on the plan asks
    // again.
    void Wake();

    static int ThreadsFor(int requested);

private:
    void ReadAll();
    bool ReadFile(size_t item, Prefetched* pre);
    bool Won(size_t item);
    void Prefetch();
    Job* FreeSlot();
    void FinishJob(Job& job, bool compress);
    void Work();
    void Compress(Job& job, ChunkDeflater& deflater);
    void Stop();

    const std::vector<Source>& sources_;
    const std::vector<Item>& items_;
    FileSystem& files_;
    const ZipSettings& settings_;
    Progress& progress_;
    SharePlan* plan_;
    int threads_ = 1;
    std::vector<Job> jobs_;
    std::vector<std::thread> workers_;
    std::thread reader_;
    std::vector<std::thread> prefetchers_;
    std::vector<size_t> small_; // the items prefetched, in order
    std::vector<Prefetched> prefetched_;
    size_t nextPrefetch_ = 0; // the next of small_ to claim; under mutex_
    Condition prefetchFree_, prefetchReady_;
    Lock mutex_;
    Condition queued_, done_, freed_, planned_;
    std::deque<Job*> queue_;
    std::uint64_t wakes_ = 0; // under mutex_
    std::atomic<int> asking_{0};          // threads waiting in Won
    std::atomic<bool> readerWaits_{false}; // the reader, in Won or for a file read ahead
    std::atomic<bool> readerEnded_{false};
    bool stop_ = false;
    uint64_t nextJob_ = 0; // written by the reader only
    uint64_t taken_ = 0;   // written by the taker only
};

} // namespace archiver
