/*
    Block-size request episodes (host codes 3 and 7): when the plug-in announces a new block size,
    it may tell the driver how far the stream must move (the echoed offset). The episode applies
    that offset, checks the fill over two full-block writes, and falls back to a latency search of
    its own when anything does not add up.
*/

#include "Episode.h"

#define EPISODE_MAX_FRAMES     1000u
#define EPISODE_MIN_FILL       48u
#define EPISODE_MAX_FILL       196u
/* With the offset clamped to 8192 and the silence below 8192, their sum stays under 16384 and
   cannot wrap. */
#define EPISODE_OFFSET_LIMIT   8192u

/* Skips still pending in the other record are moved into silenceWords before that record is wiped.
   A request that interrupts a running episode or a running search starts in fallback, so its echo
   is ignored and the first EpisodeStep begins a search. */
void EpisodeStart (PSTREAM_TRACKING tracking, ULONG requestId, ULONG targetFill, ULONG writeIndex)
{
    PBLOCK_SIZE_EPISODE episode = &tracking->episode;
    const BOOLEAN wasActive = episode->active;
    const LONG64 carried = episode->totalTaken;

    if (tracking->otherRecord.pendingSkip > 0)
    {
        tracking->silenceWords += (ULONG) tracking->otherRecord.pendingSkip;
    }
    RtlZeroMemory (&tracking->otherRecord, sizeof (tracking->otherRecord));
    RtlZeroMemory (episode, sizeof (*episode));

    episode->requestId = requestId;
    episode->targetFill = targetFill;
    episode->lastWriteIndex = writeIndex;
    episode->totalTaken = tracking->silenceWords;
    episode->minFill = TRACKING_NONE;
    episode->fillAtWrite = TRACKING_NONE;
    episode->settledMinFill = TRACKING_NONE;
    episode->active = 1;
    if (wasActive)
    {
        episode->fallback = 1;
        episode->totalTaken += carried;
    }
    if (tracking->searchFrames > 0)
    {
        episode->fallback = 1;
        episode->totalTaken += tracking->searchTaken;
        tracking->searchFrames = 0;
        tracking->stallFrames = 0;
        tracking->searchTaken = 0;
    }
}

/* targetFill serves as the block size here, and the caller has ruled out zero, so the remainders
   are defined. Until the stream moves or settles, this notes the lowest fill of each write period;
   once settled, it judges the fill between two full-block writes. */
static void TrackWrites (PBLOCK_SIZE_EPISODE episode, ULONG used, ULONG progress, ULONG targetFill)
{
    const ULONG fillBeforeWrite = used > progress ? used - progress : 0;

    if (!episode->settled && !episode->moved)
    {
        if (fillBeforeWrite < episode->minFill)
        {
            episode->minFill = fillBeforeWrite;
        }
        if (progress == 0)
        {
            return;
        }
        /* The low point counts only if the period had a known start and ended in exactly one
           block. Several whole blocks in one frame void the measurement; a partial block forces
           the fallback. */
        episode->fillAtWrite = ((episode->sawWrite || episode->offsetTaken) && progress == targetFill) ? episode->minFill
                                                                                                       : TRACKING_NONE;
        episode->minFill = used;
        episode->sawWrite = 1;
        if (progress != targetFill)
        {
            episode->settleCount = 0;
            episode->settledMinFill = TRACKING_NONE;
        }
        if (progress % targetFill != 0)
        {
            episode->fallback = 1;
        }
        return;
    }

    if (progress != 0 && progress != targetFill)
    {
        episode->settleCount = 0;
        episode->settledMinFill = TRACKING_NONE;
        if (progress % targetFill != 0)
        {
            episode->fallback = 1;
        }
        return;
    }
    /* Moved but with words still to apply: the fill is changing, so nothing is measured yet. */
    if (!episode->settled)
    {
        return;
    }
    /* The first full block only opens the measured period. If the fills before the second are 100
       and then 52, the lowest is 52, which lies within 48 to 196 and ends the episode. */
    if (episode->settleCount > 0 && fillBeforeWrite < episode->settledMinFill)
    {
        episode->settledMinFill = fillBeforeWrite;
    }
    if (progress == 0)
    {
        return;
    }
    episode->settleCount += 1;
    if (episode->settleCount >= 2)
    {
        episode->active = 0;
        if (episode->settledMinFill >= EPISODE_MIN_FILL && episode->settledMinFill <= EPISODE_MAX_FILL)
        {
            episode->done = 1;
        }
        else
        {
            /* Although active was just cleared, EpisodeStep sees the fallback in this same frame,
               starts the search and sets active again. */
            episode->fallback = 1;
        }
    }
}

/* Returns the words to move the fill by in this frame, negative to lower it. EpisodeEnd must then
   be told how many were really applied, as the rest is asked for again next frame. */
