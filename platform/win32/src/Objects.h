#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <mutex>

namespace win32
{

/** Something a Win32 handle names. */
class Object
{
public:
    virtual ~Object() = default;
};

/** The process's handle table: a handle is valid from its insertion until its removal, and a call
    that looked a handle up keeps the object alive even if another thread closes it meanwhile. */
class ObjectTable
{
public:
    static HANDLE insert (std::shared_ptr<Object> object);

    template <typename T>
    static std::shared_ptr<T> find (const void* handle)
    {
        return std::dynamic_pointer_cast<T> (lookup (handle, nullptr));
    }

    /** Removes the handle if it names a T; the object itself goes with its last user. */
    template <typename T>
    static std::shared_ptr<T> remove (const void* handle)
    {
        return std::dynamic_pointer_cast<T> (lookup (handle, [] (const Object& object) { return dynamic_cast<const T*> (&object) != nullptr; }));
    }

private:
    /** With removeIf, the entry is removed when the predicate holds, and found only then. */
    static std::shared_ptr<Object> lookup (const void* handle, bool (*removeIf) (const Object&));
};

} // namespace win32
