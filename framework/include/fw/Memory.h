// Large blocks of memory for a caller that fills a block whole (many records at once), so that the cost of
// getting memory is paid once per block and filling it costs as few page faults as the platform allows.
// Smaller or short-lived memory belongs on the heap.
#pragma once

#include <cstddef>

// The size of every large block, the backend's: on POSIX a huge page (an aligned mapping marked for
// transparent huge pages, so that filling it takes one fault instead of one per 4 KiB page); on Windows a
// heap block of 256 KiB.
size_t FwLargeBlockSize() noexcept;

// A block of FwLargeBlockSize() bytes, aligned for any object; null when there is no memory.
void* FwAllocLargeBlock() noexcept;

// Gives back a block FwAllocLargeBlock made.
void FwFreeLargeBlock(void* pBlock) noexcept;
