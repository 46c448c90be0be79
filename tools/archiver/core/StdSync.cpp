// The lock and condition on the standard library, for builds other than the shipped program.
#include "core/Sync.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace archiver {

namespace {
// The mutex was built by placement new in a byte array, so launder is needed to reach it through
// that address.
std::mutex& MutexOf(Lock& l) {
    return *std::launder(reinterpret_cast<std::mutex*>(l.storage_));
}
std::condition_variable& VariableOf(Condition& c) {
    return *std::launder(reinterpret_cast<std::condition_variable*>(c.storage_));
}
} // namespace

static_assert(sizeof(std::mutex) <= 64 && sizeof(std::condition_variable) <= 64);

Lock::Lock() {
    new (storage_) std::mutex;
}
Lock::~Lock() {
    // The storage is raw bytes, so the destructor has to be called by hand.
    MutexOf(*this).~mutex();
}
void Lock::lock() {
    MutexOf(*this).lock();
}
void Lock::unlock() {
    MutexOf(*this).unlock();
}

Condition::Condition() {
    new (storage_) std::condition_variable;
}
Condition::~Condition() {
    VariableOf(*this).~condition_variable();
}
void Condition::NotifyOne() {
    VariableOf(*this).notify_one();
}
void Condition::NotifyAll() {
    VariableOf(*this).notify_all();
}
void Condition::WaitFor(Lock& lock, std::uint32_t ms) {
    // The caller already holds the mutex, so it is adopted; locking it again would be undefined.
    std::unique_lock<std::mutex> held(MutexOf(lock), std::adopt_lock);
    if (ms == Forever)
        VariableOf(*this).wait(held);
    else
        VariableOf(*this).wait_for(held, std::chrono::milliseconds(ms));
    // Lets go without unlocking, as the caller still holds the lock on return. An early wake-up is
    // harmless: Wait and WaitUnless test their predicate again.
    held.release();
}

} // namespace archiver
