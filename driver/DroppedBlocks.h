/* How many blocks a host that dropped blocks after a hold-up dropped: the time between its writes
   counts them, the fill checks the count. Used by the frame scheduler under spinLock. */
#ifndef QTAVO_DRIVER_DROPPED_BLOCKS_H
#define QTAVO_DRIVER_DROPPED_BLOCKS_H

#include "Private.h"

/* A frame of steady play, no re-alignment running: its fill at the frame's start. */
void NoteSteadyFill (PFILL_PEAK peak, ULONG used);

/* Starts the check of droppedWords when the steady fill is known and a block is short enough for
   the time, counted in whole frames, to miss one. */
void StartDropCheck (PDROP_CHECK check, const FILL_PEAK* peak, LONG droppedWords, ULONG blockWords, ULONG slots);

BOOLEAN DropCheckRuns (const DROP_CHECK* check);

/* One frame's fill, less the words the re-alignment still skips (plus those it holds back);
   TRUE once the check has seen enough frames. */
BOOLEAN WatchDropCheck (PDROP_CHECK check, LONG settledFill);

/* Ends the check: the words by which the dropped blocks were more than counted (negative: fewer). */
LONG EndDropCheck (PDROP_CHECK check);

#endif /* QTAVO_DRIVER_DROPPED_BLOCKS_H */
