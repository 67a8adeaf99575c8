// The pending slices' part of the progress list, kept written: each slice's "volume,price," text is
// written once, when the slice is made or restored, into one buffer in list order. A send drops a prefix,
// a cancel drops what it cancels, a changed volume or price rewrites that slice's text, and the parameter
// string is composed by copying the kept bytes behind its header: every operation costs what the bytes
// it touches cost, not a formatting of every pending slice.
//
// The numbers are written as the C locale writes "%d" and "%.4f", whatever the process's locale.
#pragma once

#include "fw/CString.h"
#include "fw/Memory.h"
#include "fw/Platform.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

class CProgressText
{
public:
    // The most bytes one slice's text can take: an int, the fixed form of the largest double with four
    // decimals, two commas.
    static constexpr int kMaxItemLength = 11 + 1 + 309 + 1 + 4 + 1 + 1;

    // Writes "volume,price," into pBuffer (room for kMaxItemLength) and returns its length.
    static int FormatItem(char* pBuffer, int nVolume, double fPrice);

    // Whether a stored item's volume and price texts are what FormatItem writes for nVolume and the price
    // the price text reads as: "%d" digits of nVolume, and a price of at most ten integer digits (no
    // leading zero) with four decimals, which reading and writing "%.4f" give back unchanged. False says
    // nothing: the item may still be written alike.
    static bool IsItemAsWritten(const char* pchVolume, int nVolumeLength, int nVolume, const char* pchPrice,
                                int nPriceLength);

    // The slice after the last one; without memory it raises std::bad_alloc and nothing changes.
    void Append(int nVolume, double fPrice);
    // The same with its text already written (nLength bytes "volume,price," as FormatItem writes them).
    void AppendWritten(const char* pchItem, size_t nLength);
    // An entry after the last one that lists nothing (an empty list entry).
    void AppendEmpty();
    // Room for nItems more slices whose texts take about nBytes together, so that appending them moves
    // the kept text at most once (raises std::bad_alloc without memory; what is kept stays).
    void Reserve(INT_PTR nItems, size_t nBytes);
    // Exchanges what two progress texts keep; never fails.
    void Swap(CProgressText& other) noexcept;
    // The slice at nIndex now has this volume and price. Costs the bytes after it when the length of its
    // text changes.
    void Set(INT_PTR nIndex, int nVolume, double fPrice);
    // The first nCount slices are gone (sent); a count beyond the list drops all.
    void DropFront(INT_PTR nCount);
    // Drops every slice i from nFrom through nThrough (counted before the removal; nThrough beyond the
    // list: to its end) for which bRemove(i) holds, keeping the order of the others. Slices dropped from
    // the first one on cost what a DropFront costs; after any other removal the bytes behind it move.
    template <class Remove>
    void RemoveIf(Remove bRemove, INT_PTR nFrom = 0, INT_PTR nThrough = std::numeric_limits<INT_PTR>::max());
    void Clear();

    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_arrEnds.size() - m_nFirst); }
    // The kept bytes: every slice's text in list order, without a terminator.
    const char* GetText() const { return m_arrText.data() + m_nStart; }
    size_t GetLength() const { return m_arrText.size() - m_nStart; }

    // strBase followed by "_#F03=", the sent count, ",", the stamp, "," and the kept text, written into
    // strResult (its buffer when strResult has it alone and it is large enough, else one of strResult's
    // manager): the parameter string with its progress list. False (strResult untouched) when it would be
    // too long for a text.
    bool ComposeParam(const CString& strBase, int nSentCount, const CString& strStamp,
                      CString& strResult) const;

private:
    // Byte offset in m_arrText of the end of the text of the slice at nIndex (0: the first kept one).
    size_t EndOf(INT_PTR nIndex) const { return m_arrEnds[m_nFirst + static_cast<size_t>(nIndex)]; }
    size_t StartOf(INT_PTR nIndex) const { return nIndex == 0 ? m_nStart : EndOf(nIndex - 1); }
    // Moves the kept bytes and ends to the front once the dropped prefix outweighs them, so that drops
    // cost what they drop and the buffer stays within twice what is kept.
    void CompactIfWorthIt();

    std::vector<char, CFwAllocator<char>> m_arrText; // the texts; bytes before m_nStart dropped
    std::vector<size_t, CFwAllocator<size_t>>
        m_arrEnds;       // end offset of each slice's text; before m_nFirst dropped
    size_t m_nFirst = 0; // the first kept entry of m_arrEnds
    size_t m_nStart = 0; // the first kept byte of m_arrText
};

template <class Remove> void CProgressText::RemoveIf(Remove bRemove, INT_PTR nFrom, INT_PTR nThrough)
{
    const INT_PTR nCount = GetCount();
    if (nFrom < 0)
        nFrom = 0;
    if (nThrough >= nCount)
        nThrough = nCount - 1;
    if (nFrom > nThrough)
        return;
    // A removed run from the first slice on: the kept text only starts later.
    INT_PTR nLeading = 0;
    if (nFrom == 0)
    {
        while (nLeading <= nThrough && bRemove(nLeading))
            ++nLeading;
        if (nLeading > 0)
        {
            m_nStart = m_arrEnds[m_nFirst + static_cast<size_t>(nLeading) - 1];
            m_nFirst += static_cast<size_t>(nLeading);
        }
    }
    // Slice j sits at entry m_nFirst + j - nLeading from here on. Bytes move only behind a removal.
    const INT_PTR nBegin = nFrom > nLeading ? nFrom : nLeading;
    size_t nSlot = m_nFirst + static_cast<size_t>(nBegin - nLeading);
    size_t nRead = nSlot == m_nFirst ? m_nStart : m_arrEnds[nSlot - 1];
    size_t nWrite = nRead;
    size_t nKept = nSlot;
    bool bMoved = false;
    for (INT_PTR j = nBegin; j < nCount; ++j, ++nSlot)
    {
        if (j > nThrough && !bMoved)
            break; // nothing behind moves
        const size_t nEnd = m_arrEnds[nSlot];
        if (j <= nThrough && bRemove(j))
        {
            bMoved = true;
            nRead = nEnd;
            continue;
        }
        const size_t nLength = nEnd - nRead;
        if (bMoved && nLength > 0)
            std::memmove(m_arrText.data() + nWrite, m_arrText.data() + nRead, nLength);
        nWrite += nLength;
        m_arrEnds[nKept++] = nWrite;
        nRead = nEnd;
    }
    if (bMoved)
    {
        m_arrText.resize(nWrite);
        m_arrEnds.resize(nKept);
    }
    CompactIfWorthIt();
}
