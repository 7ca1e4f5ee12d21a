/*
    The kernel calls that drivers on this platform use: interrupt request levels, interlocked
    operations, pool, memory descriptor lists and their mapping into processes, process
    attachment and references, rundown protection, structured exception guards.

    The implementation enforces the rules drivers rely on: a rule broken is reported to the
    platform's verifier (a test failure), see Verifier.h.
*/
#ifndef QTAVO_WDM_H
#define QTAVO_WDM_H

#include "guiddef.h"
#include "kmdf/basetypes.h"
#include "ntstatus.h"

#include <setjmp.h>
#include <string.h>

KX_BEGIN_DECLS

/* ------------------------------------------------------------------ interrupt request levels */
typedef UCHAR KIRQL, *PKIRQL;
#define PASSIVE_LEVEL  0
#define APC_LEVEL      1
#define DISPATCH_LEVEL 2

KIRQL KeGetCurrentIrql (void);

/* Pageable code runs at or below APC level; the check reports code that runs above it. */
void KxCheckPagedCode (const char* function);
#define PAGED_CODE() KxCheckPagedCode (__func__)

/* The driver's own assertions: a failed one is reported to the verifier. Compiled out where
   NDEBUG is defined, as they are outside a checked build on Windows. */
#ifdef NDEBUG
#define NT_ASSERT(expression) ((void) 0)
#else
void KxAssertionFailed (const char* expression, const char* file, int line);
#define NT_ASSERT(expression) ((expression) ? (void) 0 : KxAssertionFailed (#expression, __FILE__, __LINE__))
#endif

/* ------------------------------------------------------------------ processor modes, access */
typedef CCHAR KPROCESSOR_MODE;
typedef enum _MODE { KernelMode = 0, UserMode = 1 } MODE;

#define FILE_READ_DATA   0x0001u
#define FILE_WRITE_DATA  0x0002u
#define FILE_APPEND_DATA 0x0004u

typedef struct _IO_SECURITY_CONTEXT
{
    PVOID       SecurityQos;
    PVOID       AccessState;
    ACCESS_MASK DesiredAccess;     /* specific rights, generic ones already mapped */
    ULONG       FullCreateOptions;
} IO_SECURITY_CONTEXT, *PIO_SECURITY_CONTEXT;

/* ------------------------------------------------------------------ interlocked operations */
/* A word a test watches (kmdf::WordWatch): its reactions run on the writing thread, before an
   interlocked write to the word and after one that changed it. */
extern volatile LONG* KxWatchedWord;
void KxWatchedWordWriting (void);
void KxWatchedWordChanged (void);

FORCEINLINE BOOLEAN KxIsWatched (volatile LONG* target)
{
    return __atomic_load_n (&KxWatchedWord, __ATOMIC_ACQUIRE) == target;
}

FORCEINLINE LONG InterlockedExchange (volatile LONG* target, LONG value)
{
    const BOOLEAN watched = KxIsWatched (target);
    LONG previous;

    if (watched)
        KxWatchedWordWriting();
    previous = __atomic_exchange_n (target, value, __ATOMIC_SEQ_CST);
    if (watched && previous != value)
        KxWatchedWordChanged();
    return previous;
}

