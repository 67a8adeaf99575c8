// Slice records made many at a time. Slicing and restore make thousands of records in one call; one heap
// block per record costs a heap call each and a heap header each. A maker takes one block for a run of
// records instead (for a large order, a large block of fw/Memory.h), each record with a word in front
// naming its block, and a block is given back when the last record in it is deleted. A record from a maker is
// an ordinary slice to everyone else: it is deleted by delete through CZiridiOrder* like any other (its
// virtual destructor finds the block).
#pragma once

#include "host/TradeRecords.h"

#include <cstddef>

namespace slicerecords
{
struct Block;
}

// A slice made in a block. Only a maker makes them.
class CSliceRecord final : public CZiridiOrder
{
public:
    static void* operator new(size_t) = delete;
    static void* operator new[](size_t) = delete;
    // Gives the record's place back to its block (the block to the heap when it was the last record).
    static void operator delete(void* p) noexcept;

private:
    friend class CSliceMaker;
    CSliceRecord() = default;
};

// Makes slices for one call, from blocks of up to orderfields::kSliceRun records or large blocks. The
// records outlive the maker; only the part of its last block that was never used is wasted until that
// block's records are all deleted.
class CSliceMaker
{
public:
    // About nExpected slices will be made: a block is never made larger than what is still expected, nor
    // than a run; past the expected count, blocks are small.
    explicit CSliceMaker(INT_PTR nExpected) noexcept : m_nExpected(nExpected) {}
    CSliceMaker(const CSliceMaker&) = delete;
    CSliceMaker& operator=(const CSliceMaker&) = delete;
    ~CSliceMaker();

    // From now on about nExpected more slices will be made.
    void Expect(INT_PTR nExpected) noexcept { m_nExpected = nExpected; }

    // An empty slice, as new CZiridiOrder makes it; null when there is no memory for it.
    CZiridiOrder* Make() noexcept;

    // How many blocks hold records now (for tests: a block is given back when its last record goes).
    static INT_PTR GetBlocksInUse() noexcept;
    // How many records a large block (fw/Memory.h) holds: a maker that still expects at least as many
    // takes one instead of a block of a run.
    static INT_PTR GetLargeBlockSlices() noexcept;

private:
    // Lets go of the current block: it goes back to the heap if none of its records is left.
    void DropBlock() noexcept;

    INT_PTR m_nExpected;
    slicerecords::Block* m_pBlock = nullptr;
    INT_PTR m_nUsed = 0;
    INT_PTR m_nCapacity = 0;
};
