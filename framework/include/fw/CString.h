// CString: the framework's narrow text (code page 950 bytes for the plug-in's words), in the host's memory
// layout. Exactly one pointer wide, because it crosses the host interfaces and sits inside records with
// fixed layouts. The pointer addresses the characters; the header just before them names the string
// manager that owns the buffer, so the host's strings and ours can meet in one record: every copy, write
// and release of a buffer goes through that buffer's own manager, never through ours by assumption.
// Copies share the buffer until one of them is written (copy on write); counts are interlocked.
#pragma once

#include "fw/Platform.h"

#include <cstdarg>
#include <initializer_list>

class IFwStringMgr;

// The header before a string's characters.
struct CFwStringData
{
    IFwStringMgr* pStringMgr; // allocates, frees and clones buffers of this kind
    int nDataLength;          // characters, without the terminating zero
    int nAllocLength;         // room for characters, without the terminating zero
    LONG nRefs;               // sharers; below 0: locked by its owner (never shared)

    char* GetData() noexcept { return reinterpret_cast<char*>(this + 1); }
    bool IsLocked() const noexcept { return nRefs < 0; }
    bool IsShared() const noexcept { return nRefs > 1; }
};

// A string manager, called through its table in this slot order by both the host and the plug-in. The
// lengths are in characters of nCharSize bytes; a null result means no memory.
class IFwStringMgr
{
public:
    virtual CFwStringData* Allocate(int nAllocLength, int nCharSize) = 0;                         // 0
    virtual void Free(CFwStringData* pData) = 0;                                                  // 1
    virtual CFwStringData* Reallocate(CFwStringData* pData, int nAllocLength, int nCharSize) = 0; // 2
    virtual CFwStringData* GetNilString() = 0; // 3: the empty text, one counted reference
    virtual IFwStringMgr* Clone() = 0;         // 4: the manager a copy is made with
};

// The manager of the strings this module makes: C run-time heap blocks, and a static empty text whose
// count is kept far above what any number of sharers can bring down, so no one ever frees it.
IFwStringMgr* FwGetStringMgr() noexcept;

namespace fwdetail
{
// The characters of this module's empty text, which every new string starts with.
extern char* const g_pszNilText;
} // namespace fwdetail

// nLength characters from one buffer into another that does not overlap it. The short texts of records
// (codes, ids, words, a few lines) are copied inline in 8-byte words, the last one ending at the text's end
// (it may overlap the one before), so that no byte past the text is read: a call of the C run-time's copy
// costs more than such a text (under Wine most of all). Longer texts go to the C run-time.
void FwCopyLongChars(char* pTarget, const char* pSource, int nLength) noexcept; // the C run-time's copy
inline void FwCopyChars(char* pTarget, const char* pSource, int nLength) noexcept
{
    if (nLength >= 8 && nLength <= 128)
    {
        for (int nAt = 0;; nAt += 8)
        {
            if (nAt > nLength - 8)
                nAt = nLength - 8;
            unsigned long long nWord;
            __builtin_memcpy(&nWord, pSource + nAt, 8);
            __builtin_memcpy(pTarget + nAt, &nWord, 8);
            if (nAt == nLength - 8)
                break;
        }
    }
    else if (nLength >= 4 && nLength < 8)
    {
        unsigned int nHead, nTail;
        __builtin_memcpy(&nHead, pSource, 4);
        __builtin_memcpy(&nTail, pSource + nLength - 4, 4);
        __builtin_memcpy(pTarget, &nHead, 4);
        __builtin_memcpy(pTarget + nLength - 4, &nTail, 4);
    }
    else if (nLength > 0 && nLength < 4)
    {
        pTarget[0] = pSource[0];
        pTarget[nLength / 2] = pSource[nLength / 2];
        pTarget[nLength - 1] = pSource[nLength - 1];
    }
    else if (nLength > 0)
    {
        FwCopyLongChars(pTarget, pSource, nLength);
    }
}

class CString
{
public:
    CString() noexcept : m_pszData(fwdetail::g_pszNilText) {}
    CString(const char* psz);
    CString(const char* pch, int nLength);
    CString(char ch, int nRepeat = 1);
    CString(const CString& other);
    CString(CString&& other) noexcept;
    ~CString()
    {
        // Most strings that end hold the empty text, which is never freed.
        if (m_pszData != fwdetail::g_pszNilText)
            DropText();
    }

