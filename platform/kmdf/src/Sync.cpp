/*
 * Implements wait locks and spin locks that report misuse, such as acquiring a lock twice on one
 * thread, where a plain lock would hang. A wait lock keeps its held flag and owner under a
 * short-lived mutex and sleeps on a condition variable. A spin lock keeps its mutex locked for the
 * whole hold and runs the holder at DISPATCH_LEVEL. Both record the owning thread, which the
 * recursion checks and the two Kx queries compare with the caller.
 */
#include "Objects.h"

#include <chrono>

using namespace kmdf::detail;
using kmdf::reportViolation;
using kmdf::Rule;

extern "C" {

NTSTATUS WdfWaitLockCreate (PWDF_OBJECT_ATTRIBUTES attributes, WDFWAITLOCK* lock)
{
    if (! sizeMatches (attributes, "WdfWaitLockCreate"))
        return STATUS_INFO_LENGTH_MISMATCH;
    auto* created = new WaitLock (parentFrom (attributes, nullptr), attributes);
    created->deletableByDriver = true;
    *lock = created->handle<WDFWAITLOCK>();
    return STATUS_SUCCESS;
}

NTSTATUS WdfWaitLockAcquire (WDFWAITLOCK handle, PLONGLONG timeout)
{
    auto* lock = lookupAs<WaitLock> (handle, "WdfWaitLockAcquire");
    if (lock == nullptr)
        return STATUS_INVALID_HANDLE;

    // A timeout of zero only polls, so it skips the check that waiting is allowed; a null timeout
    // waits without limit.
    const bool mayWait = timeout == nullptr || *timeout != 0;
    if (mayWait)
        checkMayWait ("WdfWaitLockAcquire");

    std::unique_lock guard (lock->mutex);
    // Without this check the thread would wait for itself. The second acquire is not counted, so a
    // single release frees the lock.
    if (lock->held && lock->owner == std::this_thread::get_id())
    {
        reportViolation (Rule::lockAcquiredRecursively, "WdfWaitLockAcquire");
        return STATUS_SUCCESS;
    }

    // A negative timeout is relative, in units of 100 ns: -10000 becomes 1,000,000 ns, or 1 ms.
    // Zero tests the predicate once and returns STATUS_TIMEOUT if the lock is taken.
    const auto free = [lock] { return ! lock->held; };
    if (timeout == nullptr)
        lock->released.wait (guard, free);
    else if (! lock->released.wait_for (guard, std::chrono::nanoseconds (-*timeout * 100), free))
        return STATUS_TIMEOUT;

    lock->held = true;
    lock->owner = std::this_thread::get_id();
    return STATUS_SUCCESS;
}

void WdfWaitLockRelease (WDFWAITLOCK handle)
{
    auto* lock = lookupAs<WaitLock> (handle, "WdfWaitLockRelease");
    if (lock == nullptr)
        return;
    {
        std::lock_guard guard (lock->mutex);
        if (! lock->held)
        {
            reportViolation (Rule::lockNotHeld, "WdfWaitLockRelease");
            return;
        }
        lock->held = false;
        lock->owner = {};
    }
    // Signalled after the mutex is released, so the woken thread does not block on it straight
    // away. One waiter is enough, since only one can take the lock.
    lock->released.notify_one();
}

NTSTATUS WdfSpinLockCreate (PWDF_OBJECT_ATTRIBUTES attributes, WDFSPINLOCK* lock)
{
    if (! sizeMatches (attributes, "WdfSpinLockCreate"))
        return STATUS_INFO_LENGTH_MISMATCH;
    auto* created = new SpinLock (parentFrom (attributes, nullptr), attributes);
    created->deletableByDriver = true;
    *lock = created->handle<WDFSPINLOCK>();
    return STATUS_SUCCESS;
}

void WdfSpinLockAcquire (WDFSPINLOCK handle)
{
    auto* lock = lookupAs<SpinLock> (handle, "WdfSpinLockAcquire");
    if (lock == nullptr)
        return;
    if (lock->owner == std::this_thread::get_id())
    {
        reportViolation (Rule::lockAcquiredRecursively, "WdfSpinLockAcquire");
        return;
    }
    // Kept in a local until the mutex is locked, because savedIrql belongs to the current holder
    // until then.
    const auto previous = currentIrql();
    setIrql (DISPATCH_LEVEL);
    lock->mutex.lock();
    lock->owner = std::this_thread::get_id();
    lock->savedIrql = previous;
}

void WdfSpinLockRelease (WDFSPINLOCK handle)
{
    auto* lock = lookupAs<SpinLock> (handle, "WdfSpinLockRelease");
    if (lock == nullptr)
        return;
    if (lock->owner != std::this_thread::get_id())
    {
        reportViolation (Rule::lockNotHeld, "WdfSpinLockRelease");
        return;
    }
    // The saved level is read and the owner cleared before unlocking, since the next holder
    // overwrites both. The IRQL drops only once the lock is free.
    const auto restored = lock->savedIrql;
    lock->owner = std::thread::id();
    lock->mutex.unlock();
    setIrql (restored);
}

BOOLEAN KxWaitLockHeld (WDFWAITLOCK handle)
{
    auto* lock = lookupAs<WaitLock> (handle, "KxWaitLockHeld");
    if (lock == nullptr)
        return FALSE;
    std::lock_guard guard (lock->mutex);
    return lock->held && lock->owner == std::this_thread::get_id();
}

BOOLEAN KxSpinLockHeld (WDFSPINLOCK handle)
{
    auto* lock = lookupAs<SpinLock> (handle, "KxSpinLockHeld");
    return lock != nullptr && lock->owner == std::this_thread::get_id();
}

} // extern "C"
