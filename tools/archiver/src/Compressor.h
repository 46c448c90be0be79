// Compression on worker threads: each chunk of a file deflated by a worker, handed back in order.
#pragma once

#include "ChunkDeflater.h"
#include "Lock.h"
#include "SourceList.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

namespace archiver {

constexpr uint32_t ChunkSize = 1u << 20;

struct Job {
    enum State { Free, Queued, Done };
    State state = Free;
    size_t item = 0;
    uint64_t offset = 0;
    uint32_t length = 0;
    bool last = false;
    size_t dictionaryLength = 0;
    std::vector<uint8_t> input; // dictionary, then the chunk
    std::vector<uint8_t> output;
    uint32_t crc = 0;
    DWORD error = 0; // non-zero: open or read failed
    bool opening = false;
    bool shortRead = false;
};

class Compressor {
public:
    Compressor(const std::vector<Source>& sources, const std::vector<Item>& items, int threads,
               int level);
    ~Compressor();

    // Jobs are handed out in order: one per chunk of each non-empty file.
    void fill();
    // The next job in order, once compressed; release() it after use.
    Job& take();
    void release(Job& job);

private:
    void work(int level);
    void process(Job& job, ChunkDeflater& deflater);

    const std::vector<Source>& sources_;
    const std::vector<Item>& items_;
    std::vector<Job> jobs_;
    std::vector<std::thread> workers_;
    Lock mutex_;
    Condition queued_, done_;
    std::deque<Job*> queue_;
    bool stop_ = false;
    uint64_t nextJob_ = 0, taken_ = 0;
    size_t nextItem_ = 0;
    uint64_t nextOffset_ = 0;
};

} // namespace archiver
