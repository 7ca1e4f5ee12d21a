/*
 * Keeps the framework's objects in a parent-child tree and in a registry of live addresses.
 * Construction enters an object in both, lookup turns a handle into a pointer only while its
 * address is registered, and deleteObject takes a subtree down from the leaves. One mutex guards
 * the registry and the child lists. It is released before callbacks run or a bad handle is
 * reported, so a callback can itself look up, create or delete objects.
 */
#include "Objects.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace kmdf::detail
{

namespace
{
    std::mutex registryMutex;
    std::unordered_set<const Object*> registry;
}

Object::Object (Object* parentObject, const WDF_OBJECT_ATTRIBUTES* attributes)
    : parent (parentObject)
{
    if (attributes != nullptr)
    {
        cleanupCallback = attributes->EvtCleanupCallback;
        destroyCallback = attributes->EvtDestroyCallback;
        if (attributes->ContextTypeInfo != nullptr)
        {
            contextType = attributes->ContextTypeInfo;
            // An override can only enlarge the context: with a ContextSize of 64, an override of 0
            // gives 64 bytes and one of 100 gives 100.
            const auto bytes = std::max (attributes->ContextSizeOverride, contextType->ContextSize);
            contextStorage.reset (new std::byte[bytes]());
        }
    }

    std::lock_guard lock (registryMutex);
    registry.insert (this);
    if (parent != nullptr)
        parent->children.push_back (this);
}

Object::~Object() = default;

void* Object::context (const WDF_OBJECT_CONTEXT_TYPE_INFO* typeInfo)
{
    // Types are matched by name, not by address, so two type records with the same ContextName
    // reach the same context.
    if (contextType == nullptr || typeInfo == nullptr || std::strcmp (contextType->ContextName, typeInfo->ContextName) != 0)
        return nullptr;
    return contextStorage.get();
}

Object* parentFrom (const WDF_OBJECT_ATTRIBUTES* attributes, Object* defaultParent)
{
    // A null result can mean that no parent was named and the default is null, or that the named
    // one is not live, which lookup has then reported.
    if (attributes == nullptr || attributes->ParentObject == nullptr)
        return defaultParent;
    return lookup (attributes->ParentObject, "ParentObject");
}

void deleteObject (Object* object)
{
    std::vector<Object*> children;
    {
        std::lock_guard lock (registryMutex);
        // Emptying the member list first keeps this iteration intact, because each child erases
        // itself from its parent's list as it goes. The lock must end here too: the recursive
        // calls take the same mutex, which is not recursive.
        children.swap (object->children);
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        deleteObject (*it);

    // Both callbacks run while the object is still registered, so its handle and context work
    // inside them; its children are already gone.
    if (object->cleanupCallback != nullptr)
        object->cleanupCallback (object);
    if (object->destroyCallback != nullptr)
        object->destroyCallback (object);

    {
        std::lock_guard lock (registryMutex);
        registry.erase (object);
        if (object->parent != nullptr)
            std::erase (object->parent->children, object);
    }
    delete object;
}

Object* lookup (const void* handle, const char* call)
{
    {
        std::lock_guard lock (registryMutex);
        // The address is only compared here, not followed, so a handle to a freed object can be
        // tested without touching its memory.
        if (handle != nullptr && registry.contains (static_cast<const Object*> (handle)))
            return const_cast<Object*> (static_cast<const Object*> (handle));
    }
    reportViolation (Rule::invalidHandle, std::string (call) + ": the handle names no live object");
    return nullptr;
}

Driver::Driver (const WDF_OBJECT_ATTRIBUTES* attributes, const WDF_DRIVER_CONFIG& driverConfig)
    : Object (nullptr, attributes), config (driverConfig)
{
}

// The class declares storage before data, so the bytes are already allocated when data takes their
// address.
Memory::Memory (Object* parentObject, const WDF_OBJECT_ATTRIBUTES* attributes, std::size_t size)
    : Object (parentObject, attributes),
      storage (new std::byte[size]()),
      data (storage.get()),
      length (size)
{
    // Memory over an external buffer keeps the default of false, so WdfObjectDelete refuses it and
    // it goes when its parent is deleted.
    deletableByDriver = true;
}

Memory::Memory (Object* parentObject, void* external, std::size_t size)
    : Object (parentObject, nullptr), data (external), length (size)
{
}

} // namespace kmdf::detail

using namespace kmdf::detail;

extern "C" {

PVOID WdfObjectGetTypedContextWorker (WDFOBJECT handle, PCWDF_OBJECT_CONTEXT_TYPE_INFO typeInfo)
{
    auto* object = lookup (handle, "WdfObjectGetTypedContextWorker");
    return object == nullptr ? nullptr : object->context (typeInfo);
}

void WdfObjectDelete (WDFOBJECT handle)
{
    auto* object = lookup (handle, "WdfObjectDelete");
    if (object == nullptr)
        return;
    if (! object->deletableByDriver)
    {
        kmdf::reportViolation (kmdf::Rule::objectNotDeletable, "WdfObjectDelete");
        return;
    }
    // An I/O target keeps pointers to the requests it has outstanding, so a request must not be
    // freed before its transfer completes.
    if (auto* request = dynamic_cast<Request*> (object); request != nullptr && request->inFlight)
    {
        kmdf::reportViolation (kmdf::Rule::objectNotDeletable, "WdfObjectDelete: request still in flight");
        return;
    }
    deleteObject (object);
}

NTSTATUS WdfDriverCreate (PDRIVER_OBJECT driverObject, PCUNICODE_STRING, PWDF_OBJECT_ATTRIBUTES driverAttributes,
                          PWDF_DRIVER_CONFIG driverConfig, WDFDRIVER* driver)
{
    if (driverObject == nullptr || driverConfig == nullptr)
        return STATUS_INVALID_PARAMETER;
    // sizeMatches accepts a null pointer. That suits the optional attributes, but driverConfig has
    // to be tested for null beforehand because it is read below.
    if (! sizeMatches (driverConfig, "WdfDriverCreate") || ! sizeMatches (driverAttributes, "WdfDriverCreate"))
        return STATUS_INFO_LENGTH_MISMATCH;
    if (driverConfig->EvtDriverDeviceAdd == nullptr)
        return STATUS_INVALID_PARAMETER;
    auto* created = new Driver (driverAttributes, *driverConfig);
    driverObject->DriverExtension = created;
    if (driver != nullptr)
        *driver = created->handle<WDFDRIVER>();
    return STATUS_SUCCESS;
}

NTSTATUS WdfMemoryCreate (PWDF_OBJECT_ATTRIBUTES attributes, POOL_TYPE, ULONG, size_t bufferSize, WDFMEMORY* memory, PVOID* buffer)
{
    if (memory == nullptr || bufferSize == 0)
        return STATUS_INVALID_PARAMETER;
    if (! sizeMatches (attributes, "WdfMemoryCreate"))
        return STATUS_INFO_LENGTH_MISMATCH;
    // Without a named parent the memory belongs to no other object and lives until the driver
    // deletes it.
    auto* parent = parentFrom (attributes, nullptr);
    auto* created = new Memory (parent, attributes, bufferSize);
    *memory = created->handle<WDFMEMORY>();
    if (buffer != nullptr)
        *buffer = created->buffer();
    return STATUS_SUCCESS;
}

PVOID WdfMemoryGetBuffer (WDFMEMORY handle, size_t* bufferSize)
{
    auto* memory = lookupAs<Memory> (handle, "WdfMemoryGetBuffer");
    if (memory == nullptr)
        return nullptr;
    if (bufferSize != nullptr)
        *bufferSize = memory->size();
    return memory->buffer();
}

} // extern "C"
