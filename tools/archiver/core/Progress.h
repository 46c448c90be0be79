// What the archiving thread tells the progress window, and the window's request to stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace archiver {

class Progress {
public:
    std::atomic<std::uint64_t> bytesDone{0};
    std::atomic<std::uint64_t> totalBytes{0};
    std::atomic<std::uint64_t> filesListed{0};
    std::atomic<bool> listing{true};
    std::atomic<bool> waiting{false};  // for another run writing into the same folder
    std::atomic<bool> checking{false}; // reading the kept archive through
    std::atomic<bool> cancel{false};

    void SetCurrent(const std::wstring& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = name;
    }
    std::wstring Current() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return current_;
    }

private:
    mutable std::mutex mutex_;
    std::wstring current_;
};

} // namespace archiver
