/*
 * Runs posted work on a fixed set of threads that take it from the front of one queue, and counts
 * what is running so that callers can wait until nothing is left.
 */
#include "CompletionQueue.h"

#include "ThreadPriority.h"

namespace usb
{

CompletionQueue::CompletionQueue (unsigned threadCount, bool realTimePriority)
{
    for (unsigned i = 0; i < threadCount; ++i)
        threads.emplace_back ([this, realTimePriority] (std::stop_token stop)
        {
            if (realTimePriority)
                raiseToRealTimePriority();

            run (stop);
        });
}

CompletionQueue::~CompletionQueue()
{
    waitIdle();
    for (auto& thread : threads)
        thread.request_stop();
    workAvailable.notify_all();
}

void CompletionQueue::post (std::function<void()> work)
{
    {
        std::lock_guard lock (mutex);
        queue.push_back (std::move (work));
    }
    workAvailable.notify_one();
}

void CompletionQueue::waitIdle()
{
    std::unique_lock lock (mutex);
    idle.wait (lock, [this] { return queue.empty() && running == 0; });
}

void CompletionQueue::waitIdleFor (std::chrono::milliseconds limit)
{
    std::unique_lock lock (mutex);
    idle.wait_for (lock, limit, [this] { return queue.empty() && running == 0; });
}

void CompletionQueue::run (std::stop_token stop)
{
    std::unique_lock lock (mutex);
    // The wait gives false only when a stop is requested and the queue is empty, so queued work
    // still runs.
    while (workAvailable.wait (lock, stop, [this] { return ! queue.empty(); }))
    {
        auto work = std::move (queue.front());
        queue.pop_front();
        // Counted before the mutex is released; otherwise waitIdle could take the empty queue for
        // idle while this work runs.
        ++running;
        lock.unlock();
        work();
        lock.lock();
        if (--running == 0 && queue.empty())
            idle.notify_all();
    }
}

} // namespace usb
