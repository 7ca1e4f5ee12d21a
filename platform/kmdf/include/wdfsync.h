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

/* Whether the calling thread holds the lock, for a driver's assertions: the framework cannot say,
   this platform can (KX_LOCK_HOLDER_KNOWN). */
#define KX_LOCK_HOLDER_KNOWN 1
BOOLEAN  KxWaitLockHeld (WDFWAITLOCK lock);
BOOLEAN  KxSpinLockHeld (WDFSPINLOCK spinLock);

KX_END_DECLS

#endif /* QTAVO_WDFSYNC_H */
