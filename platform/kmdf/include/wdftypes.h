/* Handles, shared enumerations and attributes of the driver framework on this platform. */
#ifndef QTAVO_WDFTYPES_H
#define QTAVO_WDFTYPES_H

#include "wdm.h"

#include <string.h>

/* Gives the framework headers their common vocabulary: handle types, attributes for creating
   objects, and typed contexts attached to those objects. A driver declares a context type with a
   macro, which generates a type description and an accessor. It passes the description in the
   attributes at creation and later uses the accessor to get from a handle to its own data. Both
   sides must name the same context type, since the lookup goes by that description. */
KX_BEGIN_DECLS

/* Every framework handle converts to WDFOBJECT. */
typedef void* WDFOBJECT;
typedef void* WDFCONTEXT;
/* Each handle points to its own incomplete structure, so the compiler rejects a queue where a
   request is expected, while the conversion to void* stays implicit. */
typedef struct WDFDRIVER__*       WDFDRIVER;
typedef struct WDFDEVICE__*       WDFDEVICE;
typedef struct WDFQUEUE__*        WDFQUEUE;
typedef struct WDFREQUEST__*      WDFREQUEST;
typedef struct WDFFILEOBJECT__*   WDFFILEOBJECT;
typedef struct WDFMEMORY__*       WDFMEMORY;
typedef struct WDFWAITLOCK__*     WDFWAITLOCK;
typedef struct WDFSPINLOCK__*     WDFSPINLOCK;
typedef struct WDFIOTARGET__*     WDFIOTARGET;
typedef struct WDFCMRESLIST__*    WDFCMRESLIST;
typedef struct WDFUSBDEVICE__*    WDFUSBDEVICE;
typedef struct WDFUSBINTERFACE__* WDFUSBINTERFACE;
typedef struct WDFUSBPIPE__*      WDFUSBPIPE;
typedef struct WDFDEVICE_INIT     WDFDEVICE_INIT, *PWDFDEVICE_INIT;

#define WDF_NO_HANDLE            NULL
#define WDF_NO_OBJECT_ATTRIBUTES NULL
#define WDF_NO_CONTEXT           NULL

/* WdfUseDefault is 2, so a zeroed field means false and not "default". Do not test a value as a
   boolean: the default would count as true. */
typedef enum _WDF_TRI_STATE { WdfFalse = 0, WdfTrue = 1, WdfUseDefault = 2 } WDF_TRI_STATE;

typedef enum _WDF_EXECUTION_LEVEL
{
    WdfExecutionLevelInvalid = 0,
    WdfExecutionLevelInheritFromParent,
    WdfExecutionLevelPassive,
    WdfExecutionLevelDispatch
} WDF_EXECUTION_LEVEL;

typedef enum _WDF_SYNCHRONIZATION_SCOPE
{
    WdfSynchronizationScopeInvalid = 0,
    WdfSynchronizationScopeInheritFromParent,
    WdfSynchronizationScopeDevice,
    WdfSynchronizationScopeQueue,
    WdfSynchronizationScopeNone
} WDF_SYNCHRONIZATION_SCOPE;

/* ------------------------------------------------------------------ object contexts */
typedef struct _WDF_OBJECT_CONTEXT_TYPE_INFO
{
    ULONG Size;
    PCSTR ContextName;     /* identifies the type */
    size_t ContextSize;
} WDF_OBJECT_CONTEXT_TYPE_INFO, *PWDF_OBJECT_CONTEXT_TYPE_INFO;
typedef const WDF_OBJECT_CONTEXT_TYPE_INFO* PCWDF_OBJECT_CONTEXT_TYPE_INFO;

/* Cleanup runs when deletion of the object begins; destroy runs later, once the last reference is
   gone, and is the last moment the context exists. */
typedef void EVT_WDF_OBJECT_CONTEXT_CLEANUP (WDFOBJECT object);
typedef EVT_WDF_OBJECT_CONTEXT_CLEANUP* PFN_WDF_OBJECT_CONTEXT_CLEANUP;
typedef void EVT_WDF_OBJECT_CONTEXT_DESTROY (WDFOBJECT object);
typedef EVT_WDF_OBJECT_CONTEXT_DESTROY* PFN_WDF_OBJECT_CONTEXT_DESTROY;

typedef struct _WDF_OBJECT_ATTRIBUTES
{
    ULONG Size;
    PFN_WDF_OBJECT_CONTEXT_CLEANUP EvtCleanupCallback;
    PFN_WDF_OBJECT_CONTEXT_DESTROY EvtDestroyCallback;
    WDF_EXECUTION_LEVEL ExecutionLevel;
    WDF_SYNCHRONIZATION_SCOPE SynchronizationScope;
    /* The object is deleted together with its parent, so the choice of parent sets its longest
       lifetime. */
    WDFOBJECT ParentObject;
    size_t ContextSizeOverride;
    PCWDF_OBJECT_CONTEXT_TYPE_INFO ContextTypeInfo;
} WDF_OBJECT_ATTRIBUTES, *PWDF_OBJECT_ATTRIBUTES;

FORCEINLINE void WDF_OBJECT_ATTRIBUTES_INIT (PWDF_OBJECT_ATTRIBUTES attributes)
{
    memset (attributes, 0, sizeof (*attributes));
    attributes->Size = sizeof (*attributes);
    /* Both inherit values are 1, while 0 is the invalid value, so zeroing alone would not give
       usable attributes. */
    attributes->ExecutionLevel = WdfExecutionLevelInheritFromParent;
    attributes->SynchronizationScope = WdfSynchronizationScopeInheritFromParent;
}

/* Pastes the bare type name: for a type named PIPE_CONTEXT it yields &WDF_PIPE_CONTEXT_TYPE_INFO.
   The type must have been declared with the macro below in the same source file. */
#define WDF_GET_CONTEXT_TYPE_INFO(contextType) (&WDF_##contextType##_TYPE_INFO)

/* Declares a context type and the accessor that returns it from an object's handle. */
#define WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(contextType, accessor)                                   \
    static const WDF_OBJECT_CONTEXT_TYPE_INFO WDF_##contextType##_TYPE_INFO =                      \
        { sizeof (WDF_OBJECT_CONTEXT_TYPE_INFO), #contextType, sizeof (contextType) };              \
    FORCEINLINE contextType* accessor (WDFOBJECT handle)                                            \
    {                                                                                               \
        return (contextType*) WdfObjectGetTypedContextWorker (handle, WDF_GET_CONTEXT_TYPE_INFO (contextType)); \
    }

/* Runs the plain INIT first and so wipes the structure: set the parent, callbacks and levels after
   this macro, never before. */
#define WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(attributes, contextType)                           \
    do {                                                                                            \
        WDF_OBJECT_ATTRIBUTES_INIT (attributes);                                                    \
        (attributes)->ContextTypeInfo = WDF_GET_CONTEXT_TYPE_INFO (contextType);                    \
    } while (0)

/* The type descriptions are static, so each source file including a declaration has its own copy
   at its own address; ContextName is what they share. */
PVOID WdfObjectGetTypedContextWorker (WDFOBJECT handle, PCWDF_OBJECT_CONTEXT_TYPE_INFO typeInfo);
void  WdfObjectDelete (WDFOBJECT object);

/* Relative time-outs in 100-ns units are negative. */
#define WDF_REL_TIMEOUT_IN_MS(ms) (-((LONGLONG) (ms) * 10000))

KX_END_DECLS

#endif /* QTAVO_WDFTYPES_H */
