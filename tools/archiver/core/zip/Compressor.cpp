// The reader thread and the compression workers.
#include "core/zip/Compressor.h"

#include "core/Checkpoint.h"
#include "core/Outcome.h"
#include "core/zip/ZipRecords.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace archiver {

int Compressor::ThreadsFor(int requested) {
    int threads = requested > 0 ? requested : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(threads, 1, MaxThreads);
}

Compressor::Compressor(const std::vector<Source>& sources, const std::vector<Item>& items,
                       FileSystem& files, const ZipSettings& settings, Progress& progress,
                       SharePlan* plan)
    : sources_(sources), items_(items), files_(files), settings_(settings), progress_(progress),
      plan_(plan) {
    const int threads = threads_ = ThreadsFor(settings.threads);
    jobs_.resize(static_cast<size_t>(threads) * 2 + 2);
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].directory && items[i].info.size <= SmallFile)
            small_.push_back(i);
    prefetched_ = std::vector<Prefetched>(std::min(PrefetchSlots, small_.size()));
    try {
        for (int i = 0; i < threads; ++i) {
            if (i == 1 && FailsAt(Checkpoint::ThreadStart))
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            workers_.emplace_back([this] { Work(); });
        }
        for (int i = 0; i < Prefetchers && !small_.empty(); ++i)
            prefetchers_.emplace_back([this] { Prefetch(); });
        reader_ = std::thread([this] { ReadAll(); });
    } catch (const std::exception&) {
        // A std::thread still joinable when destroyed ends the process: stop the ones made.
        Stop();
        throw failed::ThreadNotStarted();
    }
}

Compressor::~Compressor() {
    Stop();
}

void Compressor::Stop() {
    {
        std::lock_guard<Lock> lock(mutex_);
        stop_ = true;
    }
    queued_.NotifyAll();
    freed_.NotifyAll();
    planned_.NotifyAll();
    prefetchFree_.NotifyAll();
    prefetchReady_.NotifyAll();
    if (reader_.joinable())
        reader_.join();
    for (auto& t : prefetchers_)
        if (t.joinable())
            t.join();
    for (auto& t : workers_)
        if (t.joinable())
            t.join();
}

Job* Compressor::Take(const std::atomic<bool>& cancel) {
    Job& job = jobs_[taken_ % jobs_.size()];
    std::lock_guard<Lock> lock(mutex_);
    // Cancel is set by the window's thread, which does not signal this condition.
    if (!done_.WaitUnless(
            mutex_, [&] { return job.state == Job::Done; }, [&] { return cancel.load(); }, 100))
        return nullptr;
    return &job;
}

Job* Compressor::TryTake() {
    Job& job = jobs_[taken_ % jobs_.size()];
    std::lock_guard<Lock> lock(mutex_);
    return job.state == Job::Done ? &job : nullptr;
}

Job* Compressor::TakeWithin(std::uint32_t ms) {
    Job& job = jobs_[taken_ % jobs_.size()];
    std::lock_guard<Lock> lock(mutex_);
    int looked = 0;
    done_.WaitUnless(
        mutex_, [&] { return job.state == Job::Done; }, [&] { return looked++ > 0; }, ms);
    return job.state == Job::Done ? &job : nullptr;
}

bool Compressor::OnlyAfterACopy() {
    Job& job = jobs_[taken_ % jobs_.size()];
    {
        std::lock_guard<Lock> lock(mutex_);
        if (job.state != Job::Free)
            return false;
    }
    return readerEnded_.load() || (readerWaits_.load() && asking_.load() > 0);
}

// Whether the compressor gives `item`: its own, or a shared one the plan lets it take before the
// writer's copying comes to it. Until the plan says, the reader waits here, asking again as the
// rates move.
bool Compressor::Won(size_t item) {
    if (!plan_ || !plan_->Shared(item))
        return true;
    if (FailsAt(Checkpoint::ClaimTaken))
        return false;
    for (;;) {
        switch (plan_->Ask(item, SharePlan::Clock::now())) {
        case SharePlan::Take:
            if (plan_->Claim(item, SharePlan::Compressing))
                return true;
            return false;
        case SharePlan::Leave:
            plan_->Claim(item, SharePlan::Copying); // settled: the copying gives it
            return false;
        case SharePlan::Wait:
            break;
        }
        std::lock_guard<Lock> lock(mutex_);
        if (stop_ || progress_.cancel)
            return false;
        // Woken by the writer, or after a moment, when the rates have moved.
        const std::uint64_t seen = wakes_;
        int asked = 0;
        ++asking_;
        planned_.WaitUnless(
            mutex_, [&] { return stop_ || wakes_ != seen; }, [&] { return asked++ > 0; }, 10);
        --asking_;
    }
}

