// Counts the heap allocations of the framework and the plug-in (everything behind fw/Memory.h) while it
// lives: what an operation costs in allocations, which bounds how fast a sanitizer build runs it.
#pragma once

#include "fw/Memory.h"

#include <cstddef>

class CAllocationCount
{
public:
    CAllocationCount()
    {
        s_nCount = 0;
        FwSetAllocationFilter(&Count);
    }
    ~CAllocationCount() { FwSetAllocationFilter(nullptr); }
    CAllocationCount(const CAllocationCount&) = delete;
    CAllocationCount& operator=(const CAllocationCount&) = delete;

    // The allocations since construction or the last Take, and a fresh count from now.
    int Take()
    {
        const int nCount = s_nCount;
        s_nCount = 0;
        return nCount;
    }

private:
    static bool Count(size_t)
    {
        ++s_nCount;
        return true;
    }
    static inline int s_nCount = 0;
};