    CString& operator=(const CString& other)
    {
        // Assigning a text to a string that already shares its buffer changes nothing.
        if (m_pszData != other.m_pszData)
            AssignOther(other);
        return *this;
    }
    CString& operator=(CString&& other);
    CString& operator=(const char* psz);
    CString& operator=(char ch);

    CString& operator+=(const CString& other);
    CString& operator+=(const char* psz);
    CString& operator+=(char ch);
    void Append(const char* pch, int nLength);

    int GetLength() const noexcept { return GetData()->nDataLength; }
    bool IsEmpty() const noexcept { return GetLength() == 0; }
    // The characters the buffer has room for, and whether another text holds it too (then a write takes
    // a buffer of its own).
    int GetAllocLength() const noexcept { return GetData()->nAllocLength; }
    bool IsShared() const noexcept { return GetData()->IsShared(); }
    void Empty();
    const char* GetString() const noexcept { return m_pszData; }
    operator const char*() const noexcept { return m_pszData; }

    // Raises the invalid-argument exception for an index outside 0 .. length - 1.
    char GetAt(int nIndex) const;
    char operator[](int nIndex) const { return GetAt(nIndex); }
    void SetAt(int nIndex, char ch);

    int Compare(const char* psz) const noexcept;
    int CompareNoCase(const char* psz) const noexcept;

    // Position of the first occurrence at or after nStart, or -1. Embedded zeros are searched like any
    // other byte; a start before 0 counts as 0.
    int Find(const char* pszSub, int nStart = 0) const noexcept;
    int Find(char ch, int nStart = 0) const noexcept;

    // Cutting never fails: a start before the beginning counts as the beginning, a negative count gives
    // the empty text and a piece that would run past the end stops there.
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;

    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();

    void Format(const char* pszFormat, ...);
    void FormatV(const char* pszFormat, va_list args);
    void AppendFormat(const char* pszFormat, ...);

    // Loads a text from the string table of the current module context; a missing id gives the empty
    // text and FALSE.
    BOOL LoadString(UINT nID);

    // Direct writing: GetBuffer gives room for at least nMinLength characters; ReleaseBuffer sets the
    // length (-1: up to the first zero byte).
    char* GetBuffer(int nMinLength);
    void ReleaseBuffer(int nNewLength = -1);
    // Direct writing of a whole new text of nLength characters: the buffer the text is written in, its old
    // characters not kept. The text's own buffer when nobody shares it and it has the room; otherwise one
    // from the manager a copy is made with (a host's text stays the host's), of that length or, when the
    // text's own buffer is too small, grown as appending grows it. The caller writes the characters and
    // calls ReleaseBuffer(nLength). Raises std::bad_alloc without memory (the text unchanged).
    char* GetBufferToOverwrite(int nLength);

    // The pieces one after another as a new text of this module, made in one buffer of its final length
    // (one allocation; none when the pieces are all empty). Raises std::bad_alloc without memory.
    struct CPiece
    {
        CPiece(const CString& str) noexcept : pch(str.GetString()), nLength(str.GetLength()) {}
        CPiece(const char* psz) noexcept;
        CPiece(const char* pchText, int nTextLength) noexcept : pch(pchText), nLength(nTextLength) {}
        const char* pch;
        int nLength;
    };
    static CString Join(std::initializer_list<CPiece> pieces);

    // True when both texts use one buffer (tests use it to watch copy on write).
    bool SharesBufferWith(const CString& other) const noexcept { return m_pszData == other.m_pszData; }

    // The manager that owns this text's buffer.
    IFwStringMgr* GetManager() const noexcept { return GetData()->pStringMgr; }

    // The raw form in which a text crosses a binary interface by value: Detach hands over this text's
    // reference (the text becomes empty), Attach takes over one that was handed over.
    char* Detach() noexcept;
    static CString Attach(char* pszData) noexcept;

