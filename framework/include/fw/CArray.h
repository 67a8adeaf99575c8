// CArray: the framework's growable array. The layout (table pointer, data pointer, size, capacity, growth
// step) is the host's, which reads the batches that the plug-in hands to SendOrders. Storage comes from
// the framework's heap (fw/Memory.h) and grows geometrically; an index outside the array raises the
// invalid-argument exception.
#pragma once

#include "fw/CString.h"
#include "fw/Exception.h"
#include "fw/Memory.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// The root of the framework's containers: it gives each one the table pointer that the host's containers
// begin with. The host never calls through it.
class CObject
{
public:
    CObject() noexcept = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
    virtual ~CObject() = default;
};

template <class TYPE, class ARG_TYPE = const TYPE&> class CArray : public CObject
{
public:
    CArray() noexcept = default;
    ~CArray() override { RemoveAll(); }

    INT_PTR GetSize() const noexcept { return m_nSize; }
    INT_PTR GetCount() const noexcept { return m_nSize; }
    bool IsEmpty() const noexcept { return m_nSize == 0; }
    INT_PTR GetUpperBound() const noexcept { return m_nSize - 1; }

    const TYPE& GetAt(INT_PTR nIndex) const
    {
        CheckIndex(nIndex);
        return m_pData[nIndex];
    }
    TYPE& GetAt(INT_PTR nIndex)
    {
        CheckIndex(nIndex);
        return m_pData[nIndex];
    }
    TYPE& ElementAt(INT_PTR nIndex) { return GetAt(nIndex); }
    const TYPE& operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](INT_PTR nIndex) { return GetAt(nIndex); }
    void SetAt(INT_PTR nIndex, ARG_TYPE newElement) { GetAt(nIndex) = newElement; }
    const TYPE* GetData() const noexcept { return m_pData; }
    TYPE* GetData() noexcept { return m_pData; }

    // Grows or shrinks to nNewSize; new elements are value-initialised. nGrowBy >= 0 sets the minimum
    // growth step.
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1)
    {
        if (nNewSize < 0)
            FwThrowInvalidArg();
        if (nGrowBy >= 0)
            m_nGrowBy = nGrowBy;
        if (nNewSize > m_nMaxSize)
            Reserve(NextCapacity(nNewSize));
        for (INT_PTR i = m_nSize; i < nNewSize; ++i)
            new (&m_pData[i]) TYPE();
        for (INT_PTR i = nNewSize; i < m_nSize; ++i)
            m_pData[i].~TYPE();
        m_nSize = nNewSize;
    }

    // Room for at least nCapacity elements without changing the size, so that a known number of Adds
    // moves the storage at most once; the storage grows as Add grows it, so repeated calls stay linear.
    void EnsureCapacity(INT_PTR nCapacity)
    {
        // (Room for fewer than there are is there already.)
        if (nCapacity > m_nMaxSize && nCapacity > m_nSize)
            Reserve(NextCapacity(nCapacity));
    }

    INT_PTR Add(ARG_TYPE newElement)
    {
        if (m_nSize == m_nMaxSize)
        {
            // newElement may refer into this array: copy it before the storage moves.
            TYPE keep(newElement);
            Reserve(NextCapacity(m_nSize + 1));
            new (&m_pData[m_nSize]) TYPE(std::move(keep));
        }
        else
        {
            new (&m_pData[m_nSize]) TYPE(newElement);
        }
        return m_nSize++;
    }

    void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1)
    {
        if (nIndex < 0 || nCount < 0)
            FwThrowInvalidArg();
        if (nCount == 0)
            return;
        TYPE keep(newElement);
        INT_PTR nOld = m_nSize;
        if (nIndex >= nOld)
        {
            SetSize(nIndex + nCount);
        }
        else
        {
            SetSize(nOld + nCount);
            for (INT_PTR i = nOld - 1; i >= nIndex; --i)
                m_pData[i + nCount] = std::move(m_pData[i]);
        }
        for (INT_PTR i = nIndex; i < nIndex + nCount; ++i)
            m_pData[i] = keep;
    }

    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1)
    {
        if (nIndex < 0 || nCount < 0 || nIndex > m_nSize || nCount > m_nSize - nIndex)
            FwThrowInvalidArg();
        for (INT_PTR i = nIndex; i + nCount < m_nSize; ++i)
            m_pData[i] = std::move(m_pData[i + nCount]);
        SetSize(m_nSize - nCount);
    }

    // Exchanges the elements (the storage) and growth steps of two arrays; never fails.
    void Swap(CArray& other) noexcept
    {
        std::swap(m_pData, other.m_pData);
        std::swap(m_nSize, other.m_nSize);
        std::swap(m_nMaxSize, other.m_nMaxSize);
        std::swap(m_nGrowBy, other.m_nGrowBy);
    }

    void RemoveAll() noexcept
    {
        for (INT_PTR i = 0; i < m_nSize; ++i)
            m_pData[i].~TYPE();
        FwFree(m_pData);
        m_pData = nullptr;
        m_nSize = 0;
        m_nMaxSize = 0;
    }

    void FreeExtra()
    {
        if (m_nSize == 0)
            RemoveAll();
        else if (m_nSize < m_nMaxSize)
            Reserve(m_nSize);
    }

private:
    friend struct CFwLayoutCheck; // the frozen layout is asserted beside the host's records

    void CheckIndex(INT_PTR nIndex) const
    {
        if (nIndex < 0 || nIndex >= m_nSize)
            FwThrowInvalidArg();
    }

    INT_PTR NextCapacity(INT_PTR nNeeded) const
    {
        INT_PTR nGrow = m_nMaxSize; // doubling
        if (nGrow < 4)
            nGrow = 4;
        if (nGrow < m_nGrowBy)
            nGrow = m_nGrowBy;
        INT_PTR nLimit = static_cast<INT_PTR>(static_cast<size_t>(-1) / 2 / sizeof(TYPE));
        if (nNeeded > nLimit)
            throw std::bad_alloc();
        INT_PTR nNew = (m_nMaxSize > nLimit - nGrow) ? nLimit : m_nMaxSize + nGrow;
        return nNew < nNeeded ? nNeeded : nNew;
    }

    void Reserve(INT_PTR nCapacity)
    {
        TYPE* pNew = static_cast<TYPE*>(FwAlloc(static_cast<size_t>(nCapacity) * sizeof(TYPE)));
        if (pNew == nullptr)
            throw std::bad_alloc();
        if constexpr (std::is_trivially_copyable_v<TYPE>)
        {
            if (m_nSize > 0)
                std::memcpy(static_cast<void*>(pNew), m_pData, static_cast<size_t>(m_nSize) * sizeof(TYPE));
        }
        else
        {
            for (INT_PTR i = 0; i < m_nSize; ++i)
            {
                new (&pNew[i]) TYPE(std::move(m_pData[i]));
                m_pData[i].~TYPE();
            }
        }
        FwFree(m_pData);
        m_pData = pNew;
        m_nMaxSize = nCapacity;
    }

    TYPE* m_pData = nullptr;
    INT_PTR m_nSize = 0;
    INT_PTR m_nMaxSize = 0;
    INT_PTR m_nGrowBy = 0;
};

class CStringArray : public CArray<CString, const CString&>
{
};

class CUIntArray : public CArray<UINT, UINT>
{
};
