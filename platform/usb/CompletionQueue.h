#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace usb
{

/** The threads on which transfer completions and timer callbacks run. With more than one thread
    completions run concurrently, as they do on a multiprocessor machine. */
class CompletionQueue
{
public:
    /** realTimePriority: the threads run at real-time priority where allowed (a real-time bus). */
    CompletionQueue (unsigned threadCount, bool realTimePriority);
    ~CompletionQueue();

    CompletionQueue (const CompletionQueue&) = delete;
    CompletionQueue& operator= (const CompletionQueue&) = delete;

    void post (std::function<void()> work);

    /** Returns once nothing is queued or running, including work posted by running work. */
    void waitIdle();
    /** The same, but returns after the time given at most. */
    void waitIdleFor (std::chrono::milliseconds limit);

private:
    void run (std::stop_token stop);

    std::mutex mutex;
    std::condition_variable_any workAvailable;
    std::condition_variable idle;
    std::deque<std::function<void()>> queue;
    unsigned running = 0;
    std::vector<std::jthread> threads;
};

} // namespace usb
