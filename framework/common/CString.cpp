/*
 * Implements a reference-counted char text: m_pszData points at the characters right behind a
 * CFwStringData header that holds the manager, the lengths and the count. Copies share a buffer
 * when CloneData finds it unlocked and its manager clones to itself. Writers first obtain a
 * private buffer through PrepareWrite or GetBufferToOverwrite, then put in the characters, the
 * terminator and nDataLength. A buffer is freed through the manager named in its own header, so
 * texts of other modules can be mixed with this one's. This module's empty texts share one static
 * header, which the release paths leave alone.
 */
#include "fw/CString.h"

#include "fw/Exception.h"
#include "fw/Memory.h"
#include "fw/ModuleContext.h"
#include "fw/detail/Backend.h"

#include <atomic>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// The empty text of this module's manager. Its count starts far above anything sharers can take off, and
// the manager never frees it, so a module that counts it (the host) and one that does not (this one) can
// both hand it around.
constexpr LONG kNilRefs = 0x40000000;

// Header and characters lie in one object, so GetData() on the header lands on szText just as it
// does for a heap block.
struct CNilText
{
    CFwStringData data;
    char szText[4];
};

class CFwHeapStringMgr final : public IFwStringMgr
{
public:
    CFwStringData* Allocate(int nAllocLength, int nCharSize) override;
    void Free(CFwStringData* pData) override;
    CFwStringData* Reallocate(CFwStringData* pData, int nAllocLength, int nCharSize) override;
    CFwStringData* GetNilString() override;
    // Returning itself tells CloneData that a buffer of this manager may be shared instead of
    // copied.
    IFwStringMgr* Clone() override { return this; }

    // Both lengths are zero: a room of zero is what makes PrepareWrite take a new buffer and
    // ReleaseBuffer return early, so neither writes into this static text.
    CNilText m_nil{{this, 0, 0, kNilRefs}, {0, 0, 0, 0}};
};

CFwHeapStringMgr s_stringMgr;
static_assert(offsetof(CNilText, szText) == sizeof(CFwStringData), "the empty text follows its header");
} // namespace

// The address is a constant, so the pointer is set before any dynamic initialisation runs,
// whichever source file comes first.
constinit char* const fwdetail::g_pszNilText = s_stringMgr.m_nil.szText;

