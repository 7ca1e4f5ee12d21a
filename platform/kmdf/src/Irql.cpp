/*
 * Emulates the interrupt request level as one number per thread, which scopes raise and restore
 * and which the wait and paged-code checks compare with their limits.
 */
#include "Objects.h"

namespace kmdf::detail
{

namespace
{
    thread_local KIRQL irql = PASSIVE_LEVEL;
}

KIRQL currentIrql() noexcept { return irql; }
void setIrql (KIRQL level) noexcept { irql = level; }

DispatchLevelScope::DispatchLevelScope() noexcept : previous (irql) { irql = DISPATCH_LEVEL; }
DispatchLevelScope::~DispatchLevelScope() { irql = previous; }

void checkMayWait (const char* call)
{
    // APC_LEVEL already fails this test, while KxCheckPagedCode still accepts it.
    if (irql > PASSIVE_LEVEL)
        reportViolation (Rule::waitAtRaisedIrql, std::string (call) + " at level " + std::to_string (irql));
}

} // namespace kmdf::detail

extern "C" {

KIRQL KeGetCurrentIrql (void) { return kmdf::detail::currentIrql(); }

void KxCheckPagedCode (const char* function)
{
    if (kmdf::detail::currentIrql() > APC_LEVEL)
        kmdf::reportViolation (kmdf::Rule::pagedCodeAtRaisedIrql, function);
}

} // extern "C"
