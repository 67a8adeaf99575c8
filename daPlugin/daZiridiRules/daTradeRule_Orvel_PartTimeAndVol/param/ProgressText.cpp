#include "param/ProgressText.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

namespace
{
const char kProgressMarker[] = "_#F03=";
const int kMarkerLength = 6;

// Below this magnitude a price times 10^4 is rounded to a double with an error far under 0.01, which the
// quick form relies on.
constexpr double kQuickPriceLimit = 1e9;
// The quick form leaves a scaled price this close to halfway between two integers to the exact writer.
constexpr double kQuickTieMargin = 0.49;

// A price with four decimals when the nearest multiple of 10^-4 is plain from double arithmetic: writes
// it and returns the end, or null (nothing written) when the exact writer must decide.
char* WriteQuickPrice(char* pch, double fPrice)
{
    if (!(std::fabs(fPrice) < kQuickPriceLimit))
        return nullptr; // large, infinite or not a number
    const double fScaled = std::fabs(fPrice * 10000.0);
    // The nearest integer, ties aside (they go to the exact writer below): below 2^52 adding one half is
    // exact, so truncating the sum rounds to nearest. No library rounding call (on 32-bit Windows it saves
    // and restores the whole floating-point state), and a signed conversion, which 32-bit code does inline.
    const std::uint64_t nUnits = static_cast<std::uint64_t>(static_cast<std::int64_t>(fScaled + 0.5));
    // fScaled - nUnits is exact; the product's own rounding error is below 2^-53 * 10^13 (about 0.001), so a
    // difference below the margin puts the exact value strictly nearer to nUnits than to any other integer.
    if (!(std::fabs(fScaled - static_cast<double>(nUnits)) < kQuickTieMargin))
        return nullptr;
    // "%.4f" keeps the sign of a negative value that rounds to zero, and of negative zero.
    if (std::signbit(fPrice))
        *pch++ = '-';
    std::uint32_t nFraction = 0;
    if (nUnits <= UINT32_MAX)
    {
        // The usual case in 32-bit arithmetic, which 32-bit code divides without a library call.
        const std::uint32_t nUnits32 = static_cast<std::uint32_t>(nUnits);
        pch = std::to_chars(pch, pch + 20, nUnits32 / 10000).ptr;
        nFraction = nUnits32 % 10000;
    }
    else
    {
        pch = std::to_chars(pch, pch + 20, nUnits / 10000).ptr;
        nFraction = static_cast<std::uint32_t>(nUnits % 10000);
    }
    pch[0] = '.';
    for (int i = 4; i >= 1; --i)
    {
        pch[i] = static_cast<char>('0' + nFraction % 10);
        nFraction /= 10;
    }
    return pch + 5;
}
} // namespace

int CProgressText::FormatItem(char* pBuffer, int nVolume, double fPrice)
{
    char* const pEnd = pBuffer + kMaxItemLength;
    char* pch = std::to_chars(pBuffer, pEnd, nVolume).ptr;
    *pch++ = ',';
    // The shortest form is never used: "%.4f" is four decimals, correctly rounded, as to_chars writes it.
    // Ordinary prices take the quick form, which gives the same bytes.
    if (char* pQuick = WriteQuickPrice(pch, fPrice))
        pch = pQuick;
    else
        pch = std::to_chars(pch, pEnd, fPrice, std::chars_format::fixed, 4).ptr;
    *pch++ = ',';
    return static_cast<int>(pch - pBuffer);
}

bool CProgressText::IsItemAsWritten(const char* pchVolume, int nVolumeLength, int nVolume,
                                    const char* pchPrice, int nPriceLength)
{
    auto isDigit = [](char ch) { return ch >= '0' && ch <= '9'; };
    if (nVolume < 1 || nVolumeLength < 1 || nVolumeLength > 10 || pchVolume[0] == '0')
        return false;
    std::int64_t nRead = 0;
    for (int i = 0; i < nVolumeLength; ++i)
    {
        if (!isDigit(pchVolume[i]))
            return false;
        nRead = nRead * 10 + (pchVolume[i] - '0');
    }
    if (nRead != nVolume)
        return false;
    // Below 10^10 with four decimals a price has at most 14 digits: the double read is the one nearest to
    // it, far closer than half a unit of the fourth decimal, so "%.4f" writes the same digits again.
    int i = nPriceLength > 0 && pchPrice[0] == '-' ? 1 : 0;
    const int nIntegerStart = i;
    while (i < nPriceLength && isDigit(pchPrice[i]))
        ++i;
    const int nIntegerDigits = i - nIntegerStart;
    if (nIntegerDigits < 1 || nIntegerDigits > 10 || (nIntegerDigits > 1 && pchPrice[nIntegerStart] == '0'))
        return false;
    if (nPriceLength - i != 5 || pchPrice[i] != '.')
        return false;
    for (int k = i + 1; k < nPriceLength; ++k)
    {
        if (!isDigit(pchPrice[k]))
            return false;
    }
    return true;
}

void CProgressText::AppendWritten(const char* pchItem, size_t nLength)
{
    // The room first, so that the text and its end join together or not at all.
    Reserve(1, nLength);
    m_arrText.insert(m_arrText.end(), pchItem, pchItem + nLength);
    m_arrEnds.push_back(m_arrText.size());
}

void CProgressText::Append(int nVolume, double fPrice)
{
    char szItem[kMaxItemLength];
    const int nLength = FormatItem(szItem, nVolume, fPrice);
    AppendWritten(szItem, static_cast<size_t>(nLength));
}

