// The compression workers: each reads its chunk of a file and deflates it.
#include "Compressor.h"

#include <algorithm>

namespace archiver {

// Cuts the non-empty files into chunks of at most 1 MiB, deflates them on worker threads and gives
// the results back in file order. The jobs form a ring: fill() puts chunks into free slots and
// queues them, work() compresses them through process(), and take() waits for the oldest, whatever
// order the workers finish in. The counters are not locked, so one thread must make all the calls
// to fill(), take() and release(); mutex_ guards the queue, the job states and stop_. Once the
// last chunk is released, another take() would wait forever.
Compressor::Compressor(const std::vector<Source>& sources, const std::vector<Item>& items,
                       int threads, int level)
    : sources_(sources), items_(items), jobs_(static_cast<size_t>(threads) * 2 + 2) {
    for (int i = 0; i < threads; ++i)
        workers_.emplace_back([this, level] { work(level); });
}

Compressor::~Compressor() {
    {
        std::lock_guard<Lock> lock(mutex_);
        stop_ = true;
    }
    queued_.notifyAll();
    for (auto& t : workers_)
        t.join();
}

void Compressor::fill() {
    // At most jobs_.size() jobs are in flight, so no slot is reused before its release(): 4
    // threads give 10 slots, and job 12 takes slot 2 only after job 2 is released.
    while (nextJob_ < taken_ + jobs_.size() && nextItem_ < items_.size()) {
        const Item& item = items_[nextItem_];
        if (item.directory || item.size == 0) {
            ++nextItem_;
            continue;
        }
        Job& job = jobs_[nextJob_ % jobs_.size()];
        job.item = nextItem_;
        job.offset = nextOffset_;
        job.length = static_cast<uint32_t>(std::min<uint64_t>(ChunkSize, item.size - nextOffset_));
        // A file of 2.5 MiB gives chunks of 1, 1 and 0.5 MiB, with last set on the third; one of
        // exactly 1 MiB gives a single chunk that is already the last.
        job.last = nextOffset_ + job.length == item.size;
        {
            std::lock_guard<Lock> lock(mutex_);
            job.state = Job::Queued;
            queue_.push_back(&job);
        }
        queued_.notifyOne();
        ++nextJob_;
        nextOffset_ += job.length;
        if (job.last) {
            ++nextItem_;
            nextOffset_ = 0;
        }
    }
}

Job& Compressor::take() {
    fill();
    Job& job = jobs_[taken_ % jobs_.size()];
    std::lock_guard<Lock> lock(mutex_);
    done_.wait(mutex_, [&] { return job.state == Job::Done; });
    return job;
}

void Compressor::release(Job& job) {
    {
        std::lock_guard<Lock> lock(mutex_);
        job.state = Job::Free;
    }
    ++taken_;
    fill();
}

void Compressor::work(int level) {
    std::unique_ptr<ChunkDeflater> deflater;
    try {
        deflater = std::make_unique<ChunkDeflater>(level);
    } catch (...) {
    }
    for (;;) {
        Job* job;
        {
            std::lock_guard<Lock> lock(mutex_);
            queued_.wait(mutex_, [&] { return stop_ || !queue_.empty(); });
            // Stopping wins over queued work: waiting jobs are dropped and only chunks in progress
            // are finished.
            if (stop_)
                return;
            job = queue_.front();
            queue_.pop_front();
        }
        try {
            if (!deflater)
                throw std::bad_alloc();
            process(*job, *deflater);
        } catch (...) {
            // An exception leaving the thread would end the process, and a job never marked Done
            // would block take(), so the failure is stored in the job.
            job->error = ERROR_NOT_ENOUGH_MEMORY;
            job->opening = false;
        }
        {
            std::lock_guard<Lock> lock(mutex_);
            job->state = Job::Done;
        }
        done_.notifyAll();
    }
}

void Compressor::process(Job& job, ChunkDeflater& deflater) {
    job.error = 0;
    job.shortRead = false;
    job.output.clear();
    // The bytes just before the chunk are read again as its dictionary, so matches can reach back
    // across the border between chunks; the first chunk has none.
    job.dictionaryLength = static_cast<size_t>(std::min<uint64_t>(DeflateWindow, job.offset));
    size_t want = job.dictionaryLength + job.length;
    job.input.resize(want);
    std::wstring path = itemPath(sources_, items_[job.item]);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        job.error = GetLastError();
        job.opening = true;
        return;
    }
    job.opening = false;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(job.offset - job.dictionaryLength);
    size_t got = 0;
    if (at.QuadPart != 0 && !SetFilePointerEx(h, at, nullptr, FILE_BEGIN))
        job.error = GetLastError();
    while (job.error == 0 && got < want) {
        DWORD n = 0;
        if (!ReadFile(h, job.input.data() + got, static_cast<DWORD>(want - got), &n, nullptr)) {
            job.error = GetLastError();
            break;
        }
        // The file is now shorter than item.size: the job comes back with error 0, shortRead set
        // and no output.
        if (n == 0) {
            job.shortRead = true;
            break;
        }
        got += n;
    }
    CloseHandle(h);
    if (job.error != 0 || job.shortRead)
        return;
    const uint8_t* data = job.input.data() + job.dictionaryLength;
    job.crc = crc32Of(0, data, job.length);
    deflater.compress(job.input.data(), job.dictionaryLength, data, job.length, job.last,
                      job.output);
}

} // namespace archiver
