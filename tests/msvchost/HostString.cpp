// The host's CString and string manager; see HostString.h.
#include "HostString.h"

#include "HostChecks.h"

namespace
{
// Constant-initialised, so it exists before any dynamic initialiser runs, but its nil string is
// filled in by Start, which must come before the first CString.
constinit CHostStringMgr g_hostMgr;
// References to texts of other managers: taken through Attach or NoteReceived, given up through
// Release or NoteHandedBack.
ForeignStringCounts g_foreign;

// About 16.7 million characters. The limit also keeps the doubling in Reserve far from overflowing
// an int.
constexpr int kMaxLength = 1 << 24;

// Copies upwards, which SetString needs when it moves a part of its own buffer to the front.
void CopyChars(char* pTo, const char* pFrom, int n)
{
    for (int i = 0; i < n; ++i)
        pTo[i] = pFrom[i];
}

bool IsForeign(const CStringData* pData)
{
    return pData->pStringMgr != &g_hostMgr;
}

[[noreturn]] void OutOfMemory()
{
    HostFatal("the host's string manager has no memory");
}

// A copy of the text in pData: the same buffer when its manager shares, else a buffer of that manager.
CStringData* CloneData(CStringData* pData)
{
    // The manager decides about sharing: one that returns itself allows it, another answer names
    // the manager for the copy. A locked buffer is copied in either case.
    IAtlStringMgr* pNewMgr = pData->pStringMgr->Clone();
    CStringData* pNew = nullptr;
    if (!pData->IsLocked() && pNewMgr == pData->pStringMgr)
    {
        // Atomic, so that counts changed on several threads at once are not lost.
        __atomic_add_fetch(&pData->nRefs, 1, __ATOMIC_SEQ_CST);
        pNew = pData;
    }
    else
    {
        pNew = pNewMgr->Allocate(pData->nDataLength, 1);
        if (pNew == nullptr)
            OutOfMemory();
        // The length leaves out the terminator, so one more character is copied.
        CopyChars(pNew->data(), pData->data(), pData->nDataLength + 1);
        pNew->nDataLength = pData->nDataLength;
    }
    return pNew;
}

// Gives up one reference. The last one sends the block to the manager in its own header, since
// only that one knows the heap it came from. The foreign count comes first because the header may
// be gone after Free.
void Release(CStringData* pData)
{
    if (IsForeign(pData))
        ++g_foreign.nReleased;
    if (__atomic_sub_fetch(&pData->nRefs, 1, __ATOMIC_SEQ_CST) <= 0)
        pData->pStringMgr->Free(pData);
}

bool IsReadable(const void* p, unsigned n)
{
    return p != nullptr && !IsBadReadPtr(p, n);
}
} // namespace

CHostStringMgr& HostStringMgr()
{
    return g_hostMgr;
}
const ForeignStringCounts& ForeignStrings()
{
    return g_foreign;
}

void ForgetForeignStrings()
{
    g_foreign = ForeignStringCounts{};
}

// For a text the plug-in built in the host's storage, which does not pass through Attach.
void NoteReceived(const CString& str)
{
    if (!str.IsAbandoned() && IsForeign(str.GetData()))
        ++g_foreign.nTaken;
}

// The counterpart for a reference whose release the other side performs, where Release here does
// not run.
void NoteHandedBack(const CString& str)
{
    if (!str.IsAbandoned() && IsForeign(str.GetData()))
        ++g_foreign.nReleased;
}

// Takes over a reference that is already counted and does not release the old buffer; that is the
// caller's part.
void CString::Attach(CStringData* pData)
{
    if (IsForeign(pData))
        ++g_foreign.nTaken;
    m_pszData = pData->data();
}

// The nil string lives inside the manager and is not in the entry table, so Find and Owns do not
// know it. Its count above 1 also makes it look shared, which keeps Reserve from writing into it.
void CHostStringMgr::Start()
{
    m_nil.header.pStringMgr = this;
    m_nil.header.nDataLength = 0;
    m_nil.header.nAllocLength = 0;
    m_nil.header.nRefs = 2; // kept above 1, so that it is never freed
    m_nil.sz[0] = '\0';
}

