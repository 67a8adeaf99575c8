// The parameter string: the one text through which the host stores a task and re-creates it. Its fields
// F00 (format version), F01 (creation time), F02 (task identity) and F03 (progress) each begin with a
// six-character marker "_#Fnn=" and run up to the next marker. Here are its writers (MakeParam and the
// progress composition) and its readers (the two splitters, GetBaseParam, SetParam).
#include "fw/Clock.h"
#include "fw/Exception.h"
#include "param/ParamNumbers.h"
#include "rule/TradeRule.h"
#include "task/HostCall.h"
#include "task/TaskCheckPrice.h"

#include <cstring>
#include <ctime>

namespace
{
const int kMarkerLength = 6;
// The markers of F00 to F03 and of field 4, which no writer puts in: it ends the search for F03's end.
const char* const kFieldMarkers[5] = {"_#F00=", "_#F01=", "_#F02=", "_#F03=", "_#F04="};
const char kProgressMarker[] = "_#F03=";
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

CString CdaTradeRule_Orvel_PartTimeAndVol::MakeParam(std::int64_t tCreateTime, CString strTaskID)
{
    CString strParam(kFieldMarkers[0]);
    strParam += kFormatVersion;
    const CString strTime = FormatLocalTime(tCreateTime, kCreateTimeFormat);
    strParam += kFieldMarkers[1];
    strParam += strTime;
    strParam += kFieldMarkers[2];
    strParam += strTaskID;
    return strParam;
}

int CdaTradeRule_Orvel_PartTimeAndVol::SetPanelParam(const CString& strParam)
{
    return hostcall::Run(this, "SetPanelParam", 1,
                         [&]
                         {
                             CString strCopy(strParam);
                             static_cast<IdaTradeRuleDlg*>(this)->SetParam(strCopy);
                             return 1;
                         });
}

int CdaTradeRule_Orvel_PartTimeAndVol::SetParam(CString strParam)
{
    if (strParam.IsEmpty())
    {
        WriteRuleLog("CdaTradeRule_Orvel_PartTimeAndVol::SetParam data empty");
        return 0;
    }
    // The panel shows nothing taken from the string; the fields are read and let go.
    CStringArray arrFields;
    m_util.SplitParamFields(strParam, arrFields);
    return 1;
}

int CdaTradeRule_Orvel_PartTimeAndVol::GetBaseParam(const CString& strParam, CString* pResult)
{
    return hostcall::Run(this, "GetBaseParam", 0,
                         [&]
                         {
                             // A progress list has at least one item when a comma follows its marker.
                             const int nMarker = strParam.Find(kProgressMarker);
                             if (nMarker < 0 || strParam.Find(',', nMarker + kMarkerLength) < 0)
                                 return 0;
                             if (pResult == nullptr)
                                 return 0;
                             *pResult = strParam.Left(nMarker);
                             return 1;
                         });
}

void CTradeRuleUtil::SplitParamFields(const CString& strParam, CStringArray& arrFields) const
{
    const CString strText(strParam); // strParam may live in arrFields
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
        arrFields.Add(strText.Mid(nStart, nEnd - nStart));
        nFrom = nStart;
    }
}

void CTradeRuleUtil::SplitProgressItems(const CString& strParam, CStringArray& arrItems) const
{
    const CString strText(strParam); // strParam may live in arrItems
    arrItems.RemoveAll();
    const int nMarker = strText.Find(kProgressMarker);
    if (nMarker < 0)
        return;
    // Every comma ends an item; text after the last comma is no item. The commas are counted first, so
    // the list is sized once.
    const char* pch = strText.GetString();
    const int nLength = strText.GetLength();
    const int nFirst = nMarker + kMarkerLength;
    INT_PTR nItems = 0;
    for (int i = nFirst; i < nLength; ++i)
        nItems += pch[i] == ',' ? 1 : 0;
    arrItems.SetSize(nItems);
    // The pending slices of an order mostly carry the volume and price of the slice before them: an item
    // equal to the one two places back shares that one's text instead of holding a copy of its own.
    CString* pItems = arrItems.GetData();
    INT_PTR k = 0;
    int nItemStart = nFirst;
    for (int i = nFirst; i < nLength; ++i)
    {
        if (pch[i] != ',')
            continue;
        const int nItemLength = i - nItemStart;
        if (k >= 2 && pItems[k - 2].GetLength() == nItemLength &&
            std::memcmp(pItems[k - 2].GetString(), pch + nItemStart, static_cast<size_t>(nItemLength)) == 0)
            pItems[k] = pItems[k - 2];
        else
            pItems[k] = CString(pch + nItemStart, nItemLength);
        ++k;
        nItemStart = i + 1;
    }
}

CString CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::ComposeProgressParam()
{
    if (m_pTaskState == nullptr || m_pTradeData == nullptr)
        return CString();
    const TaskState& s = *m_pTaskState;
    const int nOld = s.m_strParam.Find(kOldProgressCut);
    CString strParam = nOld < 0 ? s.m_strParam : s.m_strParam.Left(nOld);

    // The stamp: the creation time and one interval per slice sent, in 64 bits so that no count wraps it.
    const std::int64_t nElapsed = static_cast<std::int64_t>(m_pTradeData->m_nInterval) * s.m_nSentCount;
    const CString strStamp =
        FormatLocalTime(paramnumbers::AddSeconds(s.m_tCreateTime, nElapsed), kStampFormat);

    // Numbers as the C locale writes them, whatever the process's locale: a comma as the decimal point
    // would split a price into two items.
    strParam += kProgressMarker;
    paramnumbers::AppendInteger(strParam, s.m_nSentCount);
    strParam += ',';
    strParam += strStamp;
    strParam += ',';
    const CZiridiOrderArray& arrOrders = m_schedule.GetOrders();
    for (INT_PTR i = 0; i < arrOrders.GetSize(); ++i)
    {
        const CZiridiOrder* pOrder = arrOrders[i];
        if (pOrder == nullptr)
            continue;
        paramnumbers::AppendInteger(strParam, pOrder->m_nOrderVol);
        strParam += ',';
        paramnumbers::AppendPrice(strParam, pOrder->m_fOrderPrice);
        strParam += ',';
    }
    return strParam;
}
