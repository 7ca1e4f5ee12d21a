/*
    Fixed-point re-timing (20 fractional bits): a clock that decides where each frame starts inside
    the ring, to a fraction of a word, and a copy that spreads the frame's input interval evenly over
    its output slots, moving tick words to the sub-slot phase they land on.
*/

#include "Private.h"

#define RETIME_ONE            (1 << 20)
/* At most 1/16 word per frame: more than the tracker's fastest plan (a step every 24 frames) asks
   for on top of a 200-ppm drift, so that a plan's words do not pile up behind the limit. */
#define RETIME_SLEW_LIMIT     65536
#define RETIME_BACKLOG_LIMIT  64
/* The backlog's pull: a step is worked off within about half a second. Until then the clock owes
   it: some 5 words behind a 200-ppm drift, about 16 at the end of a 32-step plan stepping every 24
   frames, which the scheduler's margin for a slow host covers (Scheduler.c). A slower pull owes
   more than that margin; one slower still stays behind the drift: its backlog fills up, refuses
   every further step, and the ring runs off to an overrun or underrun. A faster one follows each
   plan more closely and the ticks' offset with it. */
#define RETIME_SLEW_DIVISOR   512
#define RETIME_MAX_PLACED     (QTAVO_PACKET_MAX_WORDS + 2)

ULONG StepFixedPointClock (const RETIME_CLOCK* current, PRETIME_CLOCK next, PRETIME_TIMING timing,
                           const volatile USHORT* ring, ULONG start, ULONG mask, ULONG maxCount, ULONG nominal,
                           LONG wantedStep, PLONG acceptedStep)
{
    const LONG64 backlogAfterStep = (LONG64) current->backlog - wantedStep;
    const LONG accepted = (backlogAfterStep >= -RETIME_BACKLOG_LIMIT && backlogAfterStep <= RETIME_BACKLOG_LIMIT) ? wantedStep : 0;
    const LONG64 backlog = (LONG64) current->backlog - accepted;
    LONG64 slew = (backlog * RETIME_ONE - current->phase) / RETIME_SLEW_DIVISOR;
    LONG64 step;
    LONG64 position;
    LONG64 whole;
    LONG64 fraction;

    *acceptedStep = accepted;
    if (slew > RETIME_SLEW_LIMIT)
    {
        slew = RETIME_SLEW_LIMIT;
    }
    if (slew < -RETIME_SLEW_LIMIT)
    {
        slew = -RETIME_SLEW_LIMIT;
    }
    step = (LONG64) nominal * RETIME_ONE + slew;
    position = current->phase + step;
    whole = position / RETIME_ONE;
    fraction = position % RETIME_ONE;

    if (whole < 0)
    {
        return 0;
    }
    if (fraction == 0)
    {
        if (whole > (LONG64) maxCount)
        {
            return 0;
        }
    }
    else
    {
        USHORT boundary;

        if (whole >= (LONG64) maxCount)
        {
            return 0;
        }
        /* The word on the boundary belongs to this frame when it starts before the boundary. */
        boundary = ring[(start + (ULONG) whole) & mask];
        if (boundary == SYNC_WORD_EMPTY
            || (SYNC_WORD_IS_TICK (boundary) && (LONG64) (boundary & SYNC_WORD_PAYLOAD_MASK) * 256 < fraction))
        {
            whole += 1;
            if (whole > (LONG64) maxCount)
            {
                return 0;
            }
        }
    }

    next->backlog = (LONG) (backlog - whole + nominal);
    next->phase = (LONG) (position - whole * RETIME_ONE);
    timing->offset = current->phase;
    timing->span = (LONG) step;
    return (ULONG) whole;
}

typedef struct _PLACED_WORD
{
    LONG slot;
    USHORT value;
    BOOLEAN tick;
} PLACED_WORD;

/* Packs the placed words behind limit backwards into the slots before it. */
static BOOLEAN PackBefore (PLACED_WORD* placed, LONG count, LONG limit)
{
    LONG target = limit - 1;
    LONG index;

    for (index = count - 1; index >= 0 && placed[index].slot > target; --index)
    {
        if (placed[index].tick || target < 0)
        {
            return FALSE;
        }
        placed[index].slot = target;
        target -= 1;
    }
    return TRUE;
}

