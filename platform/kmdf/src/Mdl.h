#pragma once

#include <wdm.h>

#include <cstddef>

/** A memory descriptor list: pool memory, identified by the file that backs the pool pages so
    that it can be mapped again at other addresses. */
struct _MDL
{
    void* systemAddress = nullptr;
    ULONG length = 0;
    bool built = false;              // MmBuildMdlForNonPagedPool has run
    int backingFile = -1;
    std::size_t backingOffset = 0;   // of the page that holds systemAddress
    std::size_t offsetInPage = 0;
};
