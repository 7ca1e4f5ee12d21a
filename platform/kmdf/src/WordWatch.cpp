/*
 * Lets one observer react around changes to a single word. A WordWatch stores two callbacks, then
 * publishes the word's address in a global; the C hooks run whichever callback is set. The state
 * is global, so only one watch may exist at a time.
 */
#include "WordWatch.h"

#include <wdm.h>

namespace
{
    std::function<void()> writingReaction;
    std::function<void()> changedReaction;
}

extern "C" {

volatile LONG* KxWatchedWord = nullptr;

void KxWatchedWordWriting (void)
{
    if (writingReaction)
        writingReaction();
}

void KxWatchedWordChanged (void)
{
    if (changedReaction)
        changedReaction();
}

} // extern "C"

namespace kmdf
{

WordWatch::WordWatch (const volatile void* word, std::function<void()> writing, std::function<void()> changed)
{
    writingReaction = std::move (writing);
    changedReaction = std::move (changed);
    // Stored last, with release order: a thread that loads the address with acquire order also
    // sees both callbacks.
    __atomic_store_n (&KxWatchedWord, static_cast<volatile LONG*> (const_cast<volatile void*> (word)), __ATOMIC_RELEASE);
}

WordWatch::~WordWatch()
{
    __atomic_store_n (&KxWatchedWord, nullptr, __ATOMIC_RELEASE);
    writingReaction = nullptr;
    changedReaction = nullptr;
}

} // namespace kmdf
