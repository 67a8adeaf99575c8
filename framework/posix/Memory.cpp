// Large blocks on POSIX: anonymous mappings aligned to the unit and marked for transparent huge pages
// (where the system offers them only on request), so that filling one takes one fault per 2 MiB
// instead of one per 4 KiB page.
#include "fw/Memory.h"

#include <cstdint>
#include <sys/mman.h>

void* FwAllocLargeBlock(size_t nBytes) noexcept
{
    if (nBytes == 0 || nBytes % kFwLargeBlockUnit != 0 || nBytes > SIZE_MAX - kFwLargeBlockUnit)
        return nullptr;
    // Mapped one unit larger, then cut to a unit boundary at both ends.
    const size_t nMapped = nBytes + kFwLargeBlockUnit;
    void* pMapped = ::mmap(nullptr, nMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pMapped == MAP_FAILED)
        return nullptr;
    const std::uintptr_t nStart = reinterpret_cast<std::uintptr_t>(pMapped);
    const std::uintptr_t nAligned = (nStart + kFwLargeBlockUnit - 1) & ~std::uintptr_t{kFwLargeBlockUnit - 1};
    const size_t nHead = nAligned - nStart;
    if (nHead > 0)
        ::munmap(pMapped, nHead);
    ::munmap(reinterpret_cast<void*>(nAligned + nBytes), kFwLargeBlockUnit - nHead);
    void* pBlock = reinterpret_cast<void*>(nAligned);
#ifdef MADV_HUGEPAGE
    ::madvise(pBlock, nBytes, MADV_HUGEPAGE); // a hint: without huge pages the block works all the same
#endif
    return pBlock;
}

void FwFreeLargeBlock(void* pBlock, size_t nBytes) noexcept
{
    if (pBlock != nullptr)
        ::munmap(pBlock, nBytes);
}
