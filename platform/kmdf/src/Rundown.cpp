// Rundown protection: bit 0 of the count says the rundown has begun; each holder adds 2.

#include "Objects.h"

#include <thread>

namespace
{
    constexpr ULONG_PTR rundownActive = 1;
    constexpr ULONG_PTR holder = 2;
}

extern "C" {

void ExInitializeRundownProtection (PEX_RUNDOWN_REF rundown)
{
    __atomic_store_n (&rundown->Count, ULONG_PTR (0), __ATOMIC_SEQ_CST);
}

void ExReInitializeRundownProtection (PEX_RUNDOWN_REF rundown)
{
    // The count must be exactly 1, meaning the rundown has begun and no holder is left. Any other
    // value is reported, but the count is reset all the same.
    if (__atomic_load_n (&rundown->Count, __ATOMIC_SEQ_CST) != rundownActive)
        kmdf::reportViolation (kmdf::Rule::lockNotHeld, "ExReInitializeRundownProtection before the rundown completed");
    __atomic_store_n (&rundown->Count, ULONG_PTR (0), __ATOMIC_SEQ_CST);
}

BOOLEAN ExAcquireRundownProtection (PEX_RUNDOWN_REF rundown)
{
    auto count = __atomic_load_n (&rundown->Count, __ATOMIC_SEQ_CST);
    // A failed exchange reloads count, so the active bit is tested again on each pass. A count of
    // 2 becomes 4, while a count of 3 returns FALSE.
    do
    {
        if ((count & rundownActive) != 0)
            return FALSE;
    } while (! __atomic_compare_exchange_n (&rundown->Count, &count, count + holder, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST));
    return TRUE;
}

void ExReleaseRundownProtection (PEX_RUNDOWN_REF rundown)
{
    // During a rundown the last release takes the count from 3 to 1, the value the waiter looks
    // for. A count below 2 had no holder to release.
    const auto before = __atomic_fetch_sub (&rundown->Count, holder, __ATOMIC_SEQ_CST);
    if (before < holder)
        kmdf::reportViolation (kmdf::Rule::lockNotHeld, "ExReleaseRundownProtection without protection");
}

void ExWaitForRundownProtectionRelease (PEX_RUNDOWN_REF rundown)
{
    kmdf::detail::checkMayWait ("ExWaitForRundownProtectionRelease");
    // The bit is set before waiting so that no new holder can join. With two holders the count
    // then goes 5, 3, 1.
    __atomic_fetch_or (&rundown->Count, rundownActive, __ATOMIC_SEQ_CST);
    while (__atomic_load_n (&rundown->Count, __ATOMIC_SEQ_CST) != rundownActive)
        std::this_thread::yield();
}

} // extern "C"
