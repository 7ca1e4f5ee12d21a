/* Framework locks. Wait locks are taken at passive level only; spin locks raise the level to
   dispatch until released, and nothing may wait while one is held. */
#ifndef QTAVO_WDFSYNC_H
#define QTAVO_WDFSYNC_H

#include "wdftypes.h"

KX_BEGIN_DECLS

NTSTATUS WdfWaitLockCreate (PWDF_OBJECT_ATTRIBUTES lockAttributes, WDFWAITLOCK* lock);
/* timeout: NULL waits for ever; a relative time (negative, 100-ns units) gives STATUS_TIMEOUT. */
NTSTATUS WdfWaitLockAcquire (WDFWAITLOCK lock, PLONGLONG timeout);
void     WdfWaitLockRelease (WDFWAITLOCK lock);

NTSTATUS WdfSpinLockCreate (PWDF_OBJECT_ATTRIBUTES spinLockAttributes, WDFSPINLOCK* spinLock);
void     WdfSpinLockAcquire (WDFSPINLOCK spinLock);
void     WdfSpinLockRelease (WDFSPINLOCK spinLock);

KX_END_DECLS

#endif /* QTAVO_WDFSYNC_H */