    // Many texts at once, for the same field of many records: each of the nCount texts targets(i) names
    // becomes what assignment from source makes it, and the buffer they come to share has its count
    // raised once for all of them. source must not be one of the targets.
    template <class TTargets>
    static void AssignToMany(const CString& source, INT_PTR nCount, TTargets targets);
    // Each of the nCount texts targets(i) names gives up its buffer and is left an empty text of this
    // module; a run of texts on one buffer gives up its references at once. For records about to go.
    template <class TTargets> static void ReleaseMany(INT_PTR nCount, TTargets targets) noexcept;

private:
    // The buffer a copy of pData would share, or null when a copy would take a buffer of its own.
    static CFwStringData* ShareableData(CFwStringData* pData);
    static bool IsOwnNilData(const CFwStringData* pData) noexcept;
    static char* OwnNilData() noexcept;
    static void AddRefs(CFwStringData* pData, LONG nCount) noexcept;
    static void ReleaseRefs(CFwStringData* pData, LONG nCount) noexcept;

    CFwStringData* GetData() const noexcept { return reinterpret_cast<CFwStringData*>(m_pszData) - 1; }
    void SetString(const char* pch, int nLength);
    void AssignOther(const CString& other); // operator= for a text in another buffer
    void DropText() noexcept;               // the destructor for a text other than the empty one
    void PrepareWrite(int nNewLength);      // an unshared buffer with room for nNewLength, keeping the text
    void Adopt(CFwStringData* pData) noexcept;
    static CFwStringData* CloneData(CFwStringData* pData);
    // a followed by nLength characters from pch, in a buffer of the kind a copy of a would take.
    static CString Concat(const CString& a, const char* pch, int nLength);
    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, const char* b);
    friend CString operator+(const CString& a, char b);

    char* m_pszData;
};

static_assert(sizeof(CString) == sizeof(void*), "CString must stay one pointer wide");

// The text printf writes for a format and its arguments, as a piece of a text to be made (CString::Join) or
// a C string to format with: on the stack when it is short, so that it costs no allocation; a longer one
// in a text of its own. A format without text (null, or an error) gives the empty text.
class CFwFormatted
{
public:
    CFwFormatted(const char* pszFormat, ...);
    CFwFormatted(const CFwFormatted&) = delete;
    CFwFormatted& operator=(const CFwFormatted&) = delete;

    const char* GetString() const noexcept { return m_bLong ? m_strLong.GetString() : m_szShort; }
    int GetLength() const noexcept { return m_nLength; }
    operator CString::CPiece() const noexcept { return CString::CPiece(GetString(), m_nLength); }

private:
    char m_szShort[256];
    int m_nLength = 0;
    bool m_bLong = false;
    CString m_strLong;
};

template <class TTargets> void CString::AssignToMany(const CString& source, INT_PTR nCount, TTargets targets)
{
    CFwStringData* pShared = ShareableData(source.GetData());
    LONG nShares = 0;
    for (INT_PTR i = 0; i < nCount; ++i)
    {
        CString& target = targets(i);
        CFwStringData* pOld = target.GetData();
        if (pShared == nullptr || pOld->IsLocked() || pOld->pStringMgr != pShared->pStringMgr)
        {
            // The targets that share the buffer so far get their references before an assignment that
            // may raise.
            if (nShares > 0)
                AddRefs(pShared, nShares);
            nShares = 0;
            target = source; // a copy of its own, or the target's own kind of buffer
            continue;
        }
        if (pOld == pShared)
            continue;
        // source holds its reference throughout, so the buffer stays while its count is behind.
        target.m_pszData = source.m_pszData;
        ++nShares;
        ReleaseRefs(pOld, 1);
    }
    if (nShares > 0)
        AddRefs(pShared, nShares);
}

template <class TTargets> void CString::ReleaseMany(INT_PTR nCount, TTargets targets) noexcept
{
    CFwStringData* pRun = nullptr;
    LONG nRun = 0;
    for (INT_PTR i = 0; i < nCount; ++i)
    {
        CString& target = targets(i);
        CFwStringData* pData = target.GetData();
        if (IsOwnNilData(pData))
            continue;
        target.m_pszData = OwnNilData();
        if (pData == pRun)
        {
            ++nRun;
            continue;
        }
        if (pRun != nullptr)
            ReleaseRefs(pRun, nRun);
        pRun = pData;
        nRun = 1;
    }
    if (pRun != nullptr)
        ReleaseRefs(pRun, nRun);
}

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
CString operator+(const CString& a, char b);
bool operator==(const CString& a, const CString& b) noexcept;
bool operator==(const CString& a, const char* b) noexcept;
bool operator!=(const CString& a, const CString& b) noexcept;
bool operator!=(const CString& a, const char* b) noexcept;
bool operator<(const CString& a, const CString& b) noexcept;