namespace
{

// Computes the bytes for the header, nAllocLength characters and one terminator: a length of 10 at
// one byte each gives the header plus 11. Returns false, with nBytes untouched, for a negative
// length, a character size below one or a block above INT_MAX.
bool BlockSize(int nAllocLength, int nCharSize, size_t& nBytes) noexcept
{
    if (nAllocLength < 0 || nCharSize <= 0)
        return false;
    size_t nChars = static_cast<size_t>(nAllocLength) + 1;
    // The limit is divided rather than the count multiplied, so the test itself cannot overflow.
    if (nChars > (static_cast<size_t>(INT_MAX) - sizeof(CFwStringData)) / static_cast<size_t>(nCharSize))
        return false;
    nBytes = sizeof(CFwStringData) + nChars * static_cast<size_t>(nCharSize);
    return true;
}

// Reports failure by null, not by an exception; CheckedAllocate turns that into bad_alloc. The new
// text is empty and its single reference belongs to the caller.
CFwStringData* CFwHeapStringMgr::Allocate(int nAllocLength, int nCharSize)
{
    size_t nBytes = 0;
    if (!BlockSize(nAllocLength, nCharSize, nBytes))
        return nullptr;
    auto* pData = static_cast<CFwStringData*>(FwAlloc(nBytes));
    if (pData == nullptr)
        return nullptr;
    pData->pStringMgr = this;
    pData->nDataLength = 0;
    pData->nAllocLength = nAllocLength;
    pData->nRefs = 1;
    pData->GetData()[0] = '\0';
    return pData;
}

void CFwHeapStringMgr::Free(CFwStringData* pData)
{
    // The empty text is static storage and must never reach the heap's free.
    if (pData != nullptr && pData != &m_nil.data)
        FwFree(pData);
}

// The caller must be the sole owner: the block may move, and a sharer would be left with the old
// address. The length and the count travel inside the block, so only the room is updated.
CFwStringData* CFwHeapStringMgr::Reallocate(CFwStringData* pData, int nAllocLength, int nCharSize)
{
    size_t nBytes = 0;
    if (pData == nullptr || pData == &m_nil.data || !BlockSize(nAllocLength, nCharSize, nBytes))
        return nullptr;
    auto* pNew = static_cast<CFwStringData*>(FwRealloc(pData, nBytes));
    if (pNew == nullptr)
        return nullptr;
    pNew->nAllocLength = nAllocLength;
    return pNew;
}

CFwStringData* CFwHeapStringMgr::GetNilString()
{
    // Counted because the receiver may be a module that takes its reference off again; AddRef and
    // ReleaseData here skip this header.
    std::atomic_ref<LONG>(m_nil.data.nRefs).fetch_add(1);
    return &m_nil.data;
}

// Recognised by address, so the empty text of another manager is not found here; callers that must
// catch that one too test for a room of zero.
bool IsOwnNil(const CFwStringData* pData) noexcept
{
    return pData == &s_stringMgr.m_nil.data;
}

char* OwnNilText() noexcept
{
    return s_stringMgr.m_nil.data.GetData();
}

void AddRef(CFwStringData* pData) noexcept
{
    if (!IsOwnNil(pData))
        std::atomic_ref<LONG>(pData->nRefs).fetch_add(1);
}

// Gives up one reference; the last one returns the buffer to its own manager. A locked buffer has one
// owner, so its release is the last one too.
void ReleaseData(CFwStringData* pData) noexcept
{
    if (IsOwnNil(pData))
        return;
    // fetch_sub gives the count before the subtraction: from 2 one reference is left and the
    // buffer stays, from 1 none is left and it is freed.
    if (std::atomic_ref<LONG>(pData->nRefs).fetch_sub(1) - 1 <= 0)
        pData->pStringMgr->Free(pData);
}

CFwStringData* CheckedAllocate(IFwStringMgr* pMgr, int nAllocLength)
{
    CFwStringData* pData = pMgr->Allocate(nAllocLength, 1);
    if (pData == nullptr)
        throw std::bad_alloc();
    return pData;
}

// Room for nNeeded characters when a buffer grows: doubling keeps repeated appends linear.
int GrownLength(int nOld, int nNeeded) noexcept
{
    // Computed in 64 bits so that doubling cannot overflow. A room of 100 asked for 101 becomes
    // 200, asked for 350 it becomes 350; once the double passes INT_MAX / 2 the exact need is
    // used.
    long long nDoubled = 2LL * nOld;
    return (nDoubled > nNeeded && nDoubled <= INT_MAX / 2) ? static_cast<int>(nDoubled) : nNeeded;
}
} // namespace

// The ranges must not overlap, and nLength must not be negative: the cast would turn it into a
// huge size.
void FwCopyLongChars(char* pTarget, const char* pSource, int nLength) noexcept
{
    std::memcpy(pTarget, pSource, static_cast<size_t>(nLength));
}

IFwStringMgr* FwGetStringMgr() noexcept
{
    return &s_stringMgr;
}

// Takes over a reference the caller already holds, without counting it again.
void CString::Adopt(CFwStringData* pData) noexcept
{
    // Fetched before m_pszData changes, since the old header is found through it.
    CFwStringData* pOld = GetData();
    m_pszData = pData->GetData();
    ReleaseData(pOld);
}

// Tells whether a copy may share pData: the buffer itself if so, null if it is locked or its
// manager clones to a different one. No reference is added; that is left to the caller.
CFwStringData* CString::ShareableData(CFwStringData* pData)
{
    IFwStringMgr* pMgr = pData->pStringMgr;
    IFwStringMgr* pCloneMgr = (pMgr == &s_stringMgr) ? pMgr : pMgr->Clone();
    return !pData->IsLocked() && pCloneMgr == pMgr ? pData : nullptr;
}

bool CString::IsOwnNilData(const CFwStringData* pData) noexcept
{
    return IsOwnNil(pData);
}

char* CString::OwnNilData() noexcept
{
    return OwnNilText();
}

void CString::AddRefs(CFwStringData* pData, LONG nCount) noexcept
{
    if (!IsOwnNil(pData))
        std::atomic_ref<LONG>(pData->nRefs).fetch_add(nCount);
}

// Gives up nCount references in one atomic step: 3 off 5 leaves 2, 5 off 5 frees the buffer. The
// caller must really hold that many.
void CString::ReleaseRefs(CFwStringData* pData, LONG nCount) noexcept
{
    if (IsOwnNil(pData))
        return;
    if (std::atomic_ref<LONG>(pData->nRefs).fetch_sub(nCount) - nCount <= 0)
        pData->pStringMgr->Free(pData);
}

