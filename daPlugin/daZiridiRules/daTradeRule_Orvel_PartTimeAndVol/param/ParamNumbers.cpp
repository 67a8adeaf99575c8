#include "param/ParamNumbers.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace paramnumbers
{
namespace
{
// The C locale's white space, which atoi and scanf skip.
bool IsBlank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

bool IsDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

void SkipBlanks(const char* pch, int nLength, int& nPos)
{
    while (nPos < nLength && IsBlank(pch[nPos]))
        ++nPos;
}

// Reads blanks, a sign and digits from nPos on; false (nPos unchanged) when there is no digit.
bool ReadIntegerAt(const char* pch, int nLength, int& nPos, int& nValue)
{
    int i = nPos;
    SkipBlanks(pch, nLength, i);
    bool bNegative = false;
    if (i < nLength && (pch[i] == '+' || pch[i] == '-'))
    {
        bNegative = pch[i] == '-';
        ++i;
    }
    if (i >= nLength || !IsDigit(pch[i]))
        return false;
    // The magnitude stops growing once it is past the 32-bit range, so it cannot overflow.
    const std::int64_t nPastRange = static_cast<std::int64_t>(INT_MAX) + 1;
    std::int64_t nMagnitude = 0;
    for (; i < nLength && IsDigit(pch[i]); ++i)
    {
        if (nMagnitude <= nPastRange)
            nMagnitude = nMagnitude * 10 + (pch[i] - '0');
    }
    if (bNegative)
        nValue = nMagnitude >= nPastRange ? INT_MIN : static_cast<int>(-nMagnitude);
    else
        nValue = nMagnitude > INT_MAX ? INT_MAX : static_cast<int>(nMagnitude);
    nPos = i;
    return true;
}
// The powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The text as a whole when it is digits with at most one point and at most 15 digits in all (a price as
// the list writes it): the digits as an integer over a power of ten. Both are exact in a double, so the one
// division rounds correctly, as from_chars does. Only where doubles are computed in double precision: an
// extended-precision division rounded again to double could differ in the last bit.
bool ReadShortDecimal(const char* pch, int nLength, double& fValue)
{
    if constexpr (FLT_EVAL_METHOD != 0)
        return false;
    constexpr int kMaxDigits = 15;
    std::int64_t nDigits = 0;
    int nCount = 0;
    int nDecimals = -1; // no point yet
    for (int i = 0; i < nLength; ++i)
    {
        const char ch = pch[i];
        if (IsDigit(ch))
        {
            if (++nCount > kMaxDigits)
                return false;
            nDigits = nDigits * 10 + (ch - '0');
            if (nDecimals >= 0)
                ++nDecimals;
        }
        else if (ch == '.' && nDecimals < 0)
            nDecimals = 0;
        else
            return false;
    }
    if (nCount == 0)
        return false;
    fValue = static_cast<double>(nDigits) / kExactPowersOfTen[nDecimals > 0 ? nDecimals : 0];
    return true;
}
} // namespace

int ReadInteger(const CString& strText)
{
    return ReadInteger(strText.GetString(), strText.GetLength());
}

int ReadInteger(const char* pch, int nLength)
{
    int nPos = 0;
    int nValue = 0;
    return ReadIntegerAt(pch, nLength, nPos, nValue) ? nValue : 0;
}

double ReadPrice(const CString& strText)
{
    return ReadPrice(strText.GetString(), strText.GetLength());
}

double ReadPrice(const char* pch, int nLength)
{
    int i = 0;
    SkipBlanks(pch, nLength, i);
    bool bNegative = false;
    if (i < nLength && (pch[i] == '+' || pch[i] == '-'))
    {
        bNegative = pch[i] == '-';
        ++i;
    }
    // Only a digit, or a point followed by one, begins a decimal number: "inf" and "nan" are no prices.
    const bool bNumber =
        i < nLength && (IsDigit(pch[i]) || (pch[i] == '.' && i + 1 < nLength && IsDigit(pch[i + 1])));
    if (!bNumber)
        return 0.0;
    double fValue = 0.0;
    if (ReadShortDecimal(pch + i, nLength - i, fValue))
        return bNegative ? -fValue : fValue;
    const std::from_chars_result result =
        std::from_chars(pch + i, pch + nLength, fValue, std::chars_format::general);
    // Out of range: too large is no finite number, too small is as good as zero.
    if (result.ec != std::errc() || !std::isfinite(fValue))
        return 0.0;
    return bNegative ? -fValue : fValue;
}

bool ReadDateTimeNumbers(const CString& strText, int (&arrNumbers)[6])
{
    // What follows each number in "%d-%d-%d %d:%d:%d": a blank there matches any run of white space.
    static const char kSeparators[5] = {'-', '-', ' ', ':', ':'};
    const char* pch = strText.GetString();
    const int nLength = strText.GetLength();
    int nPos = 0;
    for (int i = 0; i < 6; ++i)
    {
        if (!ReadIntegerAt(pch, nLength, nPos, arrNumbers[i]))
            return false;
        if (i == 5)
            break;
        if (kSeparators[i] == ' ')
            SkipBlanks(pch, nLength, nPos);
        else if (nPos < nLength && pch[nPos] == kSeparators[i])
            ++nPos;
        else
            return false;
    }
    return true;
}

std::int32_t ClampToInt32(std::int64_t nValue)
{
    if (nValue < INT_MIN)
        return INT_MIN;
    if (nValue > INT_MAX)
        return INT_MAX;
    return static_cast<std::int32_t>(nValue);
}

FwTime64 AddSeconds(FwTime64 tTime, std::int64_t nSeconds)
{
    if (nSeconds > 0 && tTime > std::numeric_limits<FwTime64>::max() - nSeconds)
        return std::numeric_limits<FwTime64>::max();
    if (nSeconds < 0 && tTime < std::numeric_limits<FwTime64>::min() - nSeconds)
        return std::numeric_limits<FwTime64>::min();
    return tTime + nSeconds;
}
} // namespace paramnumbers
