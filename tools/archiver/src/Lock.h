// The lock and condition variable shared by the archiving thread and the compression workers.
#pragma once

#include <windows.h>

namespace archiver {

// Win32 slim locks and condition variables. Under Wine they stay inside the process, whereas the
// threading library's own ones use kernel objects, a wineserver round trip on every wait and wake.
class Lock {
public:
    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }
    SRWLOCK* native() { return &lock_; }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};

class Condition {
public:
    // `lock` must be held.
    template <class Predicate> void wait(Lock& lock, Predicate ready) {
        while (!ready())
            SleepConditionVariableSRW(&condition_, lock.native(), INFINITE, 0);
    }
    // Waits until `ready`, or until `giveUp` is seen (checked at least every `ms` milliseconds).
    template <class Predicate, class GiveUp>
    bool waitUnless(Lock& lock, Predicate ready, GiveUp giveUp, DWORD ms) {
        while (!ready()) {
            if (giveUp())
                return false;
            SleepConditionVariableSRW(&condition_, lock.native(), ms, 0);
        }
        return true;
    }
    void notifyOne() { WakeConditionVariable(&condition_); }
    void notifyAll() { WakeAllConditionVariable(&condition_); }

private:
    CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
};

} // namespace archiver