// Either way the result carries one reference for the caller. A locked buffer is copied, because
// its owner may be writing to it directly and a sharer would see the changes.
CFwStringData* CString::CloneData(CFwStringData* pData)
{
    IFwStringMgr* pMgr = pData->pStringMgr;
    IFwStringMgr* pCloneMgr = (pMgr == &s_stringMgr) ? pMgr : pMgr->Clone();
    if (!pData->IsLocked() && pCloneMgr == pMgr)
    {
        AddRef(pData);
        return pData;
    }
    CFwStringData* pNew = CheckedAllocate(pCloneMgr, pData->nDataLength);
    // Copied by length, so zero bytes inside the text survive.
    std::memcpy(pNew->GetData(), pData->GetData(), static_cast<size_t>(pData->nDataLength));
    pNew->GetData()[pData->nDataLength] = '\0';
    pNew->nDataLength = pData->nDataLength;
    return pNew;
}

// The text starts as the empty one because SetString reads the header of the current buffer; a
// null psz simply leaves it so.
CString::CString(const char* psz) : m_pszData(OwnNilText())
{
    if (psz != nullptr)
        SetString(psz, static_cast<int>(std::strlen(psz)));
}

CString::CString(const char* pch, int nLength) : m_pszData(OwnNilText())
{
    if (pch != nullptr && nLength > 0)
        SetString(pch, nLength);
}

CString::CString(char ch, int nRepeat) : m_pszData(OwnNilText())
{
    if (nRepeat > 0)
    {
        // The empty text is replaced by a private buffer here, so the fill does not touch the
        // shared static one.
        PrepareWrite(nRepeat);
        std::memset(m_pszData, ch, static_cast<size_t>(nRepeat));
        m_pszData[nRepeat] = '\0';
        GetData()->nDataLength = nRepeat;
    }
}

CString::CString(const CString& other) : m_pszData(CloneData(other.GetData())->GetData()) {}

// The reference changes hands without counting, and other is left as a valid empty text.
CString::CString(CString&& other) noexcept : m_pszData(other.m_pszData)
{
    other.m_pszData = OwnNilText();
}

// m_pszData is not reset, so the object must not be read again until it is given another buffer.
void CString::DropText() noexcept
{
    ReleaseData(GetData());
}

// The reference goes out with the raw pointer; unless Attach takes it back, the buffer is never
// released.
char* CString::Detach() noexcept
{
    char* pszData = m_pszData;
    m_pszData = OwnNilText();
    return pszData;
}

// pszData must come with a string header in front of it, as Detach returns it, and be attached
// once only: the reference is taken over uncounted. Null gives an empty text.
CString CString::Attach(char* pszData) noexcept
{
    CString str;
    if (pszData != nullptr)
        str.m_pszData = pszData;
    return str;
}

void CString::AssignOther(const CString& other)
{
    CFwStringData* pOld = GetData();
    CFwStringData* pOther = other.GetData();
    // A locked target, or one of another manager, keeps its own buffer kind: a field of the host's
    // record stays the host's string.
    if (pOld->IsLocked() || pOld->pStringMgr != pOther->pStringMgr)
    {
        // Most often a field of a host's record that has held such a text before: its own buffer with the
        // room, written at once (another text's buffer never overlaps it).
        const int nLength = pOther->nDataLength;
        if (nLength > 0 && !pOld->IsShared() && nLength <= pOld->nAllocLength)
        {
            FwCopyChars(m_pszData, other.m_pszData, nLength);
            m_pszData[nLength] = '\0';
            pOld->nDataLength = nLength;
            return;
        }
        SetString(other.m_pszData, nLength);
    }
    else
    {
        // The new reference is taken before the old one is dropped, so when both texts share a
        // buffer its count goes up first and cannot reach zero on the way.
        Adopt(CloneData(pOther));
    }
}

// Moves the buffer only when the target is unlocked and both texts have the same manager.
// Otherwise the characters are copied, which may throw, and other keeps its text.
CString& CString::operator=(CString&& other)
{
    if (this == &other)
        return *this;
    CFwStringData* pOld = GetData();
    CFwStringData* pOther = other.GetData();
    if (pOld->IsLocked() || pOld->pStringMgr != pOther->pStringMgr)
    {
        SetString(other.m_pszData, other.GetLength());
        return *this;
    }
    m_pszData = other.m_pszData;
    other.m_pszData = OwnNilText();
    // Released last, when neither text refers to the old buffer any more.
    ReleaseData(pOld);
    return *this;
}