/* A group the frame ends on goes in its last slots: the rest of it opens the next frame. The words
   are the last placed and no tick, so they only move later. */
static void PlaceOpenGroupLast (PLACED_WORD* placed, LONG count, LONG open, LONG slots)
{
    LONG index;

    for (index = 0; index < open; ++index)
    {
        placed[count - open + index].slot = slots - open + index;
    }
}

static BOOLEAN PlaceWords (const RETIME_TIMING* timing, const volatile USHORT* ring, ULONG start, ULONG mask,
                           ULONG count, ULONG slots, PLACED_WORD* placed, LONG* placedCount)
{
    LONG n = 0;
    ULONG index;
    USHORT previous = SYNC_WORD_EMPTY;

    if (timing->span <= 0 || count > RETIME_MAX_PLACED)
    {
        return FALSE;
    }
    for (index = 0; index < count; ++index)
    {
        const USHORT word = ring[(start + index) & mask];
        const BOOLEAN tick = SYNC_WORD_IS_TICK (word);
        const BOOLEAN continues = n > 0 && ContinuesGroup (previous, word);
        LONG64 relative;
        ULONG64 q;
        LONG slot;

        previous = word;
        if (word == SYNC_WORD_EMPTY)
        {
            continue;
        }
        relative = (LONG64) index * RETIME_ONE + (tick ? (LONG64) (word & SYNC_WORD_PAYLOAD_MASK) * 256 : 0) - timing->offset;
        if (relative < 0)
        {
            if (tick)
            {
                return FALSE;
            }
            relative = 0;
        }
        if (relative >= timing->span)
        {
            return FALSE;
        }
        q = (ULONG64) slots * SYNC_TICK_PHASE_STEPS * (ULONG64) relative / (ULONG64) timing->span;
        slot = (LONG) (q / SYNC_TICK_PHASE_STEPS);

        if (continues)
        {
            /* A group's later words follow its first in the very next slots; packing before a
               tick moves them together. */
            slot = placed[n - 1].slot + 1;
        }
        else if (n > 0 && placed[n - 1].slot >= slot)
        {
            if (!tick)
            {
                slot = placed[n - 1].slot + 1;
            }
            else if (!PackBefore (placed, n, slot))
            {
                return FALSE;
            }
        }
        placed[n].slot = slot;
        placed[n].tick = tick;
        placed[n].value = tick ? (USHORT) (SYNC_WORD_KIND_TICK | (q & SYNC_WORD_PAYLOAD_MASK)) : word;
        n += 1;
    }
    *placedCount = n;
    if (!PackBefore (placed, n, (LONG) slots))
    {
        return FALSE;
    }
    PlaceOpenGroupLast (placed, n, (LONG) OpenGroupWords (ring, start, count), (LONG) slots);
    return TRUE;
}

ULONG RetimeWords (const RETIME_TIMING* timing, const volatile USHORT* ring, ULONG start, ULONG mask, ULONG count,
                   ULONG slots, USHORT* destination)
{
    PLACED_WORD placed[RETIME_MAX_PLACED];
    LONG placedCount = 0;
    LONG index;
    ULONG copied;

    if (slots > QTAVO_PACKET_MAX_WORDS)
    {
        slots = QTAVO_PACKET_MAX_WORDS;
    }
    if (PlaceWords (timing, ring, start, mask, count, slots, placed, &placedCount))
    {
        for (index = 0; index < placedCount; ++index)
        {
            destination[placed[index].slot] = placed[index].value;
        }
        return slots;
    }

    /* Fall back to the words as they are. */
    copied = count > QTAVO_PACKET_MAX_WORDS ? QTAVO_PACKET_MAX_WORDS : count;
    for (index = 0; index < (LONG) copied; ++index)
    {
        destination[index] = ring[(start + (ULONG) index) & mask];
    }
    return copied > slots ? copied : slots;
}
