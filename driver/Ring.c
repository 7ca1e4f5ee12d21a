/* Taking words from the shared ring, whose indexes user mode can overwrite at any time. */

#include "Private.h"

/* Bounded: a client that keeps rewriting readIndex gets silence, not a stuck completion. */
#define RING_CLAIM_ATTEMPTS 16

/* Advances readIndex by count when at least count words lie between it and writeIndex. The words
   are copied before readIndex passes them: from then on the plug-in may rewrite their slots. A lost
   exchange copies them again from where readIndex has moved. The stored index is always masked;
   the compare uses the raw value so that a garbage index cannot spin. */
BOOLEAN ClaimRingWords (SharedSyncBlock* block, ULONG writeIndex, ULONG count, RING_WORDS_COPY* copy, PVOID copyContext,
                        PULONG claimedStart)
{
    int attempt;

    for (attempt = 0; attempt < RING_CLAIM_ATTEMPTS; ++attempt)
    {
        const ULONG raw = BlockRead (&block->readIndex);
        const ULONG start = raw & SHARED_RING_MASK;

        if (SHARED_RING_USED (writeIndex & SHARED_RING_MASK, start) < count)
        {
            return FALSE;
        }
        copy (copyContext, start);
        if ((ULONG) InterlockedCompareExchange ((volatile LONG*) &block->readIndex,
                                                (LONG) ((start + count) & SHARED_RING_MASK), (LONG) raw)
            == raw)
        {
            *claimedStart = start;
            return TRUE;
        }
    }
    return FALSE;
}
