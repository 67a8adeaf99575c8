// The parameter string's format: its writers (the base fields of a new task, the progress field) and its
// readers (the two splitters, the identity, the base without progress).
#include "param/ParamString.h"

#include "fw/Clock.h"
#include "fw/Exception.h"
#include "param/ParamNumbers.h"

#include <array>
#include <cstring>
#include <ctime>
#include <new>

namespace
{
const int kMarkerLength = 6;
// The markers of F00 to F03 and of field 4, which no writer puts in: it ends the search for F03's end.
const char* const kFieldMarkers[5] = {"_#F00=", "_#F01=", "_#F02=", "_#F03=", "_#F04="};
const char* const kIdentityMarker = kFieldMarkers[2];
const char* const kProgressMarker = kFieldMarkers[3];
// The progress composition cuts an old progress list at its marker without the "=".
const char kOldProgressCut[] = "_#F03";
const char kFormatVersion[] = "1.00";
const char kCreateTimeFormat[] = "%Y-%m-%d %H:%M:%S";
const char kStampFormat[] = "%Y/%m/%d_%H:%M:%S";

// The local calendar time of tTime in pszFormat; E_INVALIDARG when the time has no local calendar time.
CString FormatLocalTime(FwTime64 tTime, const char* pszFormat)
{
    struct tm calendar = {};
    if (!FwLocalTime(tTime, &calendar))
        FwThrowHResult(E_INVALIDARG);
    return FwFormatTime(pszFormat, calendar, 128);
}
} // namespace

