/*
    Copying ring words into a packet. The ring is user-writable: every index is masked where it is
    used, and each word is read once. No copy writes more than the packet buffer's 50 words.
*/

#include "Private.h"

static ULONG LimitSlots (ULONG slots)
{
    return slots > QTAVO_PACKET_MAX_WORDS ? QTAVO_PACKET_MAX_WORDS : slots;
}

/* count words from start into slots slots. With the allowance (a drift step this frame) the packet
   may carry one word more or less than slots; otherwise a surplus is squeezed out, empty words
   first, and non-empty words are lost only from the end. */
ULONG CopyRingWords (const volatile USHORT* ring, ULONG start, ULONG count, ULONG slots, BOOLEAN allowance,
                     USHORT* destination)
{
    ULONG index;
    ULONG next = 0;
    ULONG excess;

    slots = LimitSlots (slots);
    if (count <= slots)
    {
        for (index = 0; index < count; ++index)
        {
            destination[index] = ring[(start + index) & SHARED_RING_MASK];
        }
        return (allowance && count + 1 == slots) ? count : slots;
    }
    if (allowance && count == slots + 1 && count <= QTAVO_PACKET_MAX_WORDS)
    {
        for (index = 0; index < count; ++index)
        {
            destination[index] = ring[(start + index) & SHARED_RING_MASK];
        }
        return count;
    }

    excess = count - slots;
    for (index = 0; index < count; ++index)
    {
        const USHORT word = ring[(start + index) & SHARED_RING_MASK];

        if ((excess > 0 && word == SYNC_WORD_EMPTY) || next >= slots)
        {
            if (excess > 0)
            {
                excess -= 1;
            }
            continue;
        }
        destination[next++] = word;
    }
    return slots;
}

/* The last min(count, slots) of the count words, right-aligned in slots slots: the leading slots
   stay empty, so that words held back by a re-alignment arrive where they belong. */
ULONG CopyRingWordsAligned (const volatile USHORT* ring, ULONG start, ULONG count, ULONG slots, USHORT* destination)
{
    const ULONG kept = count < LimitSlots (slots) ? count : LimitSlots (slots);
    const ULONG skipped = count - kept;
    ULONG index;

    slots = LimitSlots (slots);
    for (index = 0; index < kept; ++index)
    {
        destination[slots - kept + index] = ring[(start + skipped + index) & SHARED_RING_MASK];
    }
    return slots;
}