LONG EpisodeStep (PSTREAM_TRACKING tracking, const EPISODE_INPUT* input)
{
    PBLOCK_SIZE_EPISODE episode = &tracking->episode;
    /* The mask keeps the difference right when the write index wraps around the ring. */
    const ULONG progress = (input->writeIndex - episode->lastWriteIndex) & SHARED_RING_MASK;

    if (input->requestEcho == episode->requestId && !episode->fallback && !episode->offsetTaken)
    {
        const ULONG offset = input->requestOffset < EPISODE_OFFSET_LIMIT ? input->requestOffset : EPISODE_OFFSET_LIMIT;
        if (offset <= SHARED_RING_MAX_USED && tracking->silenceWords < EPISODE_OFFSET_LIMIT
            && tracking->silenceWords + offset <= SHARED_RING_MAX_USED)
        {
            episode->offset = (LONG) offset;
            /* Silence sent so far is owed on top of the offset: 96 words of silence and an offset
               of 32 give -128. The silence is then cleared so that it is not counted twice. */
            episode->remaining = -(LONG) (tracking->silenceWords + offset);
            tracking->silenceWords = 0;
            episode->offsetTaken = 1;
        }
        else
        {
            episode->fallback = 1;
        }
    }

    if (!episode->fallback)
    {
        episode->frames += 1;
        if (episode->frames > EPISODE_MAX_FRAMES || input->targetFill == 0 || input->targetFill != episode->targetFill)
        {
            episode->fallback = 1;
        }
        else
        {
            episode->lastWriteIndex = input->writeIndex;
            TrackWrites (episode, input->used, progress, input->targetFill);
        }
    }

    if (episode->fallback)
    {
        FRAME_RECORD frame;
        BOOLEAN locked;

        if (!episode->searchStarted)
        {
            LatencyStateInit (&episode->search, STREAM_FILL_TARGET, STREAM_FILL_TARGET, STREAM_FILL_HIGH, STREAM_STEP_LIMIT,
                              SHARED_RING_MAX_USED);
            /* The search starts from the current index, so earlier writes do not count as progress
               in its first step. */
            LatencyStateReset (&episode->search, input->writeIndex);
            episode->active = 1;
            episode->done = 0;
            episode->searchStarted = 1;
        }
        else
        {
            episode->frames += 1;
        }
        frame.nominal = input->slots;
        frame.writeIndex = input->writeIndex;
        frame.fill = input->used;
        frame.irregular = FALSE;
        episode->remaining = LatencyStateStep (&episode->search, &frame, &locked);
        if (locked)
        {
            /* The search has locked on the fill itself, so silence noted earlier is no longer
               owed. */
            tracking->silenceWords = 0;
            episode->done = 1;
            episode->active = 0;
        }
    }
    return episode->done ? 0 : episode->remaining;
}

void EpisodeEnd (PSTREAM_TRACKING tracking, LONG applied, ULONG owed)
{
    PBLOCK_SIZE_EPISODE episode = &tracking->episode;

    /* Counted ahead of the early returns, so the total also covers frames spent in the search or
       in fallback. */
    episode->totalTaken += (LONG64) owed + applied;
    if (episode->searchStarted)
    {
        LatencyStateApplied (&episode->search, applied);
        return;
    }
    if (episode->fallback)
    {
        return;
    }
    /* Silence sent after the offset was taken adds to what remains, for example -80 and 48 owed
       give -128; before that it waits in silenceWords for the offset. Either way the settling
       starts over. */
    if (owed > 0)
    {
        if (episode->offsetTaken)
        {
            episode->remaining -= (LONG) owed;
        }
        else
        {
            tracking->silenceWords += owed;
        }
        episode->settled = 0;
        episode->settleCount = 0;
        episode->settledMinFill = TRACKING_NONE;
    }
    episode->remaining -= applied;
    if (episode->offsetTaken && episode->remaining == 0)
    {
        /* If one frame applied the whole offset, the new low point can be computed: 200 before the
           write and -128 applied give 72, which is in range, so the two-write check is skipped.
           The 64-bit sum keeps a negative result negative, and it fails the range test. */
        const BOOLEAN quiet = !episode->moved && owed == 0 && episode->fillAtWrite != TRACKING_NONE;
        const LONG64 settledFill = (LONG64) applied + episode->fillAtWrite;

        episode->settled = 1;
        if (quiet && settledFill >= EPISODE_MIN_FILL && settledFill <= EPISODE_MAX_FILL)
        {
            episode->settledMinFill = (ULONG) settledFill;
            episode->done = 1;
            episode->active = 0;
            return;
        }
    }
    if (applied != 0)
    {
        /* Set only after the test above, so the first frame that applies words still counts as
           quiet. */
        episode->moved = 1;
    }
}
