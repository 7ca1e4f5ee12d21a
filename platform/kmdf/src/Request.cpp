/*
 * Implements the two kinds of request: client requests, whose buffers the driver reads and which
 * it completes, and requests the driver creates, formats, sends to an I/O target and reuses. The
 * origin decides which calls accept a handle, with liveClientRequest guarding the first kind and
 * driverRequest the second. Client completions end in completeClientRequest, which stores the
 * result, wakes the waiter and tells the queue that presented the request. The request's mutex
 * guards the completion state, and for driver requests also the status, the format and the
 * completion routine.
 */
#include "Context.h"
#include "Objects.h"

using namespace kmdf::detail;
using kmdf::reportViolation;
using kmdf::Rule;

namespace kmdf::detail
{

Request::Request (Origin requestOrigin, Object* parentObject, const WDF_OBJECT_ATTRIBUTES* attributes)
    : Object (parentObject, attributes), origin (requestOrigin)
{
    // A client request is deleted by whoever waits for its completion, so the driver may delete
    // only what it created.
    deletableByDriver = origin == Origin::driver;
}

// Completes a client request once; a second call is reported and leaves the first result
// unchanged. The queue is told only after the request's mutex is released, so the request's mutex
// and the queue's are never held together here.
void completeClientRequest (Request& request, NTSTATUS status, ULONG_PTR information, const char* call)
{
    // Copied out under the lock, because the request's own fields must not be read after the lock
    // is dropped.
    Queue* presentedBy = nullptr;
    {
        std::lock_guard lock (request.mutex);
        if (request.completed)
        {
            reportViolation (Rule::requestCompletedTwice, call);
            return;
        }
        // Only a device control has an output length to compare with. For other types this is 0
        // and the check below does not apply.
        const auto outputLength = request.parameters.Type == WdfRequestTypeDeviceControl
                                      ? request.parameters.Parameters.DeviceIoControl.OutputBufferLength : 0;
        // With an output buffer of 16 bytes, an information value of 20 is reported and cut to 16.
        // The request still completes with the given status, so the client is not left waiting.
        if (information > outputLength && request.parameters.Type == WdfRequestTypeDeviceControl)
        {
            reportViolation (Rule::informationExceedsBuffer, call);
            information = outputLength;
        }
        // The result fields are filled before the signal, under the same lock, so a woken waiter
        // sees all of them.
        request.completed = true;
        request.status = status;
        request.information = information;
        presentedBy = request.presentedBy;
        request.completedSignal.notify_all();   // under the lock: the waiter deletes the request next
    }
    // Only the address is used from here on: the request may already be gone.
    if (presentedBy != nullptr)
        presentedBy->presentedRequestCompleted (request);
}

} // namespace kmdf::detail

namespace
{
    /** A client request that the driver may still use, or null after reporting why not. */
    Request* liveClientRequest (WDFREQUEST handle, const char* call)
    {
        auto* request = lookupAs<Request> (handle, call);
        if (request == nullptr)
            return nullptr;
        if (request->origin != Request::Origin::client)
        {
            reportViolation (Rule::invalidHandle, std::string (call) + ": not a request the driver received");
            return nullptr;
        }
        // The lock covers only this check, so the driver must not complete the request on one
        // thread while it still uses it on another.
        std::lock_guard lock (request->mutex);
        if (request->completed)
        {
            reportViolation (Rule::requestUsedAfterCompletion, call);
            return nullptr;
        }
        return request;
    }

    enum class Direction { input, output };

    // Input and output share the one systemBuffer and differ only in the length that applies. The
    // driver must therefore read its input before it writes output, or the input is overwritten.
    NTSTATUS retrieveBuffer (WDFREQUEST handle, Direction direction, std::size_t minimumRequiredSize, PVOID* buffer,
                             size_t* bufferLength, kmdf::InjectableCall call, const char* name)
    {
        auto* request = liveClientRequest (handle, name);
        if (request == nullptr)
            return STATUS_INVALID_HANDLE;
        if (request->parameters.Type != WdfRequestTypeDeviceControl)
            return STATUS_INVALID_DEVICE_REQUEST;
        const auto& io = request->parameters.Parameters.DeviceIoControl;
        const auto length = direction == Direction::input ? io.InputBufferLength : io.OutputBufferLength;
        // Asked for only after the handle and type checks, so an injected failure replaces the
        // result of a call that was valid up to here.
        if (auto injected = takeInjectedFailure (call))
            return *injected;
        // A length of 0 fails even when the minimum is 0. With a length of 8, a minimum of 12
        // fails, while a minimum of 4 succeeds and reports the full 8.
        if (length == 0 || length < minimumRequiredSize)
            return STATUS_BUFFER_TOO_SMALL;
        *buffer = request->systemBuffer.data();
        if (bufferLength != nullptr)
            *bufferLength = length;
        return STATUS_SUCCESS;
    }

