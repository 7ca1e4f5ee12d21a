#pragma once

#include <functional>

namespace kmdf
{

/** Puts test code between a driver's interlocked writes to one 32-bit word and what the driver does
    around them, as another processor acting on that word at exactly that moment would: `writing`
    runs right before every interlocked exchange or compare-exchange of the word (not a
    compare-exchange that only reads it), `changed` right after every one that changed it. Both run
    on the driver's thread; a reaction that writes the word does so with a plain store, which is
    not watched.

    One watch at a time, made and ended while no driver code runs. */
class WordWatch
{
public:
    WordWatch (const volatile void* word, std::function<void()> writing, std::function<void()> changed);
    ~WordWatch();

    WordWatch (const WordWatch&) = delete;
    WordWatch& operator= (const WordWatch&) = delete;
};

} // namespace kmdf
