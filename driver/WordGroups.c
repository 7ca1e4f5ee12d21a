/*
    Groups of words the unit takes only whole: a tempo's integer and fraction, and a song position's
    high, middle and low words, each in the slot right after the one before. A packet layout that
    puts an empty slot between them, or ends on a group whose rest does not follow, makes the unit
    drop the group.
*/

#include "Private.h"

static BOOLEAN OpensGroup (USHORT word)
{
    const USHORT kind = word & SYNC_WORD_KIND_MASK;
    const USHORT tempoHalf = word & 0xF800u;   /* the tempo kind and its integer bit */

    return tempoHalf == SYNC_WORD_TEMPO_INTEGER || kind == SYNC_WORD_SONG_POSITION_HIGH || kind == SYNC_WORD_SONG_POSITION_MID;
}

BOOLEAN ContinuesGroup (USHORT previous, USHORT word)
{
    const USHORT kind = word & SYNC_WORD_KIND_MASK;

    if ((word & 0xF800u) == SYNC_WORD_TEMPO_FRACTION)
    {
        return (previous & 0xF800u) == SYNC_WORD_TEMPO_INTEGER;
    }
    if (kind == SYNC_WORD_SONG_POSITION_MID)
    {
        return (previous & SYNC_WORD_KIND_MASK) == SYNC_WORD_SONG_POSITION_HIGH;
    }
    return kind == SYNC_WORD_SONG_POSITION_LOW && (previous & SYNC_WORD_KIND_MASK) == SYNC_WORD_SONG_POSITION_MID;
}

ULONG OpenGroupWords (const volatile USHORT* ring, ULONG start, ULONG count)
{
    USHORT last;

    if (count == 0)
    {
        return 0;
    }
    last = ring[(start + count - 1) & SHARED_RING_MASK];
    if ((last & SYNC_WORD_KIND_MASK) == SYNC_WORD_SONG_POSITION_MID)
    {
        const USHORT before = count >= 2 ? ring[(start + count - 2) & SHARED_RING_MASK] : SYNC_WORD_EMPTY;

        return (before & SYNC_WORD_KIND_MASK) == SYNC_WORD_SONG_POSITION_HIGH ? 2 : 0;
    }
    return OpensGroup (last) ? 1 : 0;
}
