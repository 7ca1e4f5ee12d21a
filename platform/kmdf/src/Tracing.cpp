/*
 * Keeps a registered flag in each trace provider and reports an event written while the flag is
 * not set.
 */
#include "Objects.h"

#include <TraceLoggingProvider.h>

extern "C" {

NTSTATUS TraceLoggingRegister (TraceLoggingHProvider provider)
{
    InterlockedExchange (&provider->Registered, 1);
    return STATUS_SUCCESS;
}

void TraceLoggingUnregister (TraceLoggingHProvider provider)
{
    InterlockedExchange (&provider->Registered, 0);
}

void KxTraceLoggingWrite (TraceLoggingHProvider provider, const char* eventName)
{
    // Exchanging 1 for 1 changes nothing, so this is simply an atomic read of the flag.
    if (InterlockedCompareExchange (&provider->Registered, 1, 1) != 1)
        kmdf::reportViolation (kmdf::Rule::traceProviderNotRegistered, eventName);
}

} // extern "C"
