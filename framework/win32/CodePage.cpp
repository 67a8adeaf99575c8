/*
 * Converts text between UTF-8 and code page 950, both ways through one helper that measures each
 * buffer before filling it and gives an empty string when measuring fails.
 */
#include "fw/CodePage.h"

#include "fw/Platform.h"

#include <climits>

namespace
{
// Through UTF-16, as the system converts; characters that the target code page lacks become '?'.
std::string Convert(UINT nFrom, UINT nTo, const std::string& strIn)
{
    // The system calls take int lengths and reject zero.
    if (strIn.empty() || strIn.size() > static_cast<size_t>(INT_MAX))
        return std::string();
    const int nIn = static_cast<int>(strIn.size());
    // With an explicit length no terminator is counted, and zero bytes inside the text are
    // converted too.
    int nWide = ::MultiByteToWideChar(nFrom, 0, strIn.data(), nIn, nullptr, 0);
    if (nWide <= 0)
        return std::string();
    std::wstring strWide(static_cast<size_t>(nWide), L'\0');
    ::MultiByteToWideChar(nFrom, 0, strIn.data(), nIn, strWide.data(), nWide);
    // Measured afresh: a common Chinese character is one UTF-16 unit, but two bytes in code page
    // 950 and three in UTF-8.
    int nOut = ::WideCharToMultiByte(nTo, 0, strWide.data(), nWide, nullptr, 0, nullptr, nullptr);
    if (nOut <= 0)
        return std::string();
    std::string strOut(static_cast<size_t>(nOut), '\0');
    ::WideCharToMultiByte(nTo, 0, strWide.data(), nWide, strOut.data(), nOut, nullptr, nullptr);
    return strOut;
}

const UINT kCodePage950 = 950;
} // namespace

std::string FwUtf8ToCp950(const std::string& strUtf8)
{
    return Convert(CP_UTF8, kCodePage950, strUtf8);
}

std::string FwCp950ToUtf8(const std::string& strCp950)
{
    return Convert(kCodePage950, CP_UTF8, strCp950);
}
