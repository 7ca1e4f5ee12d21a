/*
    GUIDs. DEFINE_GUID declares a GUID; in the one translation unit that includes initguid.h first
    it also defines it.
*/
#ifndef QTAVO_GUIDDEF_H
#define QTAVO_GUIDDEF_H

#include "kmdf/basetypes.h"

#include <string.h>

typedef struct _GUID
{
    ULONG  Data1;
    USHORT Data2;
    USHORT Data3;
    UCHAR  Data4[8];
} GUID, *LPGUID;
typedef const GUID* LPCGUID;

FORCEINLINE int IsEqualGUID (const GUID* a, const GUID* b) { return memcmp (a, b, sizeof (GUID)) == 0; }

#endif /* QTAVO_GUIDDEF_H */

/* Outside the include guard: initguid.h redefines DEFINE_GUID and includes this file again. */
#undef DEFINE_GUID
#ifdef INITGUID
 #define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
     KX_EXTERN_DEFINITION const GUID name = { l, w1, w2, { b1, b2, b3, b4, b5, b6, b7, b8 } }
#else
 #define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) EXTERN_C const GUID name
#endif
