// Large blocks on POSIX: anonymous mappings of one huge page, aligned to it and marked for transparent
// huge pages (where the system offers them only on request), so that filling one takes one fault instead
// of 512. Without huge pages a block is an ordinary mapping and works all the same.
#include "fw/Memory.h"

#include <cstdint>
#include <sys/mman.h>

namespace
{
constexpr size_t kBlockSize = size_t{2} << 20;
}

size_t FwLargeBlockSize() noexcept
{
    return kBlockSize;
}

void* FwAllocLargeBlock() noexcept
{
    if (!fwdetail::MayAllocate(kBlockSize))
        return nullptr;
    // Mapped one block larger, then cut to a block boundary at both ends.
    const size_t nMapped = 2 * kBlockSize;
    void* pMapped = ::mmap(nullptr, nMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pMapped == MAP_FAILED)
        return nullptr;
    const std::uintptr_t nStart = reinterpret_cast<std::uintptr_t>(pMapped);
    const std::uintptr_t nAligned = (nStart + kBlockSize - 1) & ~std::uintptr_t{kBlockSize - 1};
    const size_t nHead = nAligned - nStart;
    if (nHead > 0)
        ::munmap(pMapped, nHead);
    ::munmap(reinterpret_cast<void*>(nAligned + kBlockSize), kBlockSize - nHead);
    void* pBlock = reinterpret_cast<void*>(nAligned);
#ifdef MADV_HUGEPAGE
    ::madvise(pBlock, kBlockSize, MADV_HUGEPAGE);
#endif
    return pBlock;
}

void FwFreeLargeBlock(void* pBlock) noexcept
{
    if (pBlock != nullptr)
        ::munmap(pBlock, kBlockSize);
}