CString& CString::operator=(const char* psz)
{
    if (psz == nullptr)
        Empty();
    else
        SetString(psz, static_cast<int>(std::strlen(psz)));
    return *this;
}

CString& CString::operator=(char ch)
{
    // A zero character is stored like any other and gives a text of length one.
    SetString(&ch, 1);
    return *this;
}

// Replaces the text by nLength bytes from pch, which need no terminator but must not be null when
// nLength is above zero. pch may point into this text.
void CString::SetString(const char* pch, int nLength)
{
    if (nLength <= 0)
    {
        Empty();
        return;
    }
    CFwStringData* pData = GetData();
    if (!pData->IsShared() && !IsOwnNil(pData) && nLength <= pData->nAllocLength)
    {
        // Sole owner with room: written in place; the source may lie inside this buffer.
        std::memmove(m_pszData, pch, static_cast<size_t>(nLength));
    }
    else if (pch >= m_pszData && pch <= m_pszData + GetLength())
    {
        // The source lies inside a buffer that is about to be replaced: copy it out first.
        CString piece(pch, nLength);
        // The piece has a buffer of its own, so this second call takes one of the other branches
        // and goes no deeper.
        SetString(piece.m_pszData, nLength);
        return;
    }
    else
    {
        std::memcpy(GetBufferToOverwrite(nLength), pch, static_cast<size_t>(nLength));
    }
    // m_pszData and the header are read afresh, because the text may have moved to a new buffer
    // above.
    m_pszData[nLength] = '\0';
    GetData()->nDataLength = nLength;
}

// Gives room for nLength characters whose old content no longer counts. The caller must write
// them, the terminator and nDataLength, as SetString does; a fresh buffer has length zero until
// then.
char* CString::GetBufferToOverwrite(int nLength)
{
    if (nLength <= 0)
    {
        Empty();
        return m_pszData; // nothing to write
    }
    CFwStringData* pData = GetData();
    const bool bOwnBuffer = !pData->IsShared() && !IsOwnNil(pData) && pData->nAllocLength > 0;
    if (bOwnBuffer && nLength <= pData->nAllocLength)
        return m_pszData;
    if (bOwnBuffer && pData->IsLocked())
    {
        // A locked text keeps its buffer, and so its lock: it grows through its own manager.
        PrepareWrite(nLength);
        return m_pszData;
    }
    // A fresh buffer of the kind a copy would take; the old one is let go without being read.
    IFwStringMgr* pMgr = pData->pStringMgr;
    IFwStringMgr* pCloneMgr = (pMgr == &s_stringMgr) ? pMgr : pMgr->Clone();
    // Only a buffer this text owns alone grows by doubling: with room for 100 and a need of 120 it
    // gets 200, while a shared one is replaced by exactly 120. A failed allocation throws before
    // Adopt, so the old text stays.
    CFwStringData* pNew =
        CheckedAllocate(pCloneMgr, bOwnBuffer ? GrownLength(pData->nAllocLength, nLength) : nLength);
    Adopt(pNew);
    return m_pszData;
}

// Makes the buffer private with room for at least nNewLength characters and keeps the text. The
// caller sets the final length and terminator afterwards.
void CString::PrepareWrite(int nNewLength)
{
    CFwStringData* pData = GetData();
    // A room of zero also catches the empty text of another manager, which IsOwnNil cannot
    // recognise.
    if (pData->IsShared() || IsOwnNil(pData) || pData->nAllocLength == 0)
    {
        // A shared buffer (or an empty text) is left to its sharers: take a private copy from the
        // manager a copy is made with.
        IFwStringMgr* pMgr = pData->pStringMgr;
        IFwStringMgr* pCloneMgr = (pMgr == &s_stringMgr) ? pMgr : pMgr->Clone();
        int nAlloc =
            nNewLength > pData->nDataLength ? GrownLength(pData->nAllocLength, nNewLength) : nNewLength;
        CFwStringData* pNew = CheckedAllocate(pCloneMgr, nAlloc);
        // A shared text of 10 characters prepared for 4 keeps its first 4; prepared for 30 it
        // keeps all 10, the rest being left to the caller.
        int nKeep = pData->nDataLength < nNewLength ? pData->nDataLength : nNewLength;
        std::memcpy(pNew->GetData(), m_pszData, static_cast<size_t>(nKeep));
        pNew->GetData()[nKeep] = '\0';
        pNew->nDataLength = nKeep;
        Adopt(pNew);
        return;
    }
    if (nNewLength <= pData->nAllocLength)
        return;
    // Sole owner: grow through the buffer's own manager.
    CFwStringData* pNew =
        pData->pStringMgr->Reallocate(pData, GrownLength(pData->nAllocLength, nNewLength), 1);
    // m_pszData has not been changed yet, so it still names the old buffer when this throws.
    if (pNew == nullptr)
        throw std::bad_alloc();
    m_pszData = pNew->GetData();
}

