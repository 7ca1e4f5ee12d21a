/* Included before the headers whose GUIDs this translation unit defines. */
#define INITGUID
#include "guiddef.h"
