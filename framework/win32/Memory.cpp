// Large blocks on Windows: committed virtual memory of their own, which the heap would also take for a
// block this size.
#include "fw/Memory.h"

#include "fw/Platform.h"

void* FwAllocLargeBlock(size_t nBytes) noexcept
{
    if (nBytes == 0 || nBytes % kFwLargeBlockUnit != 0)
        return nullptr;
    return ::VirtualAlloc(nullptr, nBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FwFreeLargeBlock(void* pBlock, size_t) noexcept
{
    if (pBlock != nullptr)
        ::VirtualFree(pBlock, 0, MEM_RELEASE);
}