void CProgressText::AppendEmpty()
{
    Reserve(1, 0);
    m_arrEnds.push_back(m_arrText.size());
}

void CProgressText::Swap(CProgressText& other) noexcept
{
    m_arrText.swap(other.m_arrText);
    m_arrEnds.swap(other.m_arrEnds);
    std::swap(m_nFirst, other.m_nFirst);
    std::swap(m_nStart, other.m_nStart);
}

void CProgressText::Reserve(INT_PTR nItems, size_t nBytes)
{
    if (nItems <= 0)
        return;
    // At least doubling, as appending grows them, so that reserving a little at a time stays linear.
    auto grow = [](auto& arr, size_t nMore)
    {
        if (arr.size() + nMore > arr.capacity())
            arr.reserve(std::max(arr.size() + nMore, 2 * arr.capacity()));
    };
    grow(m_arrEnds, static_cast<size_t>(nItems));
    grow(m_arrText, nBytes);
}

void CProgressText::Set(INT_PTR nIndex, int nVolume, double fPrice)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    char szItem[kMaxItemLength];
    const size_t nLength = static_cast<size_t>(FormatItem(szItem, nVolume, fPrice));
    const size_t nStart = StartOf(nIndex);
    const size_t nOldLength = EndOf(nIndex) - nStart;
    if (nLength != nOldLength)
    {
        // The bytes after it move, and so do their ends.
        if (nLength > nOldLength)
            m_arrText.insert(m_arrText.begin() + static_cast<std::ptrdiff_t>(nStart + nOldLength),
                             nLength - nOldLength, '\0');
        else
            m_arrText.erase(m_arrText.begin() + static_cast<std::ptrdiff_t>(nStart + nLength),
                            m_arrText.begin() + static_cast<std::ptrdiff_t>(nStart + nOldLength));
        for (size_t i = m_nFirst + static_cast<size_t>(nIndex); i < m_arrEnds.size(); ++i)
            m_arrEnds[i] = m_arrEnds[i] + nLength - nOldLength;
    }
    std::memcpy(m_arrText.data() + nStart, szItem, nLength);
}

void CProgressText::DropFront(INT_PTR nCount)
{
    if (nCount <= 0)
        return;
    if (nCount >= GetCount())
    {
        Clear();
        return;
    }
    m_nStart = EndOf(nCount - 1);
    m_nFirst += static_cast<size_t>(nCount);
    CompactIfWorthIt();
}

void CProgressText::Clear()
{
    m_arrText.clear();
    m_arrEnds.clear();
    m_nFirst = 0;
    m_nStart = 0;
}

void CProgressText::CompactIfWorthIt()
{
    if (m_nFirst == 0 && m_nStart == 0)
        return;
    if (GetCount() == 0)
    {
        Clear();
        return;
    }
    if (m_nFirst < static_cast<size_t>(GetCount()) && m_nStart < GetLength())
        return;
    for (size_t i = m_nFirst; i < m_arrEnds.size(); ++i)
        m_arrEnds[i - m_nFirst] = m_arrEnds[i] - m_nStart;
    m_arrEnds.resize(m_arrEnds.size() - m_nFirst);
    m_arrText.erase(m_arrText.begin(), m_arrText.begin() + static_cast<std::ptrdiff_t>(m_nStart));
    m_nFirst = 0;
    m_nStart = 0;
}

bool CProgressText::ComposeParam(const CString& strBase, int nSentCount, const CString& strStamp,
                                 CString& strResult) const
{
    if (&strResult == &strBase || &strResult == &strStamp)
    {
        // Written from itself: composed aside first.
        CString strComposed;
        if (!ComposeParam(strBase, nSentCount, strStamp, strComposed))
            return false;
        strResult = strComposed;
        return true;
    }
    char szCount[16];
    const int nCountLength =
        static_cast<int>(std::to_chars(szCount, szCount + sizeof(szCount), nSentCount).ptr - szCount);
    const size_t nTotal = static_cast<size_t>(strBase.GetLength()) + kMarkerLength + nCountLength + 1 +
                          static_cast<size_t>(strStamp.GetLength()) + 1 + GetLength();
    if (nTotal > static_cast<size_t>(INT_MAX))
        return false;
    // Straight into the caller's text (the host's, of its own manager): one copy of the kept bytes, into
    // the text's own buffer when it is the text's alone and large enough.
    char* pch = strResult.GetBufferToOverwrite(static_cast<int>(nTotal));
    auto put = [&pch](const char* pSource, size_t nLength)
    {
        // An empty source may have no storage at all; a short one is copied inline.
        FwCopyChars(pch, pSource, static_cast<int>(nLength));
        pch += nLength;
    };
    put(strBase.GetString(), static_cast<size_t>(strBase.GetLength()));
    put(kProgressMarker, kMarkerLength);
    pch = std::to_chars(pch, pch + nCountLength, nSentCount).ptr; // as long as it came out above
    *pch++ = ',';
    put(strStamp.GetString(), static_cast<size_t>(strStamp.GetLength()));
    *pch++ = ',';
    // In pieces: the C run-time copies a block of megabytes past the cache, but the host reads the string
    // right away, and the next composition reads the kept text again.
    const size_t kPiece = 64 * 1024;
    for (size_t nDone = 0; nDone < GetLength(); nDone += kPiece)
        put(GetText() + nDone, std::min(kPiece, GetLength() - nDone));
    strResult.ReleaseBuffer(static_cast<int>(nTotal));
    return true;
}
