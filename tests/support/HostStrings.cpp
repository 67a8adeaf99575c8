/*
 * Gives the host's texts a malloc-backed manager that counts what it makes, frees and refuses, and
 * seats such texts in the host's records. Make allocates a block, fills it and attaches it to a
 * CString; an empty request gets the one empty block held inside the manager. The record
 * constructors reseat their listed texts on this manager, while Reuse empties them in place and
 * resets the plain fields from a fresh record. All the records share the manager of HostStrings,
 * whose address IsHostText compares.
 */
#include "support/HostStrings.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// The empty text's count starts high and is never brought to zero: the manager never frees it.
constexpr LONG kNilRefs = 2;

// Counts the header, the characters and a closing NUL: 10 characters of 1 byte need 11 bytes after
// the header. Lengths near INT_MAX are refused before the + 1 can overflow; for 1-byte characters
// the first one refused is 2147483583.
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
    // The owner is read from the block's own header, so even a buffer that is refused must still
    // have a live header.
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
    // realloc carries the header over, so only the room needs writing and GetLive stays the same.
    // When it fails, the old block is still valid and still the caller's.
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
    // The length is stored, not found by a NUL, so zero bytes inside pch belong to the text.
    pData->nDataLength = nLength;
    return CString::Attach(pData->GetData());
}

CString CHostStringMgr::Nil()
{
    // The reference GetNilString adds is the one this text gives back when it is released.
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
    // psz must not point into strField's own text, which is released before psz is read.
    strField.~CString();
    ::new (static_cast<void*>(&strField)) CString(HostStrings().Make(psz));
}

bool IsHostText(const CString& str)
{
    return str.GetManager() == &HostStrings();
}

namespace
{
// The array size must match the list: with fewer entries the rest would be null, and the loops
// dereference each one. A text field left out would keep its old manager.
std::array<CString*, 17> Texts(TaskDisplayInfo& info)
{
    return {&info.m_strRuleID,       &info.m_strTaskID,      &info.m_strStatusText, &info.m_strAccUI,
            &info.m_strTradeID,      &info.m_strExtra1,      &info.m_strRuleName,   &info.m_strExtra2,
            &info.m_strOrderKind,    &info.m_strProductText, &info.m_strOrderText,  &info.m_strSpreadText,
            &info.m_strProgressText, &info.m_strProdID,      &info.m_strProdID2,    &info.m_strRecordText,
            &info.m_strParam};
}

std::array<CString*, 14> Texts(TaskState& state)
{
    return {&state.m_strRuleID,      &state.m_strTaskID,    &state.m_strParam,      &state.m_strRecordText,
            &state.m_strExtra1,      &state.m_strExtra2,    &state.m_strRuleName,   &state.m_strOrderKind,
            &state.m_strProductText, &state.m_strOrderText, &state.m_strSpreadText, &state.m_strProgressText,
            &state.m_strReserved,    &state.m_strAccount};
}

// Every text empty where it is: a text of the host's keeps its buffer (a copy the host kept elsewhere is left
// alone), any other is the host's empty text again.
template <class Record> void EmptyTexts(Record& record)
{
    for (CString* pText : Texts(record))
    {
        pText->Empty();
        if (!IsHostText(*pText))
            SeatHostText(*pText);
    }
}
} // namespace

CHostDisplayInfo::CHostDisplayInfo()
{
    for (CString* pText : Texts(*this))
        SeatHostText(*pText);
}

void CHostDisplayInfo::Reuse()
{
    EmptyTexts(*this);
    // Only the plain fields are copied from it; assigning the whole record would touch the texts'
    // buffers too. A plain field added to the record needs its line here.
    const TaskDisplayInfo fresh;
    m_nStatus = fresh.m_nStatus;
    m_tCreateTime = fresh.m_tCreateTime;
    m_nSentVol = fresh.m_nSentVol;
    m_eType = fresh.m_eType;
}

CHostTaskState::CHostTaskState()
{
    for (CString* pText : Texts(*this))
        SeatHostText(*pText);
}

void CHostTaskState::Reuse()
{
    EmptyTexts(*this);
    const TaskState fresh;
    m_nStatus = fresh.m_nStatus;
    m_nPrevStatus = fresh.m_nPrevStatus;
    m_nSentCount = fresh.m_nSentCount;
    m_nSentVol = fresh.m_nSentVol;
    m_tCreateTime = fresh.m_tCreateTime;
    m_bTextsReady = fresh.m_bTextsReady;
}