// Searches from the newest entry back. Freed entries stay in the table, so the caller has to look
// at eState.
CHostStringMgr::Entry* CHostStringMgr::Find(const CStringData* pData)
{
    for (int i = m_nEntries - 1; i >= 0; --i)
    {
        if (m_entries[i].pData == pData)
            return &m_entries[i];
    }
    return nullptr;
}

bool CHostStringMgr::Owns(const CStringData* pData) const
{
    for (int i = m_nEntries - 1; i >= 0; --i)
    {
        if (m_entries[i].pData == pData)
            return m_entries[i].eState == eLive;
    }
    return false;
}

// Counts and records a misuse without changing the block. Only the host's own manager prints a
// note; other instances stay quiet.
void CHostStringMgr::Refuse(int* pCounter, const char* pszWhat, const CStringData* pData)
{
    ++*pCounter;
    _snprintf(m_szRefusal, sizeof(m_szRefusal) - 1, "%s %p", pszWhat, static_cast<const void*>(pData));
    if (this == &g_hostMgr)
        HostNote(m_szRefusal);
}

// nAllocLength leaves out the terminator: 5 reserves the header and 6 bytes, and 0 is allowed. The
// new text is empty with one reference. Bad arguments and a failed heap call both give null.
CStringData* CHostStringMgr::Allocate(int nAllocLength, int nCharSize)
{
    if (nCharSize != 1 || nAllocLength < 0 || nAllocLength > kMaxLength)
    {
        Refuse(&m_counts.nBadArguments, "string manager: Allocate with a bad length or character size",
               nullptr);
        return nullptr;
    }
    // Entries are never reused, so this limits all allocations of the run and not just the live
    // ones.
    if (m_nEntries == kMaxEntries)
        HostFatal("the host's string manager is full");
    auto* pData = static_cast<CStringData*>(
        HeapAlloc(GetProcessHeap(), 0, sizeof(CStringData) + static_cast<size_t>(nAllocLength) + 1));
    if (pData == nullptr)
        return nullptr;
    pData->pStringMgr = this;
    pData->nDataLength = 0;
    pData->nAllocLength = nAllocLength;
    pData->nRefs = 1;
    pData->data()[0] = '\0';
    m_entries[m_nEntries++] = Entry{pData, eLive};
    ++m_counts.nAllocated;
    ++m_counts.nLive;
    return pData;
}

// Expects a count already brought to zero, as Release does. Each refusal leaves the block and the
// live count as they were.
void CHostStringMgr::Free(CStringData* pData)
{
    Entry* pEntry = Find(pData);
    if (pEntry == nullptr)
        return Refuse(&m_counts.nForeign,
                      IsNil(pData) ? "string manager: Free of the nil string"
                                   : "string manager: Free of a foreign header",
                      pData);
    // Tested before the reference count, because a freed block also has a count of zero and would
    // otherwise pass as a first Free.
    if (pEntry->eState == eFreed)
        return Refuse(&m_counts.nDoubleFrees, "string manager: Free of a header freed before", pData);
    if (pData->nRefs > 0)
        return Refuse(&m_counts.nFreedInUse, "string manager: Free of a header still referenced", pData);
    // The block is kept, poisoned, so that a late use shows and its address is never handed out again.
    for (int i = 0; i < pData->nAllocLength; ++i)
        pData->data()[i] = static_cast<char>(0xDD);
    pEntry->eState = eFreed;
    ++m_counts.nFreed;
    --m_counts.nLive;
}

