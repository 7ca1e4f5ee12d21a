#pragma once

namespace usb
{

/** Gives the calling thread a real-time scheduling priority where the system allows it: a
    hardware bus keeps its frame timing whatever else the machine runs. Without the right to do
    so the thread keeps its priority and the answer is false. */
bool raiseToRealTimePriority() noexcept;

} // namespace usb
