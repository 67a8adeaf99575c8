#include "task/SliceRecords.h"

#include "task/OrderFields.h"

#include <atomic>
#include <new>

namespace slicerecords
{
// A block's head: how many of its records are alive, plus one while a maker still hands out its places.
// The records of a block are one call's slices of one task, which the host works on from one thread.
struct alignas(alignof(CSliceRecord)) Block
{
    INT_PTR nHolders;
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

Slot* SlotsOf(Block* pBlock)
{
    return reinterpret_cast<Slot*>(pBlock + 1);
}

void Unhold(Block* pBlock) noexcept
{
    if (--pBlock->nHolders == 0)
    {
        pBlock->~Block();
        ::operator delete(pBlock);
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
        void* pMemory =
            ::operator new(sizeof(Block) + static_cast<size_t>(nWanted) * sizeof(Slot), std::nothrow);
        if (pMemory == nullptr)
            return nullptr;
        m_pBlock = ::new (pMemory) Block{1};
        m_nCapacity = nWanted;
        g_nBlocksInUse.fetch_add(1, std::memory_order_relaxed);
    }
    Slot* pSlot = SlotsOf(m_pBlock) + m_nUsed++;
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
