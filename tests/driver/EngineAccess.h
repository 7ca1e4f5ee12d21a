#pragma once

// The driver's own declarations, for tests that look inside its device context or call its pure
// routines directly.

#include "DriverTestBed.h"

extern "C" {
#include "Private.h"
}

inline PDEVICE_CONTEXT deviceContextOf (DriverTestBed& bed)
{
    return DeviceGetContext (kmdf::Host::frameworkDevice (bed.device()));
}
