#pragma once

/** The clock a thread that waits on the driver reads and sleeps on. A host has only the wall
    clock; a simulation that runs the driver on a clock of its own passes that one, so that a
    wait spans the same frames every run. */
class WaitClock
{
public:
    virtual ~WaitClock() = default;

    virtual double nowMs() = 0;
    virtual void sleepMs (int ms) = 0;

    /** The wall clock, as a host runs the driver on it. */
    static WaitClock& wall();
};
