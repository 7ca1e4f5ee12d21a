/*
 * Keeps the process-wide map from handles to objects, where a handle is the object's own address
 * and one mutex guards each access.
 */
#include "Objects.h"

namespace win32
{

namespace
{
    std::mutex tableMutex;
    std::map<const void*, std::shared_ptr<Object>>& table()
    {
        static std::map<const void*, std::shared_ptr<Object>> objects;
        return objects;
    }
}

HANDLE ObjectTable::insert (std::shared_ptr<Object> object)
{
    HANDLE handle = object.get();
    std::lock_guard lock (tableMutex);
    table().emplace (handle, std::move (object));
    return handle;
}

std::shared_ptr<Object> ObjectTable::lookup (const void* handle, bool (*removeIf) (const Object&))
{
    std::lock_guard lock (tableMutex);
    const auto found = table().find (handle);
    if (found == table().end())
        return nullptr;
    auto object = found->second;
    if (removeIf == nullptr)
        return object;
    if (! removeIf (*object))
        return nullptr;
    // The local copy still owns the object, so its destructor cannot run while the table is
    // locked.
    table().erase (found);
    return object;
}

} // namespace win32
