// MFC's narrow CString as far as the stock key stand-in uses it: a typedef of ATL::CStringT (which gives
// the decorated names), one pointer to the characters with the string manager's header before them. The
// stand-in writes a caller's text as such a library does: through the manager of the caller's own text.
#pragma once

namespace ATL
{
struct CStringData;

// The string manager's table, thiscall, in slot order.
class IAtlStringMgr
{
public:
    virtual CStringData* Allocate(int nAllocLength, int nCharSize) = 0;
    virtual void Free(CStringData* pData) = 0;
    virtual CStringData* Reallocate(CStringData* pData, int nAllocLength, int nCharSize) = 0;
    virtual CStringData* GetNilString() = 0;
    virtual IAtlStringMgr* Clone() = 0;
};

struct CStringData
{
    IAtlStringMgr* pStringMgr;
    int nDataLength;
    int nAllocLength;
    long nRefs;
    char* data() { return reinterpret_cast<char*>(this + 1); }
};

template <class T> class ChTraitsCRT
{
};
template <class T, class TTraits> class CStringT
{
public:
    const T* GetString() const { return m_pszData; }

    // Sets the text: in place when this text has its buffer to itself and room enough, otherwise in a new
    // buffer of its own manager (the old one released through its manager). False without memory.
    bool SetString(const char* pch, int nLength)
    {
        CStringData* pOld = reinterpret_cast<CStringData*>(m_pszData) - 1;
        if (pOld->nRefs == 1 && pOld->nAllocLength >= nLength)
        {
            Copy(pOld, pch, nLength);
            return true;
        }
        CStringData* pNew = pOld->pStringMgr->Clone()->Allocate(nLength, 1);
        if (pNew == nullptr)
            return false;
        Copy(pNew, pch, nLength);
        m_pszData = pNew->data();
        if (__atomic_sub_fetch(&pOld->nRefs, 1, __ATOMIC_SEQ_CST) <= 0)
            pOld->pStringMgr->Free(pOld);
        return true;
    }

private:
    static void Copy(CStringData* pData, const char* pch, int nLength)
    {
        for (int i = 0; i < nLength; ++i)
            pData->data()[i] = pch[i];
        pData->data()[nLength] = 0;
        pData->nDataLength = nLength;
    }

    T* m_pszData;
};
} // namespace ATL
template <class T, class TTraits = ATL::ChTraitsCRT<T>> class StrTraitMFC_DLL
{
};
typedef ATL::CStringT<char, StrTraitMFC_DLL<char>> CString;