void CString::Append(const char* pch, int nLength)
{
    if (pch == nullptr || nLength <= 0)
        return;
    int nOld = GetLength();
    // Written as a subtraction so that the sum of both lengths cannot overflow before it is
    // tested.
    if (nLength > INT_MAX - nOld)
        throw std::bad_alloc();
    CFwStringData* pData = GetData();
    if (!pData->IsShared() && !IsOwnNil(pData) && nOld + nLength <= pData->nAllocLength)
    {
        // Writing starts after the old text, so a source inside it does not overlap.
        std::memcpy(m_pszData + nOld, pch, static_cast<size_t>(nLength));
    }
    else
    {
        // The source may be this text's own buffer: keep that buffer alive while a new one is made.
        bool bInside = pch >= m_pszData && pch <= m_pszData + nOld;
        // Only a source inside this text is copied; one from elsewhere is read where it lies, as
        // PrepareWrite cannot free or move it.
        CString keep(bInside ? CString(pch, nLength) : CString());
        const char* pSource = bInside ? keep.m_pszData : pch;
        PrepareWrite(nOld + nLength);
        std::memcpy(m_pszData + nOld, pSource, static_cast<size_t>(nLength));
    }
    m_pszData[nOld + nLength] = '\0';
    GetData()->nDataLength = nOld + nLength;
}

CString& CString::operator+=(const CString& other)
{
    // Holds other's characters for the length of the call, which matters when other is this very
    // text.
    CString keep(other);
    Append(keep.m_pszData, keep.GetLength());
    return *this;
}

CString& CString::operator+=(const char* psz)
{
    if (psz != nullptr)
        Append(psz, static_cast<int>(std::strlen(psz)));
    return *this;
}

CString& CString::operator+=(char ch)
{
    Append(&ch, 1);
    return *this;
}

void CString::Empty()
{
    CFwStringData* pData = GetData();
    // No text and no room: there is no buffer to give up.
    if (pData->nDataLength == 0 && pData->nAllocLength == 0)
        return;
    if (pData->pStringMgr == &s_stringMgr)
    {
        // The buffer is let go together with its room and any lock. No count is needed for the
        // empty text, since ReleaseData skips it later.
        Adopt(&s_stringMgr.m_nil.data);
        return;
    }
    if (!pData->IsShared())
    {
        // The sole owner keeps its buffer, so a locked text stays locked.
        m_pszData[0] = '\0';
        pData->nDataLength = 0;
        return;
    }
    // Another module's text becomes that manager's own empty text.
    CFwStringData* pNil = pData->pStringMgr->GetNilString();
    // GetNilString is expected to hand out a reference already counted, which is what Adopt takes
    // over. A manager without an empty text gets a buffer of length zero instead.
    Adopt(pNil != nullptr ? pNil : CheckedAllocate(pData->pStringMgr->Clone(), 0));
}

// The terminator is out of reach: an index equal to the length is refused like a negative one.
char CString::GetAt(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetLength())
        FwThrowInvalidArg();
    return m_pszData[nIndex];
}

void CString::SetAt(int nIndex, char ch)
{
    if (nIndex < 0 || nIndex >= GetLength())
        FwThrowInvalidArg();
    // Gives a shared buffer up for a private copy, so that other texts holding it do not change.
    PrepareWrite(GetLength());
    m_pszData[nIndex] = ch;
}

// Compares up to the first zero byte, by unsigned byte value; null counts as an empty text.
int CString::Compare(const char* psz) const noexcept
{
    return std::strcmp(m_pszData, psz != nullptr ? psz : "");
}

