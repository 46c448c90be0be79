// One archiver run on Windows: checks the arguments, lists the sources, writes the archive under
// a temporary name and gives it its final name only when it is complete.
#pragma once

#include "Options.h"
#include "ZipRecords.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace archiver {

// Shared between the archiving thread and the progress window.
class Progress {
public:
    std::atomic<uint64_t> bytesDone{0};
    std::atomic<uint64_t> totalBytes{0};
    std::atomic<uint64_t> filesListed{0};
    std::atomic<bool> listing{true};
    std::atomic<bool> cancel{false};

    void setCurrent(const std::wstring& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = name;
    }
    std::wstring current() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return current_;
    }

private:
    mutable std::mutex mutex_;
    std::wstring current_;
};

struct RunSettings {
    int threads = 0; // compression threads; 0 = one per processor
    int level = 6;   // deflate level
    ZipLimits limits;
};

struct RunResult {
    int exitCode = ExitOk;
    std::wstring message;     // what went wrong, naming the file; empty on success
    std::wstring archivePath; // the archive made, on success
    uint64_t files = 0;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    // Milliseconds from the start of the run to the end of each phase, for ARCHIVER_STATS.
    uint64_t listedMs = 0, writtenMs = 0, finishedMs = 0;
    uint64_t runCpuMs = 0; // CPU time of the thread that ran it, the workers not included
};

RunResult runArchiver(const Options& options, const RunSettings& settings, Progress& progress);

} // namespace archiver
