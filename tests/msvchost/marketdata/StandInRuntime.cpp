// The stand-ins' memory, byte copies and call record (see StandInRuntime.h).
#include "StandInRuntime.h"

extern "C" void* memcpy(void* pTo, const void* pFrom, size_t nBytes)
{
    // The volatile destination keeps the compiler from turning this loop into a call to memcpy,
    // which would be this function calling itself.
    auto* pDst = static_cast<volatile unsigned char*>(pTo);
    auto* pSrc = static_cast<const unsigned char*>(pFrom);
    for (size_t i = 0; i < nBytes; ++i)
        pDst[i] = pSrc[i];
    return pTo;
}

extern "C" void* memset(void* pTo, int nByte, size_t nBytes)
{
    // Volatile for the same reason as in memcpy: the fill loop must not become a call to memset.
    auto* pDst = static_cast<volatile unsigned char*>(pTo);
    for (size_t i = 0; i < nBytes; ++i)
        pDst[i] = static_cast<unsigned char>(nByte);
    return pTo;
}

void* operator new(size_t nBytes)
{
    // A request for 0 bytes still takes 1. Without HEAP_GENERATE_EXCEPTIONS a failure comes back
    // as null, not as an exception.
    return HeapAlloc(GetProcessHeap(), 0, nBytes != 0 ? nBytes : 1);
}

void operator delete(void* p) noexcept
{
    if (p != nullptr)
        HeapFree(GetProcessHeap(), 0, p);
}

void operator delete(void* p, size_t) noexcept
{
    operator delete(p);
}

namespace standin
{
size_t Length(const char* psz)
{
    size_t n = 0;
    while (psz != nullptr && psz[n] != '\0')
        ++n;
    return n;
}

bool Equal(const char* pFirst, size_t nFirst, const char* psz)
{
    // Equal lengths are settled first, so the loop stays inside both texts and pFirst needs no
    // terminator.
    if (Length(psz) != nFirst)
        return false;
    for (size_t i = 0; i < nFirst; ++i)
        if (pFirst[i] != psz[i])
            return false;
    return true;
}

void Record(const char* psz1, const char* psz2, const char* psz3, const char* psz4)
{
    constexpr unsigned long kAppendData = 4, kShareReadWrite = 3, kOpenAlways = 4, kNormal = 0x80;
    void* hFile =
        CreateFileA("marketcalls.txt", kAppendData, kShareReadWrite, nullptr, kOpenAlways, kNormal, nullptr);
    // Without the file the line is dropped and the caller goes on.
    if (hFile == reinterpret_cast<void*>(-1))
        return;
    unsigned long nWritten = 0;
    const char* const apszParts[] = {psz1, psz2, psz3, psz4};
    // A null part is skipped; parts after it are still written.
    for (const char* psz : apszParts)
        if (psz != nullptr)
            WriteFile(hFile, psz, static_cast<unsigned long>(Length(psz)), &nWritten, nullptr);
    WriteFile(hFile, "\r\n", 2, &nWritten, nullptr);
    CloseHandle(hFile);
}

void RecordNumber(const char* psz1, long nValue, const char* psz2)
{
    char szDigits[16];
    char* p = szDigits + sizeof(szDigits) - 1;
    *p = '\0';
    const bool bNegative = nValue < 0;
    // Negated as unsigned, because -2147483648 has no positive long: it becomes 2147483648.
    unsigned long n =
        bNegative ? 0ul - static_cast<unsigned long>(nValue) : static_cast<unsigned long>(nValue);
    // Digits are written backwards from the terminator, so -25 stores '5', '2', then '-'; the do
    // loop gives 0 its one digit.
    do
    {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    if (bNegative)
        *--p = '-';
    Record(psz1, p, psz2);
}
} // namespace standin
