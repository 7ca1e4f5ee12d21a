#pragma once

#include "engine/UpdateChecker.h"

/** Tests see which requests still wait for the update-check thread. */
class UpdateCheckerTestAccess
{
public:
    static bool isFirmwareCheckPending (const UpdateChecker& checker)    { return checker.firmwareCheckPending.load(); }
    static bool isFirmwarePrefetchPending (const UpdateChecker& checker) { return checker.firmwarePrefetchPending.load(); }
};
