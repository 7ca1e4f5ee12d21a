/*
    Base types, annotations and helpers of the kernel headers on this platform. Sizes follow the
    Windows x64 data model (LONG is 32 bits, WCHAR 16 bits) whatever the host compiler's model.
*/
#ifndef QTAVO_KMDF_BASETYPES_H
#define QTAVO_KMDF_BASETYPES_H

#include <stddef.h>
#include <stdint.h>

/* EXTERN_C declares; KX_EXTERN_DEFINITION defines an object with external linkage in C and C++. */
#ifdef __cplusplus
 #define EXTERN_C extern "C"
 #define KX_EXTERN_DEFINITION extern "C"
 #define KX_BEGIN_DECLS extern "C" {
 #define KX_END_DECLS }
#else
 #define EXTERN_C extern
 #define KX_EXTERN_DEFINITION
 #define KX_BEGIN_DECLS
 #define KX_END_DECLS
#endif

#define VOID void
#define FORCEINLINE static inline
#define NTAPI
#define TRUE 1
#define FALSE 0

typedef void*          PVOID;
typedef uint8_t        UCHAR, BYTE, BOOLEAN, *PUCHAR, *PBOOLEAN;
typedef char           CHAR, CCHAR;
typedef const char*    PCSTR;
typedef uint16_t       USHORT, WCHAR, *PUSHORT;
typedef WCHAR*         PWSTR;
typedef const WCHAR*   PCWSTR;
typedef int32_t        LONG, *PLONG, NTSTATUS;
typedef uint32_t       ULONG, *PULONG, ACCESS_MASK;
typedef int64_t        LONGLONG, LONG64, *PLONGLONG;
typedef uint64_t       ULONGLONG, ULONG64, *PULONGLONG;
typedef intptr_t       LONG_PTR;
typedef uintptr_t      ULONG_PTR, *PULONG_PTR;
typedef size_t         SIZE_T;

#define MAXLONGLONG ((LONGLONG) INT64_MAX)
#define MINLONGLONG ((LONGLONG) INT64_MIN)

typedef union _LARGE_INTEGER
{
    struct { ULONG LowPart; LONG HighPart; } u;
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef struct _UNICODE_STRING
{
    USHORT Length;          /* bytes, without a terminator */
    USHORT MaximumLength;
    PWSTR  Buffer;
} UNICODE_STRING, *PUNICODE_STRING;
typedef const UNICODE_STRING* PCUNICODE_STRING;

#define NT_SUCCESS(status) (((NTSTATUS) (status)) >= 0)
#define UNREFERENCED_PARAMETER(parameter) ((void) (parameter))

/* Static-analysis annotations: they carry no meaning for the compiler. */
#define _In_
#define _In_opt_
#define _Out_
#define _Out_opt_
#define _Inout_
#define _Inout_opt_
#define _Use_decl_annotations_
#define _Must_inspect_result_
#define _IRQL_requires_(level)
#define _IRQL_requires_max_(level)
#define _IRQL_raises_(level)
#define _Function_class_(name)
#define _Requires_lock_held_(lock)
#define _Releases_lock_(lock)
#define _Acquires_lock_(lock)

#define IN
#define OUT

#endif /* QTAVO_KMDF_BASETYPES_H */
