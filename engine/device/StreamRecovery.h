#pragma once

#include <atomic>
#include <cstdint>

/** A stream that the driver ended while its owner still held it (its transfers all failed, as
    on a halted endpoint), and the owner's claims of the slot again until one holds.

    The audio thread only reports the ending (one atomic store) and asks whether a recovery is
    under way. Everything else runs on the message thread: the first claim is due at once; a claim
    that fails, or whose stream ends again before the driver has locked onto it, puts the next one
    1, 2, 4 and then 8 s later. */
class StreamRecovery
{
public:
    enum class Phase { idle, claimDue, awaitingLock };

    /** Audio thread: the block showed this session's stream ended. Lock-free. */
    void reportStreamEnded (std::int64_t sessionWord) noexcept   { endedSession.store (sessionWord); }

    /** Message thread: takes a reported ending. It counts while no other connection has replaced
        the session that ended (the processor's session word is given): the next claim of its slot
        is then due now, or after the back-off when the last claim's stream ended before it locked. */
    void takeEndedSession (std::int64_t currentSessionWord, std::int64_t nowMs) noexcept;

    /** The session's stream ended under its owner: its claims start, or back off. */
    void streamEnded (std::int64_t sessionWord, std::int64_t nowMs) noexcept;

    /** A claim started the stream again: it counts as holding once the driver has locked. */
    void claimStarted() noexcept;
    /** A claim failed: the next one waits out the back-off. */
    void claimFailed (std::int64_t nowMs) noexcept;
    /** The claimed stream has locked: the back-off starts afresh. */
    void streamHeld() noexcept;
    /** Another connection took over, or the unit is gone. */
    void cancel() noexcept;
    /** The user's choice replaces the recovery: an ending reported and not yet taken goes too. */
    void abandon() noexcept;

    /** An ending was reported, or claims of its slot are still due or awaiting the driver's lock.
        Any thread, lock-free. */
    bool isUnderway() const noexcept   { return currentPhase.load() != Phase::idle || endedSession.load() != 0; }

    Phase phase() const noexcept               { return currentPhase.load(); }
    int slot() const noexcept                  { return lostSlot; }
    /** The session word of the stream that ended last. */
    std::int64_t lostSession() const noexcept  { return endedWord; }
    bool isClaimDue (std::int64_t nowMs) const noexcept   { return phase() == Phase::claimDue && nowMs >= nextClaimMs; }
    /** Whole seconds until the next claim, rounded up. */
    int secondsUntilClaim (std::int64_t nowMs) const noexcept;

    /** The wait after this many failed claims in a row: 0, then 1, 2, 4 and 8 s. */
    static std::int64_t backOffMs (int failedClaims) noexcept;

private:
    void scheduleAfterFailure (std::int64_t nowMs) noexcept;

    std::atomic<std::int64_t> endedSession { 0 };
    std::atomic<Phase> currentPhase { Phase::idle };   // written on the message thread only
    int lostSlot = -1;
    std::int64_t endedWord = 0;
    int failedClaims = 0;
    std::int64_t nextClaimMs = 0;
};
