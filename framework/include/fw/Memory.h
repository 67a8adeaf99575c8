// Large blocks of memory straight from the system, for a caller that fills a block whole (many records at
// once): each block is a mapping of its own, of a whole number of units, which the system may back with
// large pages so that filling it costs few page faults. Smaller or short-lived memory belongs on the heap.
#pragma once

#include <cstddef>

// The unit of a large block's size: a block's size is a multiple of it, and a block of one unit is the
// least worth taking.
constexpr size_t kFwLargeBlockUnit = size_t{2} << 20;

// A block of nBytes (a multiple of kFwLargeBlockUnit), zero-filled; null when the system has no memory.
void* FwAllocLargeBlock(size_t nBytes) noexcept;

// Gives back a block FwAllocLargeBlock made, with the size it was made with.
void FwFreeLargeBlock(void* pBlock, size_t nBytes) noexcept;