int CString::CompareNoCase(const char* psz) const noexcept
{
    // Code page 950 aware: a lead byte and its trail byte are compared as they are (a trail byte may look
    // like an ASCII letter); only single-byte letters fold.
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_pszData);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(psz != nullptr ? psz : "");
    for (;;)
    {
        if (*a >= 0x81 && *a <= 0xFE && a[1] != 0)
        {
            // b cannot be overrun: a[0] is not zero, so once b[0] equals it b[1] is at least the
            // terminator, and that differs from the non-zero a[1] and ends the comparison.
            if (a[0] != b[0])
                return a[0] < b[0] ? -1 : 1;
            if (a[1] != b[1])
                return a[1] < b[1] ? -1 : 1;
            a += 2;
            b += 2;
            continue;
        }
        int ca = (*a >= 'A' && *a <= 'Z') ? *a + ('a' - 'A') : *a;
        int cb = (*b >= 'A' && *b <= 'Z') ? *b + ('a' - 'A') : *b;
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
        ++a;
        ++b;
    }
}

int CString::Find(const char* pszSub, int nStart) const noexcept
{
    if (pszSub == nullptr)
        return -1;
    int nLength = GetLength();
    if (nStart < 0)
        nStart = 0;
    int nSub = static_cast<int>(std::strlen(pszSub));
    // Comparing with what is left after nStart keeps pLast from falling before the starting point.
    if (nStart > nLength || nSub > nLength - nStart)
        return -1;
    // An empty pszSub is found at nStart itself, even when that is the end of the text.
    if (nSub == 0)
        return nStart;
    const char* pBegin = m_pszData;
    const char* p = pBegin + nStart;
    // The last place where pszSub still fits: a length of 10 and 3 characters sought give offset
    // 7.
    const char* pLast = pBegin + (nLength - nSub);
    while (p <= pLast)
    {
        const void* pHit = std::memchr(p, pszSub[0], static_cast<size_t>(pLast - p + 1));
        if (pHit == nullptr)
            return -1;
        p = static_cast<const char*>(pHit);
        if (std::memcmp(p, pszSub, static_cast<size_t>(nSub)) == 0)
            return static_cast<int>(p - pBegin);
        ++p;
    }
    return -1;
}

int CString::Find(char ch, int nStart) const noexcept
{
    int nLength = GetLength();
    if (nStart < 0)
        nStart = 0;
    if (nStart >= nLength)
        return -1;
    // The search covers the text without its terminator, so looking for a zero character finds
    // only one stored inside.
    const void* pHit = std::memchr(m_pszData + nStart, ch, static_cast<size_t>(nLength - nStart));
    return pHit == nullptr ? -1 : static_cast<int>(static_cast<const char*>(pHit) - m_pszData);
}

CString CString::Mid(int nFirst) const
{
    return Mid(nFirst, GetLength());
}

// Out-of-range requests are cut to the text: with length 5, Mid(3, 10) gives the last 2
// characters. A negative nFirst becomes 0 without shortening nCount, and a negative nCount gives
// an empty text.
CString CString::Mid(int nFirst, int nCount) const
{
    int nLength = GetLength();
    if (nFirst < 0)
        nFirst = 0;
    if (nCount < 0 || nFirst >= nLength)
        return CString();
    if (nCount > nLength - nFirst)
        nCount = nLength - nFirst;
    // The whole text is returned as a copy of this one, which can share the buffer.
    if (nFirst == 0 && nCount == nLength)
        return *this;
    return CString(m_pszData + nFirst, nCount);
}

CString CString::Left(int nCount) const
{
    return Mid(0, nCount);
}

CString CString::Right(int nCount) const
{
    int nLength = GetLength();
    if (nCount < 0)
        return CString();
    if (nCount > nLength)
        nCount = nLength;
    // With length 5 and nCount 2 this is Mid(3, 2).
    return Mid(nLength - nCount, nCount);
}

static bool IsBlank(char ch)
{
    // isspace is undefined for negative values, which bytes from 0x80 up are where char is signed.
    // What counts as blank follows the C locale.
    return std::isspace(static_cast<unsigned char>(ch)) != 0;
}

CString& CString::TrimLeft()
{
    int nLength = GetLength();
    int n = 0;
    while (n < nLength && IsBlank(m_pszData[n]))
        ++n;
    // With nothing to trim the text keeps its buffer; otherwise the shorter text is assigned.
    if (n > 0)
        *this = Mid(n);
    return *this;
}

