/*
 * Moves the calling thread to SCHED_FIFO, ten steps above that policy's lowest priority.
 */
#include "ThreadPriority.h"

#include <pthread.h>
#include <sched.h>

namespace usb
{

bool raiseToRealTimePriority() noexcept
{
    sched_param parameters {};
    parameters.sched_priority = sched_get_priority_min (SCHED_FIFO) + 10;
    return pthread_setschedparam (pthread_self(), SCHED_FIFO, &parameters) == 0;
}

} // namespace usb
