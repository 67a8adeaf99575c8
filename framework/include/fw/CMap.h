// CMap: the framework's hash map. 17 buckets by default; entries come from blocks of 10 that are kept
// until RemoveAll, as the task's symbol slots expect of it.
#pragma once

#include "fw/Memory.h"
#include "fw/Platform.h"

#include <cstdlib>
#include <new>

// Collisions are chained within a bucket, and removed entries go to a free list for reuse. The
// table never grows, so chains lengthen with the count. KEY must convert to UINT and support ==.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE> class CMap
{
    struct Assoc
    {
        Assoc* pNext;
        KEY key;
        VALUE value;
    };
    // The alignment makes the header's size a multiple of Assoc's alignment, so the entries placed
    // straight after it are correctly aligned.
    struct alignas(Assoc) Block
    {
        Block* pNext; // the block's entries follow it
    };
    static Assoc* EntriesOf(Block* pBlock) noexcept { return reinterpret_cast<Assoc*>(pBlock + 1); }

public:
    typedef void* POSITION;

    explicit CMap(int nBlockSize = 10) noexcept : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;
    ~CMap() { RemoveAll(); }

    INT_PTR GetCount() const noexcept { return m_nCount; }
    bool IsEmpty() const noexcept { return m_nCount == 0; }
    UINT GetHashTableSize() const noexcept { return m_nHashSize; }

    BOOL Lookup(ARG_KEY key, VALUE& rValue) const
    {
        // A miss leaves rValue as the caller set it.
        const Assoc* pAssoc = Find(key);
        if (pAssoc == nullptr)
            return FALSE;
        rValue = pAssoc->value;
        return TRUE;
    }

    // Inserts a value-initialised entry when the key is absent, so even reading through it can
    // raise the count; Lookup does not. The reference stays valid until the key is removed or the
    // map is emptied, because entries never move.
    VALUE& operator[](ARG_KEY key)
    {
        if (Assoc* pAssoc = Find(key))
            return pAssoc->value;
        if (m_ppTable == nullptr)
        {
            m_ppTable = static_cast<Assoc**>(std::calloc(m_nHashSize, sizeof(Assoc*)));
            if (m_ppTable == nullptr)
                throw std::bad_alloc();
        }
        // The entry is complete before it is linked, so an exception here leaves the chains
        // unchanged.
        Assoc* pAssoc = NewAssoc(key);
        UINT nBucket = Hash(key);
        pAssoc->pNext = m_ppTable[nBucket];
        m_ppTable[nBucket] = pAssoc;
        return pAssoc->value;
    }

    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }

    BOOL RemoveKey(ARG_KEY key)
    {
        if (m_ppTable == nullptr)
            return FALSE;
        // ppLink addresses whichever pointer leads to the current entry, the bucket head or the
        // previous pNext, so unlinking needs no special case for the first entry.
        Assoc** ppLink = &m_ppTable[Hash(key)];
        for (Assoc* pAssoc = *ppLink; pAssoc != nullptr; ppLink = &pAssoc->pNext, pAssoc = pAssoc->pNext)
        {
            if (pAssoc->key == key)
            {
                *ppLink = pAssoc->pNext;
                // Must follow the unlinking, since FreeAssoc reuses pNext for the free list.
                FreeAssoc(pAssoc);
                return TRUE;
            }
        }
        return FALSE;
    }

    void RemoveAll() noexcept
    {
        if (m_ppTable != nullptr)
        {
            // Live entries are found through the buckets and not the blocks, because blocks also
            // hold free entries whose key and value are not constructed.
            for (UINT i = 0; i < m_nHashSize; ++i)
                for (Assoc* pAssoc = m_ppTable[i]; pAssoc != nullptr; pAssoc = pAssoc->pNext)
                {
                    pAssoc->key.~KEY();
                    pAssoc->value.~VALUE();
                }
            FwFree(m_ppTable);
            m_ppTable = nullptr;
        }
        while (m_pBlocks != nullptr)
        {
            Block* pNext = m_pBlocks->pNext;
            FwFree(m_pBlocks);
            m_pBlocks = pNext;
        }
        m_pFree = nullptr;
        m_nCount = 0;
    }

private:
    // The low four bits are dropped, so 16 neighbouring keys share a bucket: 0x100 to 0x10F give
    // 16 % 17 = 16, and 0x110 gives 17 % 17 = 0.
    UINT Hash(ARG_KEY key) const noexcept { return (static_cast<UINT>(key) >> 4) % m_nHashSize; }

    Assoc* Find(ARG_KEY key) const noexcept
    {
        if (m_ppTable == nullptr)
            return nullptr;
        for (Assoc* pAssoc = m_ppTable[Hash(key)]; pAssoc != nullptr; pAssoc = pAssoc->pNext)
            if (pAssoc->key == key)
                return pAssoc;
        return nullptr;
    }

    Assoc* NewAssoc(ARG_KEY key)
    {
        if (m_pFree == nullptr)
        {
            size_t nBytes = sizeof(Block) + sizeof(Assoc) * static_cast<size_t>(m_nBlockSize);
            Block* pBlock = static_cast<Block*>(FwAlloc(nBytes));
            if (pBlock == nullptr)
                throw std::bad_alloc();
            pBlock->pNext = m_pBlocks;
            m_pBlocks = pBlock;
            Assoc* pEntries = EntriesOf(pBlock);
            // Running backwards leaves entry 0 at the head, so a new block is handed out in
            // address order.
            for (int i = m_nBlockSize - 1; i >= 0; --i)
            {
                pEntries[i].pNext = m_pFree;
                m_pFree = &pEntries[i];
            }
        }
        Assoc* pAssoc = m_pFree;
        m_pFree = pAssoc->pNext;
        new (&pAssoc->key) KEY(key);
        new (&pAssoc->value) VALUE();
        ++m_nCount;
        return pAssoc;
    }

    void FreeAssoc(Assoc* pAssoc) noexcept
    {
        pAssoc->key.~KEY();
        pAssoc->value.~VALUE();
        // The memory stays with its block, and the next insertion takes this entry first.
        pAssoc->pNext = m_pFree;
        m_pFree = pAssoc;
        --m_nCount;
    }

    Assoc** m_ppTable = nullptr;
    UINT m_nHashSize = 17;
    INT_PTR m_nCount = 0;
    Assoc* m_pFree = nullptr;
    Block* m_pBlocks = nullptr;
    int m_nBlockSize;
};