CString& CString::TrimRight()
{
    int nLength = GetLength();
    int n = nLength;
    while (n > 0 && IsBlank(m_pszData[n - 1]))
        --n;
    if (n < nLength)
        *this = Left(n);
    return *this;
}

CString& CString::Trim()
{
    // The right end goes first, so a text of blanks alone is already empty when TrimLeft looks at
    // it.
    TrimRight();
    return TrimLeft();
}

void CString::FormatV(const char* pszFormat, va_list args)
{
    if (pszFormat == nullptr)
    {
        Empty();
        return;
    }
    // Formatted once into a buffer on the stack; only a longer text is formatted a second time, into its
    // own storage.
    char szShort[256];
    va_list copy;
    // An argument list can be walked only once; the first pass uses the copy and leaves args for
    // the second.
    va_copy(copy, args);
    int nNeeded = std::vsnprintf(szShort, sizeof(szShort), pszFormat, copy);
    va_end(copy);
    if (nNeeded <= 0)
    {
        Empty();
        return;
    }
    // vsnprintf returns the length without the terminator: 255 characters fit the 256 bytes, 256
    // need the second pass.
    if (static_cast<size_t>(nNeeded) < sizeof(szShort))
    {
        SetString(szShort, nNeeded);
        return;
    }
    // The arguments may point into this text: format into a buffer of its own, then take it over.
    CString strLong;
    strLong.PrepareWrite(nNeeded);
    // The size may include one byte beyond nNeeded, because each allocation adds room for the
    // terminator.
    std::vsnprintf(strLong.m_pszData, static_cast<size_t>(nNeeded) + 1, pszFormat, args);
    strLong.GetData()->nDataLength = nNeeded;
    *this = std::move(strLong);
}

