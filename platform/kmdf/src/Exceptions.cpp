// Structured exception guards: a stack of frames per thread. A raise unwinds to the innermost
// frame with longjmp; only C frames and trivially destructible ones lie between them here.

#include "Objects.h"

#include <csetjmp>

namespace
{
    thread_local KX_EXCEPTION_FRAME* innermost = nullptr;

    enum FrameState { fresh = 0, running = 1, raised = 2, finished = 3 };
}

extern "C" {

int KxExceptionFrameStep (KX_EXCEPTION_FRAME* frame)
{
    switch (frame->State)
    {
        case fresh:
            frame->Outer = innermost;
            innermost = frame;
            frame->State = running;
            return 1;
        case running:
            innermost = frame->Outer;
            frame->State = finished;
            return 0;
        default:
            return 0;
    }
}

int KxExceptionFrameFilter (KX_EXCEPTION_FRAME* frame, LONG disposition)
{
    if (disposition == EXCEPTION_EXECUTE_HANDLER)
        return 1;
    KxRaiseStatus (frame->Code);
    return 0;
}

void KxRaiseStatus (NTSTATUS status)
{
    auto* frame = innermost;
    if (frame == nullptr)
    {
        kmdf::reportViolation (kmdf::Rule::unhandledException, "status " + std::to_string (static_cast<ULONG> (status)));
        std::abort();
    }
    innermost = frame->Outer;
    frame->Code = status;
    frame->State = raised;
    std::longjmp (frame->Context, 1);
}

} // extern "C"