// Always moves to a new block, even when growing by little. Null means that the old block is still
// live and still the caller's.
CStringData* CHostStringMgr::Reallocate(CStringData* pData, int nAllocLength, int nCharSize)
{
    Entry* pEntry = Find(pData);
    if (pEntry == nullptr || pEntry->eState != eLive)
    {
        Refuse(&m_counts.nForeign, "string manager: Reallocate of a header it does not hold", pData);
        return nullptr;
    }
    // A capacity below the present text would cut it, so that is refused as well.
    if (nCharSize != 1 || nAllocLength < pData->nDataLength || nAllocLength > kMaxLength)
    {
        Refuse(&m_counts.nBadArguments, "string manager: Reallocate with a bad length or character size",
               pData);
        return nullptr;
    }
    if (pData->nRefs > 1)
    {
        // Moving a shared buffer would leave its other holders with a freed one.
        Refuse(&m_counts.nBadArguments, "string manager: Reallocate of a shared header", pData);
        return nullptr;
    }
    CStringData* pNew = Allocate(nAllocLength, nCharSize);
    if (pNew == nullptr)
        return nullptr;
    CopyChars(pNew->data(), pData->data(), pData->nDataLength + 1);
    pNew->nDataLength = pData->nDataLength;
    // Carried over because Allocate set it to 1, and a locked header has a different count.
    pNew->nRefs = pData->nRefs;
    pEntry = Find(pData); // Allocate may have moved nothing, but the entry is looked up afresh anyway
    pEntry->eState = eFreed;
    // Allocate counted the new block as an allocation and as live. With 3 allocated and 2 live
    // before, it made them 4 and 3; this brings them back to 3 and 2 and counts one reallocation
    // instead.
    --m_counts.nAllocated;
    ++m_counts.nReallocated;
    --m_counts.nLive;
    return pNew;
}

// Hands out a counted reference, which the holder gives back through Release like any other.
CStringData* CHostStringMgr::GetNilString()
{
    __atomic_add_fetch(&m_nil.header.nRefs, 1, __ATOMIC_SEQ_CST);
    return &m_nil.header;
}

CString::CString()
{
    Attach(g_hostMgr.GetNilString());
}

// Starts on the nil string, so a null or empty psz needs no allocation.
CString::CString(const char* psz) : CString()
{
    SetString(psz, psz != nullptr ? static_cast<int>(strlen(psz)) : 0);
}

CString::CString(const char* p, int nLength) : CString()
{
    SetString(p, nLength);
}

CString::CString(const char* psz, IAtlStringMgr* pMgr)
{
    // The nil string ties the text to pMgr: later buffers are asked of the manager in the current
    // header.
    Attach(pMgr->GetNilString());
    SetString(psz, psz != nullptr ? static_cast<int>(strlen(psz)) : 0);
}

CString::CString(const CString& str)
{
    Attach(CloneData(str.GetData()));
}

CString::~CString()
{
    // The pointer is null when a callee wrote nothing into zeroed storage, and then there is no
    // reference to give up.
    if (m_pszData != nullptr)
        Release(GetData());
}

CString& CString::operator=(const CString& str)
{
    CStringData* pOld = GetData();
    CStringData* pNew = str.GetData();
    if (pOld == pNew)
        return *this;
    // A buffer is shared only within one manager, so this string keeps its manager whatever is
    // assigned to it.
    if (pOld->IsLocked() || pNew->pStringMgr != pOld->pStringMgr)
    {
        // Another manager's text is copied into this string's own manager.
        SetString(str.m_pszData, pNew->nDataLength);
    }
    else
    {
        CStringData* pShared = CloneData(pNew);
        Release(pOld);
        Attach(pShared);
    }
    return *this;
}

CString& CString::operator=(const char* psz)
{
    SetString(psz, psz != nullptr ? static_cast<int>(strlen(psz)) : 0);
    return *this;
}

bool CString::operator==(const char* psz) const
{
    // Stops at the first zero character, so anything after an embedded zero is not compared; psz
    // must not be null.
    return strcmp(m_pszData, psz) == 0;
}