void CString::Format(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::AppendFormat(const char* pszFormat, ...)
{
    if (pszFormat == nullptr)
        return;
    // A short piece is formatted on the stack and appended from there; a longer one into a text of its
    // own (the arguments may point into this text).
    char szShort[256];
    va_list args;
    va_start(args, pszFormat);
    int nNeeded = std::vsnprintf(szShort, sizeof(szShort), pszFormat, args);
    va_end(args);
    // A failed or empty result leaves the text as it was, whereas Format empties it.
    if (nNeeded <= 0)
        return;
    if (static_cast<size_t>(nNeeded) < sizeof(szShort))
    {
        Append(szShort, nNeeded);
        return;
    }
    CString piece;
    // The first vsnprintf used the list up, so it is started again.
    va_start(args, pszFormat);
    piece.FormatV(pszFormat, args);
    va_end(args);
    *this += piece;
}

// Keeps a result that fits in m_szShort inside the object and sets m_bLong when the text is in
// m_strLong instead. Null, failed or empty formatting leaves an empty short text.
CFwFormatted::CFwFormatted(const char* pszFormat, ...)
{
    m_szShort[0] = '\0';
    if (pszFormat == nullptr)
        return;
    va_list args;
    va_start(args, pszFormat);
    const int nNeeded = std::vsnprintf(m_szShort, sizeof(m_szShort), pszFormat, args);
    va_end(args);
    if (nNeeded <= 0)
    {
        m_szShort[0] = '\0';
        return;
    }
    m_nLength = nNeeded;
    if (static_cast<size_t>(nNeeded) >= sizeof(m_szShort))
    {
        va_start(args, pszFormat);
        m_strLong.FormatV(pszFormat, args);
        va_end(args);
        m_bLong = true;
        // Taken from the text actually made, so the length stays right even if the second
        // formatting gave nothing.
        m_nLength = m_strLong.GetLength();
    }
}

BOOL CString::LoadString(UINT nID)
{
    return fwbackend::LoadModuleString(FwGetModuleState(), nID, *this);
}

// Returns a private buffer that holds the current text even when nMinLength is smaller. After
// writing through it, ReleaseBuffer must bring nDataLength in line with the new content.
char* CString::GetBuffer(int nMinLength)
{
    int nLength = GetLength();
    PrepareWrite(nMinLength > nLength ? nMinLength : nLength);
    return m_pszData;
}

// Sets the length after direct writing without making the buffer private first, so it belongs
// after GetBuffer. With room for 20 and "abc" written, -1 gives 3 and 50 is cut to 20.
void CString::ReleaseBuffer(int nNewLength)
{
    CFwStringData* pData = GetData();
    if (IsOwnNil(pData) || pData->nAllocLength == 0)
        return;
    if (nNewLength < 0)
        nNewLength = static_cast<int>(strnlen(m_pszData, static_cast<size_t>(pData->nAllocLength)));
    if (nNewLength > pData->nAllocLength)
        nNewLength = pData->nAllocLength;
    m_pszData[nNewLength] = '\0';
    pData->nDataLength = nNewLength;
}

// Holds only the pointer, so the characters must outlive the call that joins them. Null becomes a
// piece of length zero, which Join skips.
CString::CPiece::CPiece(const char* psz) noexcept
    : pch(psz), nLength(psz != nullptr ? static_cast<int>(std::strlen(psz)) : 0)
{
}

CString CString::Join(std::initializer_list<CPiece> pieces)
{
    // Added up in 64 bits, so a total above INT_MAX is noticed instead of wrapping.
    long long nTotal = 0;
    for (const CPiece& piece : pieces)
        nTotal += piece.nLength > 0 ? piece.nLength : 0;
    if (nTotal > INT_MAX)
        throw std::bad_alloc();
    CString result;
    if (nTotal == 0)
        return result;
    // The result belongs to this module's manager whatever the pieces came from, unlike Concat,
    // which follows its left text.
    CFwStringData* pData = CheckedAllocate(&s_stringMgr, static_cast<int>(nTotal));
    char* pWrite = pData->GetData();
    for (const CPiece& piece : pieces)
    {
        if (piece.nLength > 0)
        {
            FwCopyChars(pWrite, piece.pch, piece.nLength);
            pWrite += piece.nLength;
        }
    }
    *pWrite = '\0';
    pData->nDataLength = static_cast<int>(nTotal);
    // result held the empty text until now, so overwriting the pointer loses no reference.
    result.m_pszData = pData->GetData();
    return result;
}

CString CString::Concat(const CString& a, const char* pch, int nLength)
{
    if (pch == nullptr || nLength <= 0)
        return a;
    CFwStringData* pOld = a.GetData();
    const int nOld = pOld->nDataLength;
    if (nLength > INT_MAX - nOld)
        throw std::bad_alloc();
    IFwStringMgr* pMgr = pOld->pStringMgr;
    IFwStringMgr* pCloneMgr = (pMgr == &s_stringMgr) ? pMgr : pMgr->Clone();
    // One allocation of the exact final length, with no spare room for later appends.
    CFwStringData* pData = CheckedAllocate(pCloneMgr, nOld + nLength);
    FwCopyChars(pData->GetData(), a.m_pszData, nOld);
    FwCopyChars(pData->GetData() + nOld, pch, nLength);
    pData->GetData()[nOld + nLength] = '\0';
    pData->nDataLength = nOld + nLength;
    CString result;
    result.m_pszData = pData->GetData();
    return result;
}

// Each sum is made in one buffer of its length, of the kind a copy of the left text would take.
CString operator+(const CString& a, const CString& b)
{
    return CString::Concat(a, b.GetString(), b.GetLength());
}

CString operator+(const CString& a, const char* b)
{
    return CString::Concat(a, b, b != nullptr ? static_cast<int>(std::strlen(b)) : 0);
}

CString operator+(const char* a, const CString& b)
{
    // The left side has no manager to follow, so the sum is a text of this module even when b is
    // not.
    return CString::Join({a, b});
}

CString operator+(const CString& a, char b)
{
    return CString::Concat(a, &b, 1);
}

bool operator==(const CString& a, const CString& b) noexcept
{
    // Lengths first, then bytes, so zero bytes inside the texts take part in the comparison.
    return a.GetLength() == b.GetLength() &&
           std::memcmp(a.GetString(), b.GetString(), static_cast<size_t>(a.GetLength())) == 0;
}

bool operator==(const CString& a, const char* b) noexcept
{
    // Ends at the first zero byte: a text of the four bytes "ab", zero, "c" equals "ab" here, but
    // not when "ab" is itself a CString.
    return a.Compare(b) == 0;
}

bool operator!=(const CString& a, const CString& b) noexcept
{
    return !(a == b);
}

bool operator!=(const CString& a, const char* b) noexcept
{
    return !(a == b);
}

bool operator<(const CString& a, const CString& b) noexcept
{
    // Orders by byte value up to the first zero byte, not by any language's collation.
    return a.Compare(b.GetString()) < 0;
}
