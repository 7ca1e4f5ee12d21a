#pragma once

#include <cstdint>

#include "engine/PluginAudioProcessor.h"

/** Connects the processor under `session` as a connect does and, once its device poller has seen
    the session (the poller clears a new session's device latency), gives the session the latency
    a unit reports, in tenths of a ms. The latency is not recomputed. */
void reportDeviceLatency (PluginAudioProcessor& processor, std::int64_t session, int tenthsOfMs);
