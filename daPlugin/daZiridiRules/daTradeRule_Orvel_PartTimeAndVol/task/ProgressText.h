// The pending slices' part of the progress list, kept written: each slice's "volume,price," text is
// written once, when the slice is made or restored, into one buffer in list order. A send drops a prefix,
// a cancel drops what it cancels, a changed volume or price rewrites that slice's text, and the parameter
// string is composed by copying the kept bytes behind its header: every operation costs what the bytes
// it touches cost, not a formatting of every pending slice.
//
// The numbers are written as the C locale writes "%d" and "%.4f", whatever the process's locale.
#pragma once

#include "fw/CString.h"
#include "fw/Platform.h"

#include <cstddef>
#include <cstring>
#include <vector>

class CProgressText
{
public:
    // The most bytes one slice's text can take: an int, the fixed form of the largest double with four
    // decimals, two commas.
    static constexpr int kMaxItemLength = 11 + 1 + 309 + 1 + 4 + 1 + 1;

    // Writes "volume,price," into pBuffer (room for kMaxItemLength) and returns its length.
    static int FormatItem(char* pBuffer, int nVolume, double fPrice);

    // The slice after the last one.
    void Append(int nVolume, double fPrice);
    // The slice at nIndex now has this volume and price. Costs the bytes after it when the length of its
    // text changes.
    void Set(INT_PTR nIndex, int nVolume, double fPrice);
    // The first nCount slices are gone (sent); a count beyond the list drops all.
    void DropFront(INT_PTR nCount);
    // Drops every slice i for which bRemove(i) holds (i counted before the removal), keeping the order of
    // the others; one pass over the kept bytes.
    template <class Remove> void RemoveIf(Remove bRemove);
    void Clear();

    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_arrEnds.size() - m_nFirst); }
    // The kept bytes: every slice's text in list order, without a terminator.
    const char* GetText() const { return m_arrText.data() + m_nStart; }
    size_t GetLength() const { return m_arrText.size() - m_nStart; }

    // strBase followed by "_#F03=", the sent count, ",", the stamp, "," and the kept text: the parameter
    // string with its progress list. False (strResult untouched) when it would be too long for a text.
    // Asked again with nothing changed, it hands out the text it composed last (shared, not copied).
    bool ComposeParam(const CString& strBase, int nSentCount, const CString& strStamp, CString& strResult);

private:
    // Byte offset in m_arrText of the end of the text of the slice at nIndex (0: the first kept one).
    size_t EndOf(INT_PTR nIndex) const { return m_arrEnds[m_nFirst + static_cast<size_t>(nIndex)]; }
    size_t StartOf(INT_PTR nIndex) const { return nIndex == 0 ? m_nStart : EndOf(nIndex - 1); }
    // Moves the kept bytes and ends to the front once the dropped prefix outweighs them, so that drops
    // cost what they drop and the buffer stays within twice what is kept.
    void CompactIfWorthIt();

    // The last text composed, with what it was composed from; current until the list changes.
    CString m_strComposed;
    CString m_strComposedBase;
    CString m_strComposedStamp;
    int m_nComposedCount = 0;
    bool m_bComposedCurrent = false;

    std::vector<char> m_arrText;   // the texts; bytes before m_nStart belong to dropped slices
    std::vector<size_t> m_arrEnds; // end offset of each slice's text; entries before m_nFirst dropped
    size_t m_nFirst = 0;           // the first kept entry of m_arrEnds
    size_t m_nStart = 0;           // the first kept byte of m_arrText
};

template <class Remove> void CProgressText::RemoveIf(Remove bRemove)
{
    const INT_PTR nCount = GetCount();
    size_t nWrite = m_nStart;
    size_t nKept = m_nFirst;
    size_t nReadStart = m_nStart;
    for (INT_PTR i = 0; i < nCount; ++i)
    {
        const size_t nReadEnd = m_arrEnds[m_nFirst + static_cast<size_t>(i)];
        if (!bRemove(i))
        {
            const size_t nLength = nReadEnd - nReadStart;
            if (nWrite != nReadStart)
                std::memmove(m_arrText.data() + nWrite, m_arrText.data() + nReadStart, nLength);
            nWrite += nLength;
            m_arrEnds[nKept++] = nWrite;
        }
        nReadStart = nReadEnd;
    }
    if (nKept != m_arrEnds.size())
        m_bComposedCurrent = false;
    m_arrText.resize(nWrite);
    m_arrEnds.resize(nKept);
    CompactIfWorthIt();
}
