/*
    GUIDs, shared by the kernel stand-in and the Win32 stand-in so that a target linking both has one
    definition. DEFINE_GUID declares a GUID; in the one translation unit that includes initguid.h
    first it also defines it. Self-contained: the two stand-ins' base types stay apart.
*/
#ifndef QTAVO_GUIDDEF_H
#define QTAVO_GUIDDEF_H

#include <stdint.h>
#include <string.h>

typedef struct _GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t  Data4[8];
} GUID, *LPGUID;
typedef const GUID* LPCGUID;
typedef GUID IID;

static inline int IsEqualGUID (const GUID* a, const GUID* b) { return memcmp (a, b, sizeof (GUID)) == 0; }

#ifdef __cplusplus
 #define QTAVO_GUID_DECLARATION extern "C"
 #define QTAVO_GUID_DEFINITION extern "C"
#else
 #define QTAVO_GUID_DECLARATION extern
 #define QTAVO_GUID_DEFINITION
#endif

#endif /* QTAVO_GUIDDEF_H */

/* Outside the include guard: initguid.h redefines DEFINE_GUID and includes this file again. */
#undef DEFINE_GUID
#ifdef INITGUID
 /* Weak, as the system's definitions are "select any": a process that holds the driver and the
    device link together (the chain in one process) keeps one copy of each GUID. */
 #define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
     QTAVO_GUID_DEFINITION const GUID name __attribute__ ((weak)) = { l, w1, w2, { b1, b2, b3, b4, b5, b6, b7, b8 } }
#else
 #define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) QTAVO_GUID_DECLARATION const GUID name
#endif
