/* The kernel header a framework driver includes first. */
#ifndef QTAVO_NTDDK_H
#define QTAVO_NTDDK_H

#include "wdm.h"

#endif /* QTAVO_NTDDK_H */
