#pragma once

#include <cstdint>

/** What the status pill of the play-back step says; the editor derives it from the processor's
    calibration status. */
enum class ListenStatus : std::int32_t { ready = 0, listening = 1, nothingArrived = 2, offsetOutOfRange = 3 };
