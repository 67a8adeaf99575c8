// Large blocks on Windows: C run-time heap blocks of 256 KiB. The heap maps a block of about 512 KiB or more
// on its own and unmaps it when freed, so that every such block would come back as fresh pages; a block below
// that stays in the heap's memory and is used again.
#include "fw/Memory.h"

#include <cstdlib>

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
    return std::malloc(kBlockSize);
}

void FwFreeLargeBlock(void* pBlock) noexcept
{
    std::free(pBlock);
}
