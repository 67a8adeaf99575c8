#include "support/HostStrings.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// The empty text's count starts high and is never brought to zero: the manager never frees it.
constexpr LONG kNilRefs = 2;

bool BlockBytes(int nAllocLength, int nCharSize, size_t& nBytes)
{
    if (nAllocLength < 0 || nCharSize <= 0 || nAllocLength >= INT_MAX / nCharSize - 64)
        return false;
    nBytes = sizeof(CFwStringData) + static_cast<size_t>(nAllocLength + 1) * static_cast<size_t>(nCharSize);
    return true;
}
} // namespace

CHostStringMgr::CHostStringMgr() : m_nil{{this, 0, 0, kNilRefs}, {0, 0, 0, 0}} {}

CFwStringData* CHostStringMgr::Allocate(int nAllocLength, int nCharSize)
{
    size_t nBytes = 0;
    if (bFail || !BlockBytes(nAllocLength, nCharSize, nBytes))
        return nullptr;
    auto* pData = static_cast<CFwStringData*>(std::malloc(nBytes));
    if (pData == nullptr)
        return nullptr;
    ++nAllocates;
    *pData = {this, 0, nAllocLength, 1};
    pData->GetData()[0] = '\0';
    return pData;
}

void CHostStringMgr::Free(CFwStringData* pData)
{
    if (pData == nullptr || pData == &m_nil.data || pData->pStringMgr != this)
    {
        ++nRefused;
        return;
    }
    ++nFrees;
    std::free(pData);
}

CFwStringData* CHostStringMgr::Reallocate(CFwStringData* pData, int nAllocLength, int nCharSize)
{
    size_t nBytes = 0;
    if (bFail || pData == nullptr || pData == &m_nil.data || pData->pStringMgr != this ||
        !BlockBytes(nAllocLength, nCharSize, nBytes))
        return nullptr;
    auto* pNew = static_cast<CFwStringData*>(std::realloc(pData, nBytes));
    if (pNew == nullptr)
        return nullptr;
    ++nReallocates;
    pNew->nAllocLength = nAllocLength;
    return pNew;
}

CFwStringData* CHostStringMgr::GetNilString()
{
    std::atomic_ref<LONG>(m_nil.data.nRefs).fetch_add(1); // released by the texts' own interlocked counts
    return &m_nil.data;
}

CString CHostStringMgr::Make(const char* psz)
{
    return Make(psz, psz != nullptr ? static_cast<int>(std::strlen(psz)) : 0);
}

CString CHostStringMgr::Make(const char* pch, int nLength)
{
    if (pch == nullptr || nLength <= 0)
        return Nil();
    CFwStringData* pData = Allocate(nLength, 1);
    if (pData == nullptr)
        throw std::bad_alloc();
    std::memcpy(pData->GetData(), pch, static_cast<size_t>(nLength));
    pData->GetData()[nLength] = '\0';
    pData->nDataLength = nLength;
    return CString::Attach(pData->GetData());
}

CString CHostStringMgr::Nil()
{
    return CString::Attach(GetNilString()->GetData());
}

CHostStringMgr& HostStrings()
{
    // Never destroyed: a text of the host's may be released by any static destructor.
    static CHostStringMgr* const s_pMgr = new CHostStringMgr;
    return *s_pMgr;
}

void SeatHostText(CString& strField)
{
    // Constructed in place, as the record's own constructor would: assigning would copy into the field's
    // old kind of buffer instead.
    strField.~CString();
    ::new (static_cast<void*>(&strField)) CString(HostStrings().Nil());
}

void SeatHostText(CString& strField, const char* psz)
{
    strField.~CString();
    ::new (static_cast<void*>(&strField)) CString(HostStrings().Make(psz));
}

bool IsHostText(const CString& str)
{
    return str.GetManager() == &HostStrings();
}

CHostDisplayInfo::CHostDisplayInfo()
{
    for (CString* pText :
         {&m_strRuleID, &m_strTaskID, &m_strStatusText, &m_strAccUI, &m_strTradeID, &m_strExtra1,
          &m_strRuleName, &m_strExtra2, &m_strOrderKind, &m_strProductText, &m_strOrderText, &m_strSpreadText,
          &m_strProgressText, &m_strProdID, &m_strProdID2, &m_strRecordText, &m_strParam})
        SeatHostText(*pText);
}

CHostTaskState::CHostTaskState()
{
    for (CString* pText : {&m_strRuleID, &m_strTaskID, &m_strParam, &m_strRecordText, &m_strExtra1,
                           &m_strExtra2, &m_strRuleName, &m_strOrderKind, &m_strProductText, &m_strOrderText,
                           &m_strSpreadText, &m_strProgressText, &m_strReserved, &m_strAccount})
        SeatHostText(*pText);
}
