/* Built as C: the driver's view of the shared header. The C++ test compares these figures with
   its own, so both languages agree on the layout. */
#include "QTavoProtocol.h"

size_t protocolBlockSizeAsC (void)       { return sizeof (SharedSyncBlock); }
size_t protocolTransportRunningAsC (void) { return offsetof (SharedSyncBlock, transportRunning); }
unsigned protocolKavelAsC (void)          { return (unsigned) DEVICE_MODEL_KAVEL; }
unsigned protocolReasonAsC (void)         { return (unsigned) DEVICE_HOST_REASON; }