void Compressor::Wake() {
    {
        std::lock_guard<Lock> lock(mutex_);
        ++wakes_;
    }
    planned_.NotifyAll();
}

void Compressor::Release(Job& job) {
    {
        std::lock_guard<Lock> lock(mutex_);
        job.state = Job::Free;
        ++taken_;
    }
    freed_.NotifyOne();
}

Job* Compressor::FreeSlot() {
    Job& job = jobs_[nextJob_ % jobs_.size()];
    std::lock_guard<Lock> lock(mutex_);
    freed_.Wait(mutex_, [&] { return stop_ || job.state == Job::Free; });
    if (stop_)
        return nullptr;
    return &job;
}

// Hands a filled slot on: to a worker, or, when there is nothing to compress, to the taker.
void Compressor::FinishJob(Job& job, bool compress) {
    {
        std::lock_guard<Lock> lock(mutex_);
        if (compress) {
            job.state = Job::Queued;
            queue_.push_back(&job);
        } else {
            job.state = Job::Done;
        }
    }
    ++nextJob_;
    if (compress)
        queued_.NotifyOne();
    else
        done_.NotifyAll();
}

void Compressor::ReadAll() {
    struct Ended {
        std::atomic<bool>& ended;
        ~Ended() { ended = true; }
    } ended{readerEnded_};
    size_t nextSmall = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].directory)
            continue;
        Prefetched* pre = nullptr;
        if (nextSmall < small_.size() && small_[nextSmall] == i) {
            pre = &prefetched_[nextSmall % prefetched_.size()];
            std::lock_guard<Lock> lock(mutex_);
            readerWaits_ = true;
            prefetchReady_.Wait(mutex_, [&] {
                return stop_ || (pre->state == Prefetched::Ready && pre->item == i);
            });
            readerWaits_ = false;
            if (stop_)
                return;
        }
        // A small file's claim was made by its prefetcher.
        bool won = true;
        if (!pre) {
            readerWaits_ = true;
            won = Won(i);
            readerWaits_ = false;
        }
        bool goOn = pre ? pre->lost || ReadFile(i, pre) : !won || ReadFile(i, nullptr);
        if (pre) {
            pre->file.reset();
            {
                std::lock_guard<Lock> lock(mutex_);
                pre->state = Prefetched::Empty;
            }
            prefetchFree_.NotifyAll();
            ++nextSmall;
        }
        if (!goOn)
            return;
    }
}

void Compressor::Prefetch() {
    for (;;) {
        Prefetched* pre;
        {
            std::lock_guard<Lock> lock(mutex_);
            prefetchFree_.Wait(mutex_, [&] {
                return stop_ || nextPrefetch_ == small_.size() ||
                       prefetched_[nextPrefetch_ % prefetched_.size()].state == Prefetched::Empty;
            });
            if (stop_ || nextPrefetch_ == small_.size())
                return;
            pre = &prefetched_[nextPrefetch_ % prefetched_.size()];
            pre->state = Prefetched::Claimed;
            pre->item = small_[nextPrefetch_++];
        }
        if (progress_.cancel)
            return; // the reader stops at the cancel too, and waits for nothing more
        pre->read = false;
        pre->readError = 0;
        pre->changed = false;
        // An item the writer copies instead is neither opened nor read.
        pre->lost = !Won(pre->item);
        try {
            pre->openError =
                pre->lost ? 0 : files_.Open(ItemPath(sources_, items_[pre->item]), pre->file);
            if (!pre->lost && pre->openError == 0) {
                pre->opened = pre->file->Info();
                if (pre->opened.size <= SmallFile) {
                    size_t got = 0;
                    try {
                        pre->data.resize(static_cast<size_t>(pre->opened.size));
                        // An empty file has nothing to read, and no buffer to read it into.
                        if (!pre->data.empty())
                            pre->readError =
                                pre->file->Read(pre->data.data(), pre->data.size(), got);
                        pre->data.resize(got);
                        pre->read = true;
                        if (pre->readError == 0)
                            pre->changed = got < pre->opened.size || pre->file->ChangedSinceOpen();
                        pre->file.reset();
                    } catch (const std::bad_alloc&) {
                        // The handle stays open: the reader reads it, and meets the same shortage.
                        pre->data.clear();
                    }
                }
            }
        } catch (const std::exception&) {
            // Out of memory for the path: the file counts as one that could not be opened,
            // rather than ending the process from this thread.
            pre->file.reset();
            pre->read = false;
            pre->openError = errors::NotEnoughMemory;
        }
        {
            std::lock_guard<Lock> lock(mutex_);
            pre->state = Prefetched::Ready;
        }
        prefetchReady_.NotifyAll();
    }
}

