/* Block-size request episodes, stepped by the frame scheduler under spinLock. */
#ifndef QTAVO_DRIVER_EPISODE_H
#define QTAVO_DRIVER_EPISODE_H

#include "Private.h"

typedef struct _EPISODE_INPUT
{
    ULONG slots;
    ULONG writeIndex;
    ULONG used;
    ULONG targetFill;
    ULONG requestEcho;
    ULONG requestOffset;
} EPISODE_INPUT;

void EpisodeStart (PSTREAM_TRACKING tracking, ULONG requestId, ULONG targetFill, ULONG writeIndex);
/* The frame's correction: negative skips words, positive withholds them. */
LONG EpisodeStep (PSTREAM_TRACKING tracking, const EPISODE_INPUT* input);
/* What the frame actually did: applied words, and the words owed when nothing could be taken. */
void EpisodeEnd (PSTREAM_TRACKING tracking, LONG applied, ULONG owed);

#endif /* QTAVO_DRIVER_EPISODE_H */
