// The lock and condition shared by the archiving thread, the reader and the compression workers.
// Each build links one implementation: windows/SlimSync.cpp (Win32 slim locks, which under Wine
// stay inside the process where the threading library's own need a wineserver round trip on every
// wait and wake) or core/StdSync.cpp.
#pragma once

#include <cstdint>

namespace archiver {

class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    // Lower case, so that std::lock_guard takes it.
    void lock();
    void unlock();

    // The implementation's own object lives here.
    alignas(void*) unsigned char storage_[64];
};

class Condition {
public:
    Condition();
    ~Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    // `lock` must be held.
    template <class Predicate> void Wait(Lock& lock, Predicate ready) {
        while (!ready())
            WaitFor(lock, Forever);
    }
    // Waits until `ready`, or until `giveUp` is seen (checked at least every `ms` milliseconds).
    template <class Predicate, class GiveUp>
    bool WaitUnless(Lock& lock, Predicate ready, GiveUp giveUp, std::uint32_t ms) {
        while (!ready()) {
            if (giveUp())
                return false;
            WaitFor(lock, ms);
        }
        return true;
    }
    void NotifyOne();
    void NotifyAll();

private:
    static constexpr std::uint32_t Forever = 0xFFFFFFFFu;
    // Releases `lock` while it waits for a notification or `ms`, and holds it again on return.
    void WaitFor(Lock& lock, std::uint32_t ms);

public:
    // The implementation's own object lives here.
    alignas(void*) unsigned char storage_[64];
};

} // namespace archiver
