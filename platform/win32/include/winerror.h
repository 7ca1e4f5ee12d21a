/* The Win32 error codes that the device link's calls report here. */
#ifndef QTAVO_WIN32_WINERROR_H
#define QTAVO_WIN32_WINERROR_H

#define ERROR_SUCCESS                    0u
#define ERROR_INVALID_FUNCTION           1u
/* CreateFileW also reports this when the device host cannot be reached, not just for an unknown
   path. */
#define ERROR_FILE_NOT_FOUND             2u
#define ERROR_ACCESS_DENIED              5u
#define ERROR_INVALID_HANDLE             6u
#define ERROR_NOT_ENOUGH_MEMORY          8u
#define ERROR_NOT_READY                  21u
#define ERROR_BAD_COMMAND                22u
#define ERROR_CRC                        23u
#define ERROR_GEN_FAILURE                31u
#define ERROR_SHARING_VIOLATION          32u
/* DeviceIoControl's answer to an OVERLAPPED on a handle opened for overlapped use. */
#define ERROR_NOT_SUPPORTED              50u
#define ERROR_INVALID_PARAMETER          87u
#define ERROR_INSUFFICIENT_BUFFER        122u
#define ERROR_SEM_TIMEOUT                121u
#define ERROR_BUSY                       170u
#define ERROR_NO_MORE_ITEMS              259u
#define ERROR_OPERATION_ABORTED          995u
/* DeviceIoControl's answer to a null buffer with a nonzero length. */
#define ERROR_NOACCESS                   998u
#define ERROR_INVALID_FLAGS              1004u
/* The device host gave no answer, or the handle was closed while the request was waiting. */
#define ERROR_DEVICE_NOT_CONNECTED       1167u
#define ERROR_ADDRESS_ALREADY_ASSOCIATED 1227u
/* A device memory view could not be mapped, or the output buffer cannot hold a pointer. */
#define ERROR_NO_SYSTEM_RESOURCES        1450u
#define ERROR_INVALID_USER_BUFFER        1784u
#define ERROR_INVALID_DEVICE_STATE       5023u
#define ERROR_FILE_INVALID               1006u
#define ERROR_MR_MID_NOT_FOUND           317u

#endif /* QTAVO_WIN32_WINERROR_H */
