#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kmdf
{

/** The rules of the kernel and the framework that this platform checks. On Windows breaking one
    of them crashes the machine or corrupts memory; here it is reported. */
enum class Rule
{
    requestCompletedTwice,
    requestUsedAfterCompletion,
    waitAtRaisedIrql,
    lockNotHeld,
    lockAcquiredRecursively,
    pagedCodeAtRaisedIrql,
    invalidHandle,
    objectNotDeletable,
    requestSentWhilePending,
    requestReusedWhilePending,
    userMappingOutsideClientProcess,
    unmapOutsideOwningProcess,
    mdlFreedWhileMapped,
    invalidMdl,
    viewLeaked,
    processReferenceLeaked,
    poolLeaked,
    poolTagMismatch,
    unhandledException,
    traceProviderNotRegistered,
    informationExceedsBuffer,
    deviceInitMisused,
    structureSizeMismatch,
    driverAssertionFailed
};

std::string_view ruleName (Rule rule);

struct Violation
{
    Rule rule;
    std::string detail;
};

/** While a recorder exists, violations are collected in it; without one, a violation prints its
    rule and aborts the process, as a bug check would. One recorder at a time. */
class ViolationRecorder
{
public:
    ViolationRecorder();
    ~ViolationRecorder();

    ViolationRecorder (const ViolationRecorder&) = delete;
    ViolationRecorder& operator= (const ViolationRecorder&) = delete;

    std::vector<Violation> violations() const;
    std::size_t count (Rule rule) const;
    void clear();
};

/** Reports a broken rule (used by the platform's own implementation). */
void reportViolation (Rule rule, std::string detail);

} // namespace kmdf
