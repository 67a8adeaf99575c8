// Large blocks on Windows: C run-time heap blocks of 256 KiB, large enough that the cost of one heap call
// is spread over thousands of records, and below the size (about 512 KiB on 32-bit Windows) at which the
// heap maps a block of its own. (Large pages on Windows need the right to lock pages in memory, which a
// process does not have by default.) The heap decides when the pages of freed blocks go back.
#include "fw/Memory.h"

namespace
{
constexpr size_t kBlockSize = size_t{256} << 10;
}

size_t FwLargeBlockSize() noexcept
{
    return kBlockSize;
}

void* FwAllocLargeBlock() noexcept
{
    return FwAlloc(kBlockSize);
}

void FwFreeLargeBlock(void* pBlock) noexcept
{
    FwFree(pBlock);
}