void CString::Empty()
{
    CStringData* pOld = GetData();
    if (pOld->nDataLength == 0 && !pOld->IsLocked())
        return;
    // Taken before the release, which may free the header that names the manager. The nil string
    // of the same manager keeps the text with it.
    CStringData* pNil = pOld->pStringMgr->GetNilString();
    Release(pOld);
    Attach(pNil);
}

// Afterwards the buffer belongs to this string alone and holds at least nLength characters plus
// the terminator. The present text survives, as a smaller nLength is raised to its length.
void CString::Reserve(int nLength)
{
    CStringData* pOld = GetData();
    if (nLength < pOld->nDataLength)
        nLength = pOld->nDataLength;
    if (pOld->IsShared())
    {
        // A shared buffer (the nil string included) is never written: a private copy first.
        CStringData* pNew = pOld->pStringMgr->Clone()->Allocate(nLength, 1);
        if (pNew == nullptr)
            OutOfMemory();
        CopyChars(pNew->data(), pOld->data(), pOld->nDataLength + 1);
        pNew->nDataLength = pOld->nDataLength;
        Release(pOld);
        Attach(pNew);
    }
    else if (pOld->nAllocLength < nLength)
    {
        // Doubling keeps repeated appends from moving the text each time: capacity 10 grows to 20
        // for a need of 11, but straight to 50 for a need of 50.
        int nGrown = pOld->nAllocLength * 2;
        if (nGrown < nLength)
            nGrown = nLength;
        CStringData* pNew = pOld->pStringMgr->Reallocate(pOld, nGrown, 1);
        if (pNew == nullptr)
            OutOfMemory();
        m_pszData = pNew->data(); // the same reference, moved by its manager
    }
}

// Null or a length of zero or less empties the text. Assigning 3 characters from offset 2 of
// "abcdef" to itself keeps the offset across Reserve, copies from the new buffer and leaves "cde".
void CString::SetString(const char* p, int nLength)
{
    if (p == nullptr || nLength <= 0)
        return Empty();
    // A source inside this string's own buffer is found again after the buffer moved.
    const char* pOldChars = m_pszData;
    const bool bInside = p >= pOldChars && p <= pOldChars + GetLength();
    const int nOffset = bInside ? static_cast<int>(p - pOldChars) : 0;
    Reserve(nLength);
    if (bInside)
        p = m_pszData + nOffset;
    CopyChars(m_pszData, p, nLength);
    m_pszData[nLength] = '\0';
    GetData()->nDataLength = nLength;
}

// Unlike SetString, null or no length leaves the text as it is. "ab" with "cde" reserves 5, copies
// to index 2 and puts the terminator at index 5.
void CString::Append(const char* p, int nLength)
{
    if (p == nullptr || nLength <= 0)
        return;
    const int nOld = GetLength();
    // May change m_pszData, so the target address is formed only afterwards.
    Reserve(nOld + nLength);
    CopyChars(m_pszData + nOld, p, nLength);
    m_pszData[nOld + nLength] = '\0';
    GetData()->nDataLength = nOld + nLength;
}

// Each test makes the next one possible: the header must be readable before its lengths are used,
// and the lengths plausible before the characters are probed. A count of zero means a freed text;
// a negative one, as a locked buffer has, is accepted.
bool CString::IsSound() const
{
    if (m_pszData == nullptr || !IsReadable(GetData(), sizeof(CStringData)))
        return false;
    const CStringData* pData = GetData();
    if (pData->nDataLength < 0 || pData->nAllocLength < pData->nDataLength ||
        pData->nAllocLength > kMaxLength || pData->nRefs == 0)
        return false;
    if (!IsReadable(m_pszData, static_cast<unsigned>(pData->nDataLength) + 1) ||
        m_pszData[pData->nDataLength] != 0)
        return false;
    const IAtlStringMgr* pMgr = pData->pStringMgr;
    // The manager's table pointer, then its five methods at four bytes each, must be readable, as
    // releasing the text calls through them.
    return IsReadable(pMgr, 4) && IsReadable(*reinterpret_cast<void* const*>(pMgr), 5 * 4);
}
