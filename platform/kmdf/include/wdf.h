/* The kernel-mode driver framework on this platform. */
#ifndef QTAVO_WDF_H
#define QTAVO_WDF_H

#include "wdftypes.h"
#include "wdfdevice.h"
#include "wdfrequest.h"
#include "wdfsync.h"

#endif /* QTAVO_WDF_H */
