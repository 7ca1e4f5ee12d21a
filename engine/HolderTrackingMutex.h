#pragma once

#include <atomic>
#include <mutex>
#include <thread>

/** A mutex that can say whether the calling thread holds it, so that a function whose contract is
    to be called with it held can assert so. Used as std::mutex (scoped_lock, lock_guard). */
class HolderTrackingMutex
{
public:
    void lock()
    {
        mutex.lock();
        holder.store (std::this_thread::get_id(), std::memory_order_relaxed);
    }

    bool try_lock()
    {
        if (! mutex.try_lock())
            return false;

        holder.store (std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }

    void unlock()
    {
        holder.store ({}, std::memory_order_relaxed);
        mutex.unlock();
    }

    /** Only the holder's own thread can see its id here: the answer is exact for the caller. */
    bool isHeldByCurrentThread() const noexcept
    {
        return holder.load (std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    std::mutex mutex;
    std::atomic<std::thread::id> holder {};
};
