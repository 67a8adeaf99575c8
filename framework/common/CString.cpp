#include "fw/CString.h"

#include "fw/Exception.h"
#include "fw/ModuleContext.h"
#include "fw/detail/Backend.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

struct CString::Header
{
    int nRefs; // -1: the shared empty text, never freed
    int nLength;
    int nCapacity;
};

// The empty text every CString starts with; marked so that no module ever frees or counts it.
static struct
{
    alignas(8) int nRefs = -1;
    int nLength = 0;
    int nCapacity = 0;
    char szData[4] = {0, 0, 0, 0};
} s_emptyText;

static char* EmptyData() noexcept
{
    return s_emptyText.szData;
}

CString::Header* CString::GetHeader() const noexcept
{
    return reinterpret_cast<Header*>(m_pszData) - 1;
}

char* CString::Allocate(int nCapacity)
{
    if (nCapacity < 0 || static_cast<size_t>(nCapacity) > static_cast<size_t>(INT_MAX) - sizeof(Header) - 1)
        throw std::bad_alloc();
    void* pBlock = std::malloc(sizeof(Header) + static_cast<size_t>(nCapacity) + 1);
    if (pBlock == nullptr)
        throw std::bad_alloc();
    Header* pHeader = static_cast<Header*>(pBlock);
    pHeader->nRefs = 1;
    pHeader->nLength = 0;
    pHeader->nCapacity = nCapacity;
    char* pData = reinterpret_cast<char*>(pHeader + 1);
    pData[0] = '\0';
    return pData;
}

void CString::Release() noexcept
{
    Header* pHeader = GetHeader();
    // The shared empty text (nRefs -1) is never freed; inlined where the compiler sees that text, GCC
    // cannot tell and warns of a free of a static object.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
    if (pHeader->nRefs >= 0 && --pHeader->nRefs == 0)
        std::free(pHeader);
#pragma GCC diagnostic pop
    m_pszData = EmptyData();
}

CString::CString() noexcept : m_pszData(EmptyData()) {}

CString::CString(const char* psz) : m_pszData(EmptyData())
{
    if (psz != nullptr)
        Assign(psz, static_cast<int>(std::strlen(psz)));
}

CString::CString(const char* pch, int nLength) : m_pszData(EmptyData())
{
    if (pch != nullptr && nLength > 0)
        Assign(pch, nLength);
}

CString::CString(char ch, int nRepeat) : m_pszData(EmptyData())
{
    if (nRepeat > 0)
    {
        PrepareWrite(nRepeat);
        std::memset(m_pszData, ch, static_cast<size_t>(nRepeat));
        m_pszData[nRepeat] = '\0';
        GetHeader()->nLength = nRepeat;
    }
}

CString::CString(const CString& other) noexcept : m_pszData(other.m_pszData)
{
    Header* pHeader = GetHeader();
    if (pHeader->nRefs >= 0)
        ++pHeader->nRefs;
}

CString::CString(CString&& other) noexcept : m_pszData(other.m_pszData)
{
    other.m_pszData = EmptyData();
}

CString::~CString()
{
    Release();
}

CString& CString::operator=(const CString& other) noexcept
{
    if (m_pszData != other.m_pszData)
    {
        Header* pOther = other.GetHeader();
        if (pOther->nRefs >= 0)
            ++pOther->nRefs;
        Release();
        m_pszData = other.m_pszData;
    }
    return *this;
}

CString& CString::operator=(CString&& other) noexcept
{
    if (this != &other)
    {
        Release();
        m_pszData = other.m_pszData;
        other.m_pszData = EmptyData();
    }
    return *this;
}

CString& CString::operator=(const char* psz)
{
    if (psz == nullptr)
        Empty();
    else
        Assign(psz, static_cast<int>(std::strlen(psz)));
    return *this;
}

CString& CString::operator=(char ch)
{
    Assign(&ch, 1);
    return *this;
}

void CString::Assign(const char* pch, int nLength)
{
    if (nLength <= 0)
    {
        Empty();
        return;
    }
    // The source may lie inside this text's own buffer: build the new buffer before releasing the old.
    Header* pHeader = GetHeader();
    if (pHeader->nRefs == 1 && nLength <= pHeader->nCapacity)
    {
        std::memmove(m_pszData, pch, static_cast<size_t>(nLength));
        m_pszData[nLength] = '\0';
        pHeader->nLength = nLength;
        return;
    }
    char* pNew = Allocate(nLength);
    std::memcpy(pNew, pch, static_cast<size_t>(nLength));
    pNew[nLength] = '\0';
    reinterpret_cast<Header*>(pNew)[-1].nLength = nLength;
    Release();
    m_pszData = pNew;
}

