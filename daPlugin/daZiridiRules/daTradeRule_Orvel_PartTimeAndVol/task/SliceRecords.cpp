#include "task/SliceRecords.h"

#include "fw/Memory.h"
#include "task/OrderFields.h"

#include <atomic>
#include <new>

namespace slicerecords
{
// A block's head: how many of its records are alive, plus one while a maker still hands out its places,
// how many places it has, and whether it is a large block (else a heap block). The records of a block are one
// call's slices of one task, which the host works on from one thread.
struct alignas(alignof(CSliceRecord)) Block
{
    INT_PTR nHolders;
    INT_PTR nCapacity; // places
    bool bLarge;
};

// A record's place in a block: the word naming its block, then the record.
struct Slot
{
    Block* pBlock;
    alignas(CSliceRecord) unsigned char arrRecord[sizeof(CSliceRecord)];
};

namespace
{
std::atomic<INT_PTR> g_nBlocksInUse{0};

// The records of a block made once a maker has made all it expected.
constexpr INT_PTR kBeyondExpected = 16;
// The records a large block holds. A maker that still expects as many takes such a block: a large order's
// slices then cost one block per thousands of records (on POSIX, a few huge page faults instead of a small
// page's fault per few dozen records).
INT_PTR LargeBlockSlices() noexcept
{
    static const INT_PTR s_nSlices =
        static_cast<INT_PTR>((FwLargeBlockSize() - sizeof(Block)) / sizeof(Slot));
    return s_nSlices;
}

Slot* SlotsOf(Block* pBlock)
{
    return reinterpret_cast<Slot*>(pBlock + 1);
}

// The bytes of a block that hold its head and its places.
size_t BlockBytes(const Block* pBlock)
{
    return sizeof(Block) + static_cast<size_t>(pBlock->nCapacity) * sizeof(Slot);
}

void Unhold(Block* pBlock) noexcept
{
    if (--pBlock->nHolders == 0)
    {
        const bool bLarge = pBlock->bLarge;
        // The sanitizer forgets what was poisoned before the memory goes back (a mapping may come again).
        FwUnpoisonMemory(pBlock, BlockBytes(pBlock));
        pBlock->~Block();
        if (bLarge)
            FwFreeLargeBlock(pBlock);
        else
            FwFree(pBlock);
        g_nBlocksInUse.fetch_sub(1, std::memory_order_relaxed);
    }
}
} // namespace
} // namespace slicerecords

void CSliceRecord::operator delete(void* p) noexcept
{
    if (p == nullptr)
        return;
    auto* pSlot = reinterpret_cast<slicerecords::Slot*>(static_cast<unsigned char*>(p) -
                                                        offsetof(slicerecords::Slot, arrRecord));
    // A deleted record is poisoned while its block lives on, so that the sanitizer build reports a read
    // of it as it reports a read of freed memory.
    FwPoisonMemory(pSlot->arrRecord, sizeof(pSlot->arrRecord));
    slicerecords::Unhold(pSlot->pBlock);
}

CSliceMaker::~CSliceMaker()
{
    DropBlock();
}

void CSliceMaker::DropBlock() noexcept
{
    if (m_pBlock != nullptr)
        slicerecords::Unhold(m_pBlock);
    m_pBlock = nullptr;
    m_nUsed = 0;
    m_nCapacity = 0;
}

CZiridiOrder* CSliceMaker::Make() noexcept
{
    using namespace slicerecords;
    if (m_nUsed == m_nCapacity)
    {
        DropBlock();
        // Past what was expected, small blocks: the count was an estimate.
        const INT_PTR nWanted = m_nExpected <= 0                       ? kBeyondExpected
                                : m_nExpected < orderfields::kSliceRun ? m_nExpected
                                                                       : orderfields::kSliceRun;
        void* pMemory = nullptr;
        bool bLarge = false;
        INT_PTR nCapacity = nWanted;
        if (m_nExpected >= LargeBlockSlices())
        {
            pMemory = FwAllocLargeBlock();
            bLarge = pMemory != nullptr;
            if (bLarge)
                nCapacity = LargeBlockSlices();
        }
        if (pMemory == nullptr)
            pMemory = FwAlloc(sizeof(Block) + static_cast<size_t>(nWanted) * sizeof(Slot));
        if (pMemory == nullptr)
            return nullptr;
        m_pBlock = ::new (pMemory) Block{1, nCapacity, bLarge};
        m_nCapacity = nCapacity;
        g_nBlocksInUse.fetch_add(1, std::memory_order_relaxed);
        // Places not handed out yet are not to be read either.
        FwPoisonMemory(SlotsOf(m_pBlock), static_cast<size_t>(nCapacity) * sizeof(Slot));
    }
    Slot* pSlot = SlotsOf(m_pBlock) + m_nUsed++;
    FwUnpoisonMemory(pSlot, sizeof(Slot));
    pSlot->pBlock = m_pBlock;
    ++m_pBlock->nHolders;
    if (m_nExpected > 0)
        --m_nExpected;
    return ::new (static_cast<void*>(pSlot->arrRecord)) CSliceRecord;
}

INT_PTR CSliceMaker::GetBlocksInUse() noexcept
{
    return slicerecords::g_nBlocksInUse.load(std::memory_order_relaxed);
}

INT_PTR CSliceMaker::GetLargeBlockSlices() noexcept
{
    return slicerecords::LargeBlockSlices();
}