namespace paramstring
{
CString ComposeBase(FwTime64 tCreateTime, const CString& strTaskID)
{
    const CString strTime = FormatLocalTime(tCreateTime, kCreateTimeFormat);
    return CString::Join(
        {kFieldMarkers[0], kFormatVersion, kFieldMarkers[1], strTime, kFieldMarkers[2], strTaskID});
}

void SplitParamFields(const CString& strParam, CStringArray& arrFields, const CString& strIdentity)
{
    // The version this plug-in writes, one text for the process.
    static const CString s_strFormatVersion(kFormatVersion);
    // strParam and strIdentity may live in arrFields.
    const CString strText(strParam);
    const CString strKnownIdentity(strIdentity);
    const CString* const apKnown[4] = {&s_strFormatVersion, nullptr, &strKnownIdentity, nullptr};
    arrFields.RemoveAll();
    int nFrom = 0;
    for (int i = 0; i < 4; ++i)
    {
        const int nMarker = strText.Find(kFieldMarkers[i], nFrom);
        if (nMarker < 0)
        {
            arrFields.Add(CString());
            continue;
        }
        const int nStart = nMarker + kMarkerLength;
        int nEnd = strText.Find(kFieldMarkers[i + 1], nFrom);
        if (nEnd < 0)
            nEnd = strText.GetLength();
        const int nCount = nEnd - nStart;
        const CString* pKnown = apKnown[i];
        if (pKnown != nullptr && !pKnown->IsEmpty() && pKnown->GetLength() == nCount &&
            std::memcmp(pKnown->GetString(), strText.GetString() + nStart, static_cast<size_t>(nCount)) == 0)
            arrFields.Add(*pKnown);
        else
            arrFields.Add(strText.Mid(nStart, nCount));
        nFrom = nStart;
    }
}

void FindProgressItems(const CString& strParam, ProgressItemList& arrItems)
{
    arrItems.clear();
    const int nMarker = strParam.Find(kProgressMarker);
    if (nMarker < 0)
        return;
    // Every comma ends an item; text after the last comma is no item. The commas are counted first, so
    // the list is sized once.
    const char* pch = strParam.GetString();
    const int nLength = strParam.GetLength();
    const int nFirst = nMarker + kMarkerLength;
    size_t nItems = 0;
    for (int i = nFirst; i < nLength; ++i)
        nItems += pch[i] == ',' ? 1 : 0;
    arrItems.reserve(nItems);
    int nItemStart = nFirst;
    for (int i = nFirst; i < nLength; ++i)
    {
        if (pch[i] != ',')
            continue;
        arrItems.push_back(ProgressItem{pch + nItemStart, i - nItemStart});
        nItemStart = i + 1;
    }
}

CProgressItemReader::CProgressItemReader(const CString& strParam)
{
    const int nMarker = strParam.Find(kProgressMarker);
    if (nMarker < 0)
        return;
    m_pch = strParam.GetString() + nMarker + kMarkerLength;
    m_pEnd = strParam.GetString() + strParam.GetLength();
}

bool CProgressItemReader::Next(ProgressItem& item)
{
    if (m_pch == nullptr || m_pch >= m_pEnd)
        return false;
    // Every comma ends an item; text after the last comma is no item.
    const char* pComma =
        static_cast<const char*>(std::memchr(m_pch, ',', static_cast<size_t>(m_pEnd - m_pch)));
    if (pComma == nullptr)
    {
        m_pch = m_pEnd;
        return false;
    }
    item = ProgressItem{m_pch, static_cast<int>(pComma - m_pch)};
    m_pch = pComma + 1;
    return true;
}

INT_PTR CProgressItemReader::EstimatePairsLeft(size_t nPairBytes) const
{
    if (m_pch == nullptr || nPairBytes == 0)
        return 0;
    return static_cast<INT_PTR>(static_cast<size_t>(m_pEnd - m_pch) / nPairBytes);
}

void SplitProgressItems(const CString& strParam, CStringArray& arrItems)
{
    const CString strText(strParam); // strParam may live in arrItems
    arrItems.RemoveAll();
    ProgressItemList arrPlaces;
    FindProgressItems(strText, arrPlaces);
    arrItems.SetSize(static_cast<INT_PTR>(arrPlaces.size()));
    // The pending slices of an order mostly carry the volume and price of the slice before them: an item
    // equal to the one two places back shares that one's text instead of holding a copy of its own.
    CString* pItems = arrItems.GetData();
    for (size_t k = 0; k < arrPlaces.size(); ++k)
    {
        const ProgressItem& item = arrPlaces[k];
        if (k >= 2 && pItems[k - 2].GetLength() == item.nLength &&
            std::memcmp(pItems[k - 2].GetString(), item.pch, static_cast<size_t>(item.nLength)) == 0)
            pItems[k] = pItems[k - 2];
        else
            pItems[k] = CString(item.pch, item.nLength);
    }
}

bool HasIdentity(const CString& strParam)
{
    return strParam.Find(kIdentityMarker) >= 0;
}

CString GetIdentity(const CString& strParam)
{
    const int nStart = strParam.Find(kIdentityMarker) + kMarkerLength;
    int nEnd = strParam.Find(kProgressMarker);
    if (nEnd < 0)
        nEnd = strParam.GetLength();
    return strParam.Mid(nStart, nEnd - nStart);
}

bool GetBase(const CString& strParam, CString* pBase)
{
    // A progress list has at least one item when a comma follows its marker.
    const int nMarker = strParam.Find(kProgressMarker);
    if (nMarker < 0 || strParam.Find(',', nMarker + kMarkerLength) < 0 || pBase == nullptr)
        return false;
    *pBase = strParam.Left(nMarker);
    return true;
}

CString FormatStamp(FwTime64 tStamp)
{
    return FormatLocalTime(tStamp, kStampFormat);
}

bool FormatStamp(std::int64_t nDate, std::int64_t nTimeOfDay, CString& strStamp)
{
    const std::int64_t nYear = nDate / 10000;
    if (nYear < 1000 || nYear > 9999 || nTimeOfDay < 0 || nTimeOfDay >= 240000)
        return false;
    // kStampFormat, "%Y/%m/%d_%H:%M:%S", two digits at a time, straight into the text's buffer.
    static const char kPattern[] = "0000/00/00_00:00:00";
    const int nStampLength = static_cast<int>(sizeof(kPattern)) - 1;
    char* pchStamp = strStamp.GetBufferToOverwrite(nStampLength);
    FwCopyChars(pchStamp, kPattern, nStampLength);
    // The two digits of 0 to 99, from a table written at compile time.
    static constexpr auto kPairs = []
    {
        std::array<char, 200> pairs = {};
        for (int i = 0; i < 100; ++i)
        {
            pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
            pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
        }
        return pairs;
    }();
    auto put2 = [pchStamp](int nAt, int nValue)
    { std::memcpy(pchStamp + nAt, kPairs.data() + 2 * nValue, 2); };
    const int nMonthDay = static_cast<int>(nDate % 10000);
    const int nTime = static_cast<int>(nTimeOfDay);
    put2(0, static_cast<int>(nYear / 100));
    put2(2, static_cast<int>(nYear % 100));
    put2(5, nMonthDay / 100);
    put2(8, nMonthDay % 100);
    put2(11, nTime / 10000);
    put2(14, nTime / 100 % 100);
    put2(17, nTime % 100);
    strStamp.ReleaseBuffer(nStampLength);
    return true;
}

void ComposeProgress(const CString& strParam, std::int32_t nSentCount, const CString& strStamp,
                     const CProgressText& progress, ProgressHeader& header, CString& strResult)
{
    if (!header.strParam.SharesBufferWith(strParam))
    {
        const int nOld = strParam.Find(kOldProgressCut);
        header.strBase = nOld < 0 ? strParam : strParam.Left(nOld);
        header.strParam = strParam;
    }
    if (!progress.ComposeParam(header.strBase, nSentCount, strStamp, strResult))
        throw std::bad_alloc(); // longer than any text can be
}
} // namespace paramstring
