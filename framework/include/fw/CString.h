// CString: the framework's narrow text (code page 950 bytes for the plug-in's words). Exactly one pointer
// wide, because it crosses the host interfaces by value and sits inside records with fixed layouts.
// The pointer addresses the characters; a header with the reference count, length and capacity sits
// just before them. Copies share the buffer until one of them is written (copy on write). Buffers come
// from malloc so that a text made in one module can be freed in another that shares the C run-time heap.
#pragma once

#include "fw/Platform.h"

#include <cstdarg>

class CString
{
public:
    CString() noexcept;
    CString(const char* psz);
    CString(const char* pch, int nLength);
    CString(char ch, int nRepeat = 1);
    CString(const CString& other) noexcept;
    CString(CString&& other) noexcept;
    ~CString();

    CString& operator=(const CString& other) noexcept;
    CString& operator=(CString&& other) noexcept;
    CString& operator=(const char* psz);
    CString& operator=(char ch);

    CString& operator+=(const CString& other);
    CString& operator+=(const char* psz);
    CString& operator+=(char ch);
    void Append(const char* pch, int nLength);

    int GetLength() const noexcept;
    bool IsEmpty() const noexcept { return GetLength() == 0; }
    void Empty() noexcept;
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

    // Buffer sharing, for tests of copy on write.
    bool SharesBufferWith(const CString& other) const noexcept { return m_pszData == other.m_pszData; }

private:
    struct Header;
    Header* GetHeader() const noexcept;
    void Release() noexcept;
    void Assign(const char* pch, int nLength);
    void PrepareWrite(int nNewLength); // unshares and makes room, keeping the text
    static char* Allocate(int nCapacity);

    char* m_pszData;
};

static_assert(sizeof(CString) == sizeof(void*), "CString must stay one pointer wide");

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
CString operator+(const CString& a, char b);
bool operator==(const CString& a, const CString& b) noexcept;
bool operator==(const CString& a, const char* b) noexcept;
bool operator!=(const CString& a, const CString& b) noexcept;
bool operator!=(const CString& a, const char* b) noexcept;
bool operator<(const CString& a, const CString& b) noexcept;
