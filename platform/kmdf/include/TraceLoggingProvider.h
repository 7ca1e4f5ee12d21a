/*
    Software tracing on this platform: providers register and unregister, and events written
    through a provider that is not registered are reported. Event fields are not recorded.
*/
#ifndef QTAVO_TRACELOGGINGPROVIDER_H
#define QTAVO_TRACELOGGINGPROVIDER_H

#include "wdm.h"

KX_BEGIN_DECLS

typedef struct _TLG_PROVIDER
{
    const char* Name;
    volatile LONG Registered;
} TLG_PROVIDER;
typedef TLG_PROVIDER* TraceLoggingHProvider;

#define TRACELOGGING_DECLARE_PROVIDER(handle) EXTERN_C TraceLoggingHProvider const handle
/* The identity (a parenthesised GUID) is Windows' business; it is not used here. */
#define TRACELOGGING_DEFINE_PROVIDER(handle, providerName, providerId)                              \
    static TLG_PROVIDER handle##_Storage = { providerName, 0 };                                     \
    KX_EXTERN_DEFINITION TraceLoggingHProvider const handle = &handle##_Storage

NTSTATUS TraceLoggingRegister (TraceLoggingHProvider provider);
void     TraceLoggingUnregister (TraceLoggingHProvider provider);
void     KxTraceLoggingWrite (TraceLoggingHProvider provider, const char* eventName);

#define TraceLoggingWrite(provider, eventName, ...) KxTraceLoggingWrite ((provider), (eventName))

KX_END_DECLS

#endif /* QTAVO_TRACELOGGINGPROVIDER_H */
