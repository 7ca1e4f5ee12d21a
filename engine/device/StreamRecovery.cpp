/*
 * Turns a reported stream end into a timed series of claims on the same slot. takeEndedSession
 * moves the report into the phase, which then goes between claimDue and awaitingLock until
 * streamHeld or cancel sets it to idle. No claim is made here: the owner asks isClaimDue and
 * reports back through claimStarted, claimFailed and streamHeld.
 */
#include "StreamRecovery.h"

#include "DeviceSession.h"

#include <algorithm>

#include <juce_core/juce_core.h>

namespace
{
    constexpr std::int64_t firstBackOffMs = 1000;
    constexpr std::int64_t longestBackOffMs = 8000;
}

std::int64_t StreamRecovery::backOffMs (int failed) noexcept
{
    if (failed <= 0)
        return 0;

    // The shift stops at 3, so 1, 2, 3 and 4 failures give 1000, 2000, 4000 and 8000 ms, and a
    // longer run cannot overflow it.
    return std::min (longestBackOffMs, firstBackOffMs << std::min (failed - 1, 3));
}

void StreamRecovery::takeEndedSession (std::int64_t currentSessionWord, std::int64_t nowMs) noexcept
{
    auto ended = endedSession.load();

    if (ended == 0)
        return;

    // The connected bit is left out because a disconnect clears it; slot, serial and session id
    // must still match.
    if (DeviceSessionWord::withoutConnected (currentSessionWord) == DeviceSessionWord::withoutConnected (ended))
        streamEnded (ended, nowMs);

    // Cleared only once the phase shows the claims, so that the audio thread sees the recovery
    // under way throughout; an ending reported meanwhile stays for the next take.
    endedSession.compare_exchange_strong (ended, 0);
}

void StreamRecovery::streamEnded (std::int64_t sessionWord, std::int64_t nowMs) noexcept
{
    const auto slot = DeviceSessionWord::slotOf (sessionWord);
    endedWord = sessionWord;

    // A claim whose stream ended before it ever locked did not hold.
    if (phase() == Phase::awaitingLock && slot == lostSlot)
    {
        scheduleAfterFailure (nowMs);
        return;
    }

    lostSlot = slot;
    failedClaims = 0;
    nextClaimMs = nowMs;
    currentPhase = Phase::claimDue;
}

void StreamRecovery::claimStarted() noexcept
{
    jassert (phase() == Phase::claimDue);
    currentPhase = Phase::awaitingLock;
}

void StreamRecovery::claimFailed (std::int64_t nowMs) noexcept
{
    jassert (phase() == Phase::claimDue);
    scheduleAfterFailure (nowMs);
}

void StreamRecovery::streamHeld() noexcept
{
    cancel();
}

void StreamRecovery::cancel() noexcept
{
    currentPhase = Phase::idle;
    lostSlot = -1;
    endedWord = 0;
    failedClaims = 0;
    nextClaimMs = 0;
}

void StreamRecovery::abandon() noexcept
{
    cancel();
    endedSession = 0;
}

int StreamRecovery::secondsUntilClaim (std::int64_t nowMs) const noexcept
{
    // Adding 999 rounds up: 1 ms left gives 1, 1001 ms gives 2, and an overdue claim gives 0.
    return static_cast<int> ((std::max<std::int64_t> (0, nextClaimMs - nowMs) + 999) / 1000);
}

void StreamRecovery::scheduleAfterFailure (std::int64_t nowMs) noexcept
{
    // Counted first, so that the first failure waits 1000 ms and not 0.
    ++failedClaims;
    nextClaimMs = nowMs + backOffMs (failedClaims);
    currentPhase = Phase::claimDue;
}