// Reads one file through one handle, from start to end, a chunk per job. Each chunk is deflated
// from the bytes read into it alone, the same bytes its CRC is taken of, so the archive agrees with
// itself whatever another program writes to the file meanwhile. The file is read up to its size
// when opened; what it gains later belongs to the next backup.
bool Compressor::ReadFile(size_t item, Prefetched* pre) {
    Job* job = FreeSlot();
    if (!job)
        return false;
    job->item = item;
    job->first = true;
    job->offset = 0;
    job->length = 0;
    job->changed = false;
    job->error = 0;
    job->opening = false;
    std::unique_ptr<SourceFile> own;
    SystemError error = pre ? pre->openError : files_.Open(ItemPath(sources_, items_[item]), own);
    SourceFile* file = pre ? pre->file.get() : own.get();
    if (error != 0) {
        job->outcome = Job::Unreadable;
        job->error = error;
        job->opening = true;
        job->last = true;
        FinishJob(*job, false);
        return true;
    }
    job->opened = pre ? pre->opened : file->Info();
    uint64_t size = job->opened.size, offset = 0;
    for (;;) {
        if (progress_.cancel)
            return false;
        uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(ChunkSize, size - offset));
        job->outcome = Job::Data;
        size_t got = 0;
        try {
            job->input.resize(want);
        } catch (const std::bad_alloc&) {
            job->outcome = Job::WorkerFailed;
            job->outOfMemory = true;
            job->last = true;
            FinishJob(*job, false);
            return false;
        }
        bool prefetched = pre && pre->read && offset == 0; // then `want` is the whole file
        if (prefetched) {
            error = pre->readError;
            got = pre->data.size();
            std::copy(pre->data.begin(), pre->data.end(), job->input.begin());
        } else {
            const auto start = SharePlan::Clock::now();
            error = file->Read(job->input.data(), want, got);
            if (plan_)
                plan_->SourceRead(got, SharePlan::Clock::now() - start);
            Pass(Checkpoint::ChunkRead);
        }
        if (error != 0) {
            job->outcome = Job::Unreadable;
            job->error = error;
            job->last = true;
            FinishJob(*job, false);
            return true;
        }
        job->length = static_cast<uint32_t>(got);
        job->offset = offset;
        offset += got;
        job->last = got < want || offset == size;
        if (job->last)
            job->changed = prefetched ? pre->changed : got < want || file->ChangedSinceOpen();
        bool last = job->last;
        FinishJob(*job, true);
        if (last)
            return true;
        job = FreeSlot();
        if (!job)
            return false;
        job->item = item;
        job->first = false;
        job->changed = false;
        job->error = 0;
        job->opening = false;
    }
}

void Compressor::Work() {
    std::unique_ptr<ChunkDeflater> deflater;
    try {
        deflater = std::make_unique<ChunkDeflater>(settings_.level);
    } catch (...) {
        // Each job then fails for want of memory.
    }
    for (;;) {
        Job* job;
        {
            std::lock_guard<Lock> lock(mutex_);
            queued_.Wait(mutex_, [&] { return stop_ || !queue_.empty(); });
            if (stop_)
                return;
            job = queue_.front();
            queue_.pop_front();
        }
        try {
            if (!deflater)
                throw std::bad_alloc();
            const auto start = SharePlan::Clock::now();
            Compress(*job, *deflater);
            if (plan_)
                plan_->Compressed(job->length, SharePlan::Clock::now() - start, threads_,
                                  job->storedChunk);
        } catch (const std::bad_alloc&) {
            job->outcome = Job::WorkerFailed;
            job->outOfMemory = true;
        } catch (const std::exception&) {
            job->outcome = Job::WorkerFailed;
            job->outOfMemory = false;
        }
        {
            std::lock_guard<Lock> lock(mutex_);
            job->state = Job::Done;
        }
        done_.NotifyAll();
    }
}

void Compressor::Compress(Job& job, ChunkDeflater& deflater) {
    if (job.offset > 0 && FailsAt(Checkpoint::WorkerMemory))
        throw std::bad_alloc();
    if (job.offset > 0 && FailsAt(Checkpoint::Deflate))
        throw std::runtime_error("deflate failed");
    job.crc = Crc32Of(0, job.input.data(), job.length);
    bool stored = deflater.Compress(job.input.data(), job.length, job.last, job.output);
    job.storedChunk = stored;
    // The one place where a file's method is chosen. A file read in one chunk is known in full
    // before its header is written: it is stored when deflate does not make it smaller, and
    // its bytes go out as read.
    job.method = MethodDeflated;
    if (job.first && job.last && (stored || job.output.size() >= job.length)) {
        job.method = MethodStored;
        std::swap(job.input, job.output);
        job.output.resize(job.length);
    }
}

} // namespace archiver
