// The archiver's share of the machine while it runs: below-normal CPU priority for its process
// and low I/O priority for the files it reads and writes, so that the user's programs go first.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace archiver {

class Priority {
public:
    // With `low`, asks for BELOW_NORMAL_PRIORITY_CLASS for this process, and every Lower() call
    // asks for IoPriorityHintLow on its handle; without, nothing is asked. A request the system
    // refuses leaves the priority as it was and the run goes on (Wine accepts the class and leaves
    // the Linux nice value alone).
    explicit Priority(bool low);
    Priority(const Priority&) = delete;
    Priority& operator=(const Priority&) = delete;

    // Any thread, any handle opened for reading or writing.
    void Lower(HANDLE file);

    bool Low() const { return low_; }
    bool ProcessLowered() const { return processLowered_; }
    // Handles whose I/O priority was asked to be lowered, and how many of those the system refused.
    std::uint64_t FilesAsked() const { return asked_; }
    std::uint64_t FilesRefused() const { return refused_; }

private:
    bool low_;
    bool processLowered_ = false;
    std::atomic<std::uint64_t> asked_{0}, refused_{0};
};

} // namespace archiver