    // The counterpart of liveClientRequest for requests the driver created. It does not look at
    // completion or at inFlight, so callers that depend on those must check them under the mutex.
    Request* driverRequest (WDFREQUEST handle, const char* call)
    {
        auto* request = lookupAs<Request> (handle, call);
        if (request != nullptr && request->origin != Request::Origin::driver)
        {
            reportViolation (Rule::invalidHandle, std::string (call) + ": not a request the driver created");
            return nullptr;
        }
        return request;
    }
}

extern "C" {

// Leaves the caller's structure untouched when the handle is refused or the Size does not match.
void WdfRequestGetParameters (WDFREQUEST handle, PWDF_REQUEST_PARAMETERS parameters)
{
    auto* request = liveClientRequest (handle, "WdfRequestGetParameters");
    if (request != nullptr && sizeMatches (parameters, "WdfRequestGetParameters"))
        *parameters = request->parameters;
}

WDFFILEOBJECT WdfRequestGetFileObject (WDFREQUEST handle)
{
    auto* request = liveClientRequest (handle, "WdfRequestGetFileObject");
    // Null has two meanings here: the handle was refused, or the request has no file object.
    return request == nullptr || request->file == nullptr ? nullptr : request->file->handle<WDFFILEOBJECT>();
}

KPROCESSOR_MODE WdfRequestGetRequestorMode (WDFREQUEST handle)
{
    auto* request = liveClientRequest (handle, "WdfRequestGetRequestorMode");
    return request == nullptr ? KPROCESSOR_MODE (KernelMode) : request->requestorMode;
}

NTSTATUS WdfRequestRetrieveInputBuffer (WDFREQUEST handle, size_t minimumRequiredSize, PVOID* buffer, size_t* length)
{
    return retrieveBuffer (handle, Direction::input, minimumRequiredSize, buffer, length,
                           kmdf::InjectableCall::requestRetrieveInputBuffer, "WdfRequestRetrieveInputBuffer");
}

NTSTATUS WdfRequestRetrieveOutputBuffer (WDFREQUEST handle, size_t minimumRequiredSize, PVOID* buffer, size_t* length)
{
    return retrieveBuffer (handle, Direction::output, minimumRequiredSize, buffer, length,
                           kmdf::InjectableCall::requestRetrieveOutputBuffer, "WdfRequestRetrieveOutputBuffer");
}

NTSTATUS WdfRequestRetrieveOutputMemory (WDFREQUEST handle, WDFMEMORY* memory)
{
    auto* request = liveClientRequest (handle, "WdfRequestRetrieveOutputMemory");
    if (request == nullptr)
        return STATUS_INVALID_HANDLE;
    if (request->parameters.Type != WdfRequestTypeDeviceControl)
        return STATUS_INVALID_DEVICE_REQUEST;
    if (auto injected = takeInjectedFailure (kmdf::InjectableCall::requestRetrieveOutputMemory))
        return *injected;
    const auto length = request->parameters.Parameters.DeviceIoControl.OutputBufferLength;
    if (length == 0)
        return STATUS_BUFFER_TOO_SMALL;
    // Made on the first call and kept in the request, so repeated calls return the same handle.
    // The request is its parent, and it is built on the same buffer that
    // WdfRequestRetrieveOutputBuffer returns.
    if (request->outputMemory == nullptr)
        request->outputMemory = new Memory (request, request->systemBuffer.data(), length);
    *memory = request->outputMemory->handle<WDFMEMORY>();
    return STATUS_SUCCESS;
}

void WdfRequestComplete (WDFREQUEST handle, NTSTATUS status)
{
    WdfRequestCompleteWithInformation (handle, status, 0);
}

void WdfRequestCompleteWithInformation (WDFREQUEST handle, NTSTATUS status, ULONG_PTR information)
{
    // Looked up directly instead of through liveClientRequest, so that a second completion reaches
    // completeClientRequest and is reported as requestCompletedTwice, not as a use after
    // completion.
    auto* request = lookupAs<Request> (handle, "WdfRequestComplete");
    if (request == nullptr)
        return;
    if (request->origin != Request::Origin::client)
        return reportViolation (Rule::invalidHandle, "WdfRequestComplete: the driver created this request");
    completeClientRequest (*request, status, information, "WdfRequestComplete");
}

NTSTATUS WdfRequestCreate (PWDF_OBJECT_ATTRIBUTES attributes, WDFIOTARGET targetHandle, WDFREQUEST* request)
{
    if (! sizeMatches (attributes, "WdfRequestCreate"))
        return STATUS_INFO_LENGTH_MISMATCH;
    if (auto injected = takeInjectedFailure (kmdf::InjectableCall::requestCreate))
        return *injected;
    // A target supplies its device as the default parent. Without a target the default stays null,
    // and parentFrom works from the attributes alone.
    Object* defaultParent = nullptr;
    if (targetHandle != nullptr)
    {
        auto* target = lookupAs<IoTarget> (targetHandle, "WdfRequestCreate");
        if (target == nullptr)
            return STATUS_INVALID_HANDLE;
        defaultParent = &target->owner.device;
    }
    auto* created = new Request (Request::Origin::driver, parentFrom (attributes, defaultParent), attributes);
    *request = created->handle<WDFREQUEST>();
    return STATUS_SUCCESS;
}

// Allocates nothing: the call succeeds for each valid driver-created request.
NTSTATUS WdfRequestAllocateTimer (WDFREQUEST handle)
{
    return driverRequest (handle, "WdfRequestAllocateTimer") == nullptr ? STATUS_INVALID_HANDLE : STATUS_SUCCESS;
}

// The routine and its context are replaced together under the mutex. WdfRequestReuse clears both,
// so a driver that reuses a request must set them again before the next send.
void WdfRequestSetCompletionRoutine (WDFREQUEST handle, PFN_WDF_REQUEST_COMPLETION_ROUTINE routine, WDFCONTEXT context)
{
    if (auto* request = driverRequest (handle, "WdfRequestSetCompletionRoutine"))
    {
        std::lock_guard lock (request->mutex);
        request->completionRoutine = routine;
        request->completionContext = context;
    }
}

BOOLEAN WdfRequestSend (WDFREQUEST handle, WDFIOTARGET targetHandle, PWDF_REQUEST_SEND_OPTIONS options)
{
    auto* request = driverRequest (handle, "WdfRequestSend");
    auto* target = lookupAs<IoTarget> (targetHandle, "WdfRequestSend");
    if (request == nullptr || target == nullptr)
        return FALSE;
    // The call itself can only return FALSE, so the reason is left in the request for
    // WdfRequestGetStatus to return. A refused request or target handle leaves no such status.
    if (! sizeMatches (options, "WdfRequestSend"))
    {
        std::lock_guard lock (request->mutex);
        request->status = STATUS_INFO_LENGTH_MISMATCH;
        return FALSE;
    }
    return target->send (*request, options) ? TRUE : FALSE;
}

NTSTATUS WdfRequestGetStatus (WDFREQUEST handle)
{
    // Uses the plain lookup, so unlike the neighbouring calls it accepts requests of either
    // origin.
    auto* request = lookupAs<Request> (handle, "WdfRequestGetStatus");
    if (request == nullptr)
        return STATUS_INVALID_HANDLE;
    std::lock_guard lock (request->mutex);
    return request->status;
}

void WdfRequestGetCompletionParams (WDFREQUEST handle, PWDF_REQUEST_COMPLETION_PARAMS params)
{
    auto* request = driverRequest (handle, "WdfRequestGetCompletionParams");
    if (request != nullptr && sizeMatches (params, "WdfRequestGetCompletionParams"))
    {
        std::lock_guard lock (request->mutex);
        *params = request->completionParams;
    }
}

// Puts a driver request that has come back into a state where it can be formatted and sent again.
// The status becomes the one in reuseParams, while the format, the completion routine and the old
// completion results are cleared.
NTSTATUS WdfRequestReuse (WDFREQUEST handle, PWDF_REQUEST_REUSE_PARAMS reuseParams)
{
    auto* request = driverRequest (handle, "WdfRequestReuse");
    if (request == nullptr)
        return STATUS_INVALID_HANDLE;
    if (! sizeMatches (reuseParams, "WdfRequestReuse"))
        return STATUS_INFO_LENGTH_MISMATCH;
    std::lock_guard lock (request->mutex);
    // Checked under the same lock as the reset, so that a request still in flight keeps its format
    // and its routine.
    if (request->inFlight)
    {
        reportViolation (Rule::requestReusedWhilePending, "WdfRequestReuse");
        return STATUS_INVALID_DEVICE_STATE;
    }
    request->status = reuseParams->Status;
    request->format = {};
    request->completionRoutine = nullptr;
    request->completionContext = nullptr;
    WDF_REQUEST_COMPLETION_PARAMS_INIT (&request->completionParams);
    request->usbCompletionParams = {};
    return STATUS_SUCCESS;
}

} // extern "C"