void CString::PrepareWrite(int nNewLength)
{
    Header* pHeader = GetHeader();
    if (pHeader->nRefs == 1 && nNewLength <= pHeader->nCapacity)
        return;
    int nCapacity = nNewLength;
    if (pHeader->nRefs == 1 || nNewLength > pHeader->nLength)
    {
        // Growth by doubling keeps repeated appends linear.
        long long nDoubled = 2LL * pHeader->nCapacity;
        if (nDoubled > nCapacity && nDoubled <= INT_MAX / 2)
            nCapacity = static_cast<int>(nDoubled);
    }
    char* pNew = Allocate(nCapacity);
    int nKeep = pHeader->nLength < nNewLength ? pHeader->nLength : nNewLength;
    std::memcpy(pNew, m_pszData, static_cast<size_t>(nKeep));
    pNew[nKeep] = '\0';
    reinterpret_cast<Header*>(pNew)[-1].nLength = nKeep;
    Release();
    m_pszData = pNew;
}

void CString::Append(const char* pch, int nLength)
{
    if (pch == nullptr || nLength <= 0)
        return;
    int nOld = GetLength();
    if (nLength > INT_MAX - nOld)
        throw std::bad_alloc();
    Header* pHeader = GetHeader();
    if (pHeader->nRefs == 1 && nOld + nLength <= pHeader->nCapacity)
    {
        // Writing starts after the old text, so a source inside it does not overlap.
        std::memcpy(m_pszData + nOld, pch, static_cast<size_t>(nLength));
    }
    else
    {
        // The source may be this text's own buffer: keep that buffer alive while a new one is made.
        CString keep(*this);
        PrepareWrite(nOld + nLength);
        std::memcpy(m_pszData + nOld, pch, static_cast<size_t>(nLength));
    }
    m_pszData[nOld + nLength] = '\0';
    GetHeader()->nLength = nOld + nLength;
}

CString& CString::operator+=(const CString& other)
{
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

int CString::GetLength() const noexcept
{
    return GetHeader()->nLength;
}

void CString::Empty() noexcept
{
    Release();
}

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
    PrepareWrite(GetLength());
    m_pszData[nIndex] = ch;
}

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
    if (nStart > nLength || nSub > nLength - nStart)
        return -1;
    if (nSub == 0)
        return nStart;
    const char* pBegin = m_pszData;
    const char* p = pBegin + nStart;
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
    const void* pHit = std::memchr(m_pszData + nStart, ch, static_cast<size_t>(nLength - nStart));
    return pHit == nullptr ? -1 : static_cast<int>(static_cast<const char*>(pHit) - m_pszData);
}

CString CString::Mid(int nFirst) const
{
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const
{
    int nLength = GetLength();
    if (nFirst < 0)
        nFirst = 0;
    if (nCount < 0 || nFirst >= nLength)
        return CString();
    if (nCount > nLength - nFirst)
        nCount = nLength - nFirst;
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
    return Mid(nLength - nCount, nCount);
}

static bool IsBlank(char ch)
{
    return std::isspace(static_cast<unsigned char>(ch)) != 0;
}

CString& CString::TrimLeft()
{
    int nLength = GetLength();
    int n = 0;
    while (n < nLength && IsBlank(m_pszData[n]))
        ++n;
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
    va_copy(copy, args);
    int nNeeded = std::vsnprintf(szShort, sizeof(szShort), pszFormat, copy);
    va_end(copy);
    if (nNeeded <= 0)
    {
        Empty();
        return;
    }
    char* pNew = Allocate(nNeeded);
    if (static_cast<size_t>(nNeeded) < sizeof(szShort))
        std::memcpy(pNew, szShort, static_cast<size_t>(nNeeded) + 1);
    else
        std::vsnprintf(pNew, static_cast<size_t>(nNeeded) + 1, pszFormat, args);
    reinterpret_cast<Header*>(pNew)[-1].nLength = nNeeded;
    Release();
    m_pszData = pNew;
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
    CString piece;
    va_list args;
    va_start(args, pszFormat);
    piece.FormatV(pszFormat, args);
    va_end(args);
    *this += piece;
}

BOOL CString::LoadString(UINT nID)
{
    return fwbackend::LoadModuleString(FwGetModuleState(), nID, *this);
}

char* CString::GetBuffer(int nMinLength)
{
    int nLength = GetLength();
    PrepareWrite(nMinLength > nLength ? nMinLength : nLength);
    return m_pszData;
}

void CString::ReleaseBuffer(int nNewLength)
{
    Header* pHeader = GetHeader();
    if (pHeader->nRefs < 0)
        return;
    if (nNewLength < 0)
        nNewLength = static_cast<int>(strnlen(m_pszData, static_cast<size_t>(pHeader->nCapacity)));
    if (nNewLength > pHeader->nCapacity)
        nNewLength = pHeader->nCapacity;
    m_pszData[nNewLength] = '\0';
    pHeader->nLength = nNewLength;
}

CString operator+(const CString& a, const CString& b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(const CString& a, const char* b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(const char* a, const CString& b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(const CString& a, char b)
{
    CString result(a);
    result += b;
    return result;
}

bool operator==(const CString& a, const CString& b) noexcept
{
    return a.GetLength() == b.GetLength() &&
           std::memcmp(a.GetString(), b.GetString(), static_cast<size_t>(a.GetLength())) == 0;
}

bool operator==(const CString& a, const char* b) noexcept
{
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
    return a.Compare(b.GetString()) < 0;
}
