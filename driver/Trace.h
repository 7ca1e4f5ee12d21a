/* The driver's software tracing: one provider, registered for the driver object's lifetime. */
#ifndef QTAVO_DRIVER_TRACE_H
#define QTAVO_DRIVER_TRACE_H

#include <TraceLoggingProvider.h>

TRACELOGGING_DECLARE_PROVIDER (QTavoTraceProvider);

#endif /* QTAVO_DRIVER_TRACE_H */
