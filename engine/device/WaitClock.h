#pragma once

/** The clock a thread that waits on the driver reads and sleeps on. A host has only the wall
    clock; a simulation that runs the driver on a clock of its own lends that one while it waits,
    so that a wait spans the same frames every run. */
class WaitClock
{
public:
    virtual ~WaitClock() = default;

    virtual double nowMs() = 0;
    virtual void sleepMs (int ms) = 0;

    /** The clock waits run on: the wall clock, unless a ScopedWaitClock lends another. */
    static WaitClock& current();
};

/** Lends a clock to every wait for its lifetime. */
class ScopedWaitClock
{
public:
    explicit ScopedWaitClock (WaitClock& clock);
    ~ScopedWaitClock();

    ScopedWaitClock (const ScopedWaitClock&) = delete;
    ScopedWaitClock& operator= (const ScopedWaitClock&) = delete;

private:
    WaitClock* previous;
};