/* A compare-exchange whose exchange value is its comparand only reads: it is no write to watch. */
FORCEINLINE LONG InterlockedCompareExchange (volatile LONG* target, LONG exchange, LONG comparand)
{
    const BOOLEAN watched = exchange != comparand && KxIsWatched (target);
    BOOLEAN exchanged;

    if (watched)
        KxWatchedWordWriting();
    exchanged = __atomic_compare_exchange_n (target, &comparand, exchange, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    if (watched && exchanged)
        KxWatchedWordChanged();
    return comparand;
}

FORCEINLINE LONG InterlockedIncrement (volatile LONG* target)
{
    return __atomic_add_fetch (target, 1, __ATOMIC_SEQ_CST);
}

FORCEINLINE LONG InterlockedDecrement (volatile LONG* target)
{
    return __atomic_sub_fetch (target, 1, __ATOMIC_SEQ_CST);
}

/* ------------------------------------------------------------------ pool */
#define RtlZeroMemory(destination, length) memset ((destination), 0, (length))

typedef ULONG64 POOL_FLAGS;
#define POOL_FLAG_UNINITIALIZED  0x0000000000000002ULL
#define POOL_FLAG_NON_PAGED      0x0000000000000040ULL
#define POOL_FLAG_PAGED          0x0000000000000100ULL

typedef enum _POOL_TYPE { NonPagedPool = 0, PagedPool = 1, NonPagedPoolNx = 512 } POOL_TYPE;

/* Zero-filled unless POOL_FLAG_UNINITIALIZED; NULL when the pool is exhausted. */
PVOID ExAllocatePool2 (POOL_FLAGS flags, SIZE_T numberOfBytes, ULONG tag);
void  ExFreePoolWithTag (PVOID p, ULONG tag);

/* ------------------------------------------------------------------ memory descriptor lists */
typedef struct _MDL MDL, *PMDL;
typedef struct _IRP IRP, *PIRP;

typedef enum _MEMORY_CACHING_TYPE { MmNonCached = 0, MmCached = 1, MmWriteCombined = 2 } MEMORY_CACHING_TYPE;
#define LowPagePriority    0
#define NormalPagePriority 16
#define HighPagePriority   32

PMDL  IoAllocateMdl (PVOID virtualAddress, ULONG length, BOOLEAN secondaryBuffer, BOOLEAN chargeQuota, PIRP irp);
void  MmBuildMdlForNonPagedPool (PMDL mdl);
void  IoFreeMdl (PMDL mdl);
/* UserMode maps the described pages into the current process; a failure raises an exception
   unless bugCheckOnFailure is set. KernelMode returns the system address. */
PVOID MmMapLockedPagesSpecifyCache (PMDL mdl, KPROCESSOR_MODE accessMode, MEMORY_CACHING_TYPE cacheType,
                                    PVOID requestedAddress, ULONG bugCheckOnFailure, ULONG priority);
/* A user-mode view is unmapped in the process it was mapped into, which must be current. */
void  MmUnmapLockedPages (PVOID baseAddress, PMDL mdl);

/* ------------------------------------------------------------------ processes and objects */
typedef struct _KPROCESS* PEPROCESS;
typedef struct _KPROCESS* PRKPROCESS;

typedef struct _KAPC_STATE
{
    PVOID SavedProcess;
    PVOID Reserved[3];
} KAPC_STATE, *PKAPC_STATE, *PRKAPC_STATE;

PEPROCESS IoGetCurrentProcess (void);
void KeStackAttachProcess (PRKPROCESS process, PRKAPC_STATE apcState);
void KeUnstackDetachProcess (PRKAPC_STATE apcState);

LONG_PTR ObfReferenceObject (PVOID object);
LONG_PTR ObfDereferenceObject (PVOID object);
#define ObReferenceObject(object)   ObfReferenceObject (object)
#define ObDereferenceObject(object) ObfDereferenceObject (object)

/* ------------------------------------------------------------------ rundown protection */
typedef struct _EX_RUNDOWN_REF
{
    volatile ULONG_PTR Count;     /* bit 0: rundown begun; the rest: 2 x holders */
} EX_RUNDOWN_REF, *PEX_RUNDOWN_REF;

void    ExInitializeRundownProtection (PEX_RUNDOWN_REF rundown);
void    ExReInitializeRundownProtection (PEX_RUNDOWN_REF rundown);
BOOLEAN ExAcquireRundownProtection (PEX_RUNDOWN_REF rundown);
void    ExReleaseRundownProtection (PEX_RUNDOWN_REF rundown);
/* Waits (passive level only) until every holder has released; later acquires fail. */
void    ExWaitForRundownProtectionRelease (PEX_RUNDOWN_REF rundown);

/* ------------------------------------------------------------------ structured exception guards
   __try / __except on this platform: a guard frame per __try, entered with setjmp. A call that
   raises (KxRaiseStatus) returns into the innermost guard's __except block. Leave a __try block
   only by falling off its end. */
typedef struct _KX_EXCEPTION_FRAME
{
    jmp_buf Context;
    struct _KX_EXCEPTION_FRAME* Outer;
    NTSTATUS Code;
    int State;
} KX_EXCEPTION_FRAME;

int  KxExceptionFrameStep (KX_EXCEPTION_FRAME* frame);
int  KxExceptionFrameFilter (KX_EXCEPTION_FRAME* frame, LONG disposition);
void KxRaiseStatus (NTSTATUS status);

#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_CONTINUE_SEARCH 0

/* C only: in C++ these names belong to the standard library. */
#ifndef __cplusplus
#define __try                                                                                 \
    for (KX_EXCEPTION_FRAME kxFrame_ = { .State = 0 }; KxExceptionFrameStep (&kxFrame_);)    \
        if (setjmp (kxFrame_.Context) == 0)
#define __except(filter) else if (KxExceptionFrameFilter (&kxFrame_, (filter)))
#define GetExceptionCode() (kxFrame_.Code)
#endif

/* ------------------------------------------------------------------ driver objects */
typedef struct _DRIVER_OBJECT
{
    PVOID DriverExtension;
    UNICODE_STRING DriverName;
} DRIVER_OBJECT, *PDRIVER_OBJECT;

typedef NTSTATUS DRIVER_INITIALIZE (PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath);
typedef DRIVER_INITIALIZE* PDRIVER_INITIALIZE;

KX_END_DECLS

#endif /* QTAVO_WDM_H */
