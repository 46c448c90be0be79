// The lock and condition on Win32 slim locks and condition variables.
#include "core/Sync.h"

#include <windows.h>

#include <new>

namespace archiver {

namespace {
// storage_ is raw memory in which the constructor built the object, so std::launder is needed to
// reach it through the cast pointer.
SRWLOCK* SlimOf(Lock& l) {
    return std::launder(reinterpret_cast<SRWLOCK*>(l.storage_));
}
CONDITION_VARIABLE* VariableOf(Condition& c) {
    return std::launder(reinterpret_cast<CONDITION_VARIABLE*>(c.storage_));
}
} // namespace

// Placement new does not check for room, so a larger type must stop the build here.
static_assert(sizeof(SRWLOCK) <= 64 && sizeof(CONDITION_VARIABLE) <= 64);

Lock::Lock() {
    new (storage_) SRWLOCK(SRWLOCK_INIT);
}
Lock::~Lock() = default;
void Lock::lock() {
    AcquireSRWLockExclusive(SlimOf(*this));
}
void Lock::unlock() {
    ReleaseSRWLockExclusive(SlimOf(*this));
}

Condition::Condition() {
    new (storage_) CONDITION_VARIABLE(CONDITION_VARIABLE_INIT);
}
Condition::~Condition() = default;
void Condition::NotifyOne() {
    WakeConditionVariable(VariableOf(*this));
}
void Condition::NotifyAll() {
    WakeAllConditionVariable(VariableOf(*this));
}
// The caller must hold `lock` exclusively (flags 0). It is released during the sleep and held
// again on return, after a timeout too. Wakes can be spurious and the result is dropped, so
// callers must test their condition again.
void Condition::WaitFor(Lock& lock, std::uint32_t ms) {
    SleepConditionVariableSRW(VariableOf(*this), SlimOf(lock), ms == Forever ? INFINITE : ms, 0);
}

} // namespace archiver
