/*
 * Holds the failures that tests inject, in one mutex-guarded store for the whole process, until a
 * matching call takes them.
 */
#include "Context.h"

#include <map>
#include <mutex>

namespace kmdf
{

namespace
{
    std::mutex mutex;
    std::multimap<InjectableCall, NTSTATUS> injected;
}

void failNextCall (InjectableCall call, std::int32_t status)
{
    std::lock_guard lock (mutex);
    injected.emplace (call, status);
}

void clearInjectedFailures()
{
    std::lock_guard lock (mutex);
    injected.clear();
}

std::optional<NTSTATUS> detail::takeInjectedFailure (InjectableCall call)
{
    std::lock_guard lock (mutex);
    const auto found = injected.find (call);
    if (found == injected.end())
        return std::nullopt;
    const auto status = found->second;
    // Erasing by iterator removes one entry; erasing by key would drop further failures queued for
    // this call.
    injected.erase (found);
    return status;
}

} // namespace kmdf
