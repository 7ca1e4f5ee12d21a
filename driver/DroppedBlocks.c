/*
    A host that drops the blocks a hold-up cost it owes the silence sent less the dropped blocks'
    words. The scheduler counts them from the time between the host's writes, which it knows to a
    frame only; with blocks of a frame or two, and a host whose blocks come a little late as a
    rule, that count is often a block short or over, and every later tick stays that block early
    or late. The fill tells which: the host's blocks come on the same grid after the hold-up as
    before, so once the re-alignment is done the fill at the frames' starts takes the same values
    as before. Its peak is what is compared: a late block only ever lowers the fill, so the peak
    over a few frames is the steady one or a little below, never above.
*/

#include "DroppedBlocks.h"

#define CHECKED_BLOCK_FRAMES    4u    /* longer blocks: the time counts them right */
#define STEADY_SPAN_FRAMES      16u   /* four of the longest blocks checked or more */
#define DROP_CHECK_FRAMES       8u    /* two of them or more */

void NoteSteadyFill (PFILL_PEAK peak, ULONG used)
{
    peak->current = used > peak->current ? used : peak->current;
    peak->frames += 1;
    if (peak->frames >= STEADY_SPAN_FRAMES)
    {
        peak->previous = peak->current;
        peak->spanDone = TRUE;
        peak->current = 0;
        peak->frames = 0;
    }
}

void StartDropCheck (PDROP_CHECK check, const FILL_PEAK* peak, LONG droppedWords, ULONG blockWords, ULONG slots)
{
    RtlZeroMemory (check, sizeof (*check));
    if (!peak->spanDone || blockWords == 0 || blockWords >= CHECKED_BLOCK_FRAMES * slots)
    {
        return;
    }
    check->framesLeft = DROP_CHECK_FRAMES;
    check->blockWords = blockWords;
    check->reference = peak->current > peak->previous ? peak->current : peak->previous;
    check->droppedWords = droppedWords;
}

BOOLEAN DropCheckRuns (const DROP_CHECK* check)
{
    return check->framesLeft > 0;
}

static BOOLEAN DropCheckSawFrames (const DROP_CHECK* check)
{
    return check->framesLeft < DROP_CHECK_FRAMES;
}

BOOLEAN WatchDropCheck (PDROP_CHECK check, LONG settledFill)
{
    if (!DropCheckSawFrames (check) || settledFill > check->settledPeak)
    {
        check->settledPeak = settledFill;
    }
    check->framesLeft -= 1;
    return check->framesLeft == 0;
}

static LONG FloorDivide (LONG value, LONG divisor)
{
    const LONG quotient = value / divisor;

    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

/*
    Whole blocks only: the silence was counted to the word. The peak after may lie below the steady
    one by up to three quarters of a block (the frames that would have shown the top came with a
    late block) and above it by a quarter (the steady peak missed its top). A check that would
    leave no block dropped changes nothing: the host did not drop blocks, its single block was
    late, and that case owes what its lateness says.
*/
LONG EndDropCheck (PDROP_CHECK check)
{
    const LONG block = (LONG) check->blockWords;
    LONG more = 0;

    if (block > 0 && DropCheckSawFrames (check))
    {
        more = FloorDivide ((LONG) check->reference - check->settledPeak + block / 4, block) * block;
        if (check->droppedWords + more < block)
        {
            more = 0;
        }
    }
    RtlZeroMemory (check, sizeof (*check));
    return more;
}
