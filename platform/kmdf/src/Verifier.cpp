/*
 * Collects breaches of kernel rules, or ends the process at a breach when nothing is collecting.
 * Reports come in through reportViolation, called directly or by the C assertion hook at the end,
 * and go either to a process-wide list or to standard error followed by abort. A ViolationRecorder
 * chooses between the two by raising a flag in its constructor and lowering it in its destructor.
 * Flag and list are shared by all threads and recorders under one mutex, so recorders must not
 * overlap in time.
 */
#include "Verifier.h"

#include <wdm.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace kmdf
{

namespace
{
    // Guards the two variables below. It is not recursive, so code holding it must not call
    // another function that locks it; ruleName takes no lock and may be called.
    std::mutex mutex;
    bool recording = false;
    std::vector<Violation> recorded;
}

std::string_view ruleName (Rule rule)
{
    // There is no default label, so a compiler that checks enum switches can point out a rule
    // added without a text. A value outside the list falls through to the return below.
    switch (rule)
    {
        case Rule::requestCompletedTwice:             return "request completed twice";
        case Rule::requestUsedAfterCompletion:        return "request used after its completion";
        case Rule::waitAtRaisedIrql:                  return "wait above passive level";
        case Rule::lockNotHeld:                       return "lock released without being held";
        case Rule::lockAcquiredRecursively:           return "lock acquired recursively";
        case Rule::pagedCodeAtRaisedIrql:             return "pageable code above APC level";
        case Rule::invalidHandle:                     return "invalid or stale handle";
        case Rule::objectNotDeletable:                return "object deleted that the driver does not own";
        case Rule::requestSentWhilePending:           return "request sent while in flight";
        case Rule::requestReusedWhilePending:         return "request reused while in flight";
        case Rule::userMappingOutsideClientProcess:   return "user-mode mapping outside a client process";
        case Rule::unmapOutsideOwningProcess:         return "view unmapped outside the process that holds it";
        case Rule::mdlFreedWhileMapped:               return "memory descriptor list freed while mapped";
        case Rule::invalidMdl:                        return "invalid memory descriptor list";
        case Rule::viewLeaked:                        return "user-mode view left mapped";
        case Rule::processReferenceLeaked:            return "process reference leaked";
        case Rule::poolLeaked:                        return "pool allocation leaked";
        case Rule::poolTagMismatch:                   return "pool freed with another tag or twice";
        case Rule::unhandledException:                return "exception raised outside a guard";
        case Rule::traceProviderNotRegistered:        return "trace event through an unregistered provider";
        case Rule::informationExceedsBuffer:          return "completion information larger than the buffer";
        case Rule::deviceInitMisused:                 return "device initialisation used after the device was created";
        case Rule::structureSizeMismatch:             return "structure passed without its initialisation";
        case Rule::driverAssertionFailed:             return "driver assertion failed";
    }
    return "unknown rule";
}

ViolationRecorder::ViolationRecorder()
{
    std::lock_guard lock (mutex);
    recording = true;
    recorded.clear();
}

ViolationRecorder::~ViolationRecorder()
{
    std::lock_guard lock (mutex);
    recording = false;
    recorded.clear();
}

std::vector<Violation> ViolationRecorder::violations() const
{
    // The list is copied under the lock, so the caller can walk the result while other threads go
    // on reporting.
    std::lock_guard lock (mutex);
    return recorded;
}

std::size_t ViolationRecorder::count (Rule rule) const
{
    std::lock_guard lock (mutex);
    std::size_t matches = 0;
    for (const auto& violation : recorded)
        matches += violation.rule == rule ? 1 : 0;
    return matches;
}

void ViolationRecorder::clear()
{
    std::lock_guard lock (mutex);
    recorded.clear();
}

void reportViolation (Rule rule, std::string detail)
{
    std::lock_guard lock (mutex);
    // With a recorder alive this function returns, so the reporting code must be able to carry on
    // after the breach.
    if (recording)
    {
        recorded.push_back ({ rule, std::move (detail) });
        return;
    }
    // A string_view need not end in a zero, so its length goes in as the precision.
    std::fprintf (stderr, "kernel rule broken: %.*s: %s\n", static_cast<int> (ruleName (rule).size()),
                  ruleName (rule).data(), detail.c_str());
    std::abort();
}

} // namespace kmdf

extern "C" void KxAssertionFailed (const char* expression, const char* file, int line)
{
    kmdf::reportViolation (kmdf::Rule::driverAssertionFailed,
                           std::string (expression) + " at " + file + ":" + std::to_string (line));
}
