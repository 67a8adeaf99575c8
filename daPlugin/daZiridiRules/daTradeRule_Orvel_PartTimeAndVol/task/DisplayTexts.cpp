// The task's row in the host's task list: the record GetDisplayInfo fills, the product display name, the
// order description, and the fixed texts that the first call builds and later calls only copy.
#include "host/HostCall.h"
#include "host/MarketLibraries.h"
#include "res/PluginModule.h"
#include "res/Resource.h"
#include "task/StatusWord.h"
#include "task/TaskCheckPrice.h"

#include <cstdlib>

namespace
{
// A word of the string table chosen by a code; codes without a word give the empty word.
struct CodeWord
{
    int nCode;
    UINT nID;
};

template <size_t N> CString LoadCodeWord(const CodeWord (&table)[N], int nCode)
{
    for (const CodeWord& entry : table)
        if (entry.nCode == nCode)
            return GetPluginString(entry.nID);
    return CString();
}

// The unit name the host gives for an order, in the host's own text: read within the call, kept by nobody.
CString GetHostUnitName(ITradeServices* pServices, int eType, int eTT, const CString& strProdID)
{
    if (pServices != nullptr)
    {
        if (ISymbolInfo* pSymbolInfo = pServices->GetSymbolInfo())
            return pSymbolInfo->GetUnitName(eType, eTT, strProdID, 0);
    }
    return CString();
}

// The text of a field without a value, one for the process: a row takes shared copies of it.
const CString& NoValueText()
{
    static const CString s_strNoValue("--");
    return s_strNoValue;
}

const CodeWord kSideWords[] = {{'B', IDS_SIDE_BUY}, {'S', IDS_SIDE_SELL}};
const CodeWord kOrderTypeWords[] = {
    {0, IDS_OT_CASH},  {1, IDS_OT_MARGIN}, {3, IDS_OT_MARGIN}, {5, IDS_OT_MARGIN}, {7, IDS_OT_MARGIN},
    {2, IDS_OT_SHORT}, {4, IDS_OT_SHORT},  {6, IDS_OT_SHORT},  {8, IDS_OT_SHORT},  {9, IDS_OT_DAYTRADE}};
const CodeWord kConditionWords[] = {{'R', IDS_COND_ROD}, {'F', IDS_COND_FOK}, {'I', IDS_COND_IOC}};
// Price type 0 is worded by the way of pricing, not here.
const CodeWord kPriceTypeWords[] = {{1, IDS_PT_LIMIT_UP}, {2, IDS_PT_LIMIT_DOWN}, {3, IDS_PT_PREV_CLOSE},
                                    {4, IDS_PT_MARKET},   {5, IDS_COND_IOC},      {24, IDS_PT_RANGE_MARKET}};
const CodeWord kPositionWords[] = {
    {0, IDS_OFFSET_OPEN}, {1, IDS_OFFSET_CLOSE}, {2, IDS_OFFSET_AUTO}, {3, IDS_OFFSET_DAYTRADE}};

const int kOrderTypeSellFirst = 16;

// The word in front of each leg of a two-product order: "B " for a buying leg, "S " for any other.
CString LegWord(int eBS)
{
    return GetPluginString(eBS == 'B' ? IDS_LEG_BUY : IDS_LEG_SELL);
}
} // namespace

CString GetTaskStatusWord(int nStatus)
{
    // Bits before values: 20 (error with sending) shows the word of sending.
    if (nStatus & TASK_SENDING)
        return GetPluginString(IDS_STATUS_SENDING);
    if (nStatus & TASK_CONFIRMING)
        return GetPluginString(IDS_STATUS_CONFIRMING);
    if (nStatus & TASK_WATCHING)
        return GetPluginString(IDS_STATUS_WATCHING);
    if (nStatus & TASK_COMPLETED)
        return GetPluginString(IDS_STATUS_COMPLETED);
    if (nStatus == TASK_STOPPED)
        return GetPluginString(IDS_STATUS_STOPPED);
    if (nStatus == TASK_ERROR)
        return GetPluginString(IDS_STATUS_ERROR);
    return CString();
}

int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::GetDisplayInfo(TaskDisplayInfo* pInfo)
{
    // A stamp without local time (or no memory) fails the call with a log line; the host gets 0.
    return hostcall::Run(this, "GetDisplayInfo", 0,
                         [&]
                         {
                             CModuleContext context(GetPluginModuleState());
                             if (pInfo == nullptr || m_pTaskState == nullptr || m_pTradeData == nullptr)
                                 return 0;
                             if (m_pTaskState->m_bTextsReady == 0)
                                 BuildDisplayTexts();

                             const TaskState& s = *m_pTaskState;
                             const TradeData& d = *m_pTradeData;
                             pInfo->m_strRuleID = s.m_strRuleID;
                             pInfo->m_strTaskID = s.m_strTaskID;
                             pInfo->m_nStatus = s.m_nStatus;
                             if (m_nStatusWordOf != s.m_nStatus)
                             {
                                 m_strStatusWord = GetTaskStatusWord(s.m_nStatus);
                                 m_nStatusWordOf = s.m_nStatus;
                             }
                             pInfo->m_strStatusText = m_strStatusWord;
                             pInfo->m_strAccUI = d.m_strAccUI;
                             pInfo->m_strTradeID = d.m_strTradeID;
                             pInfo->m_tCreateTime = s.m_tCreateTime;
                             pInfo->m_strExtra1 = s.m_strExtra1;
                             pInfo->m_strRuleName = s.m_strRuleName;
                             pInfo->m_strExtra2 = s.m_strExtra2;
                             pInfo->m_strOrderKind = s.m_strOrderKind;
                             pInfo->m_strProductText = s.m_strProductText;
                             pInfo->m_strOrderText = s.m_strOrderText;
                             pInfo->m_strSpreadText = s.m_strSpreadText;
                             pInfo->m_strProgressText = s.m_strProgressText;
                             pInfo->m_nSentVol = s.m_nSentVol;
                             pInfo->m_strProdID = d.m_strProdID;
                             pInfo->m_strProdID2 = d.m_strProdID2;
                             pInfo->m_strRecordText = s.m_strRecordText;
                             pInfo->m_eType = d.m_eType;
                             // Last: the one step that can raise an error (a time stamp without local time).
                             ComposeProgressParam(pInfo->m_strParam);
                             return 1;
                         });
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::BuildDisplayTexts()
{
    TaskState& s = *m_pTaskState;
    const TradeData& d = *m_pTradeData;
    IdaTradeRuleCheckPrice* pControl = this;

    s.m_strAccount = d.m_strAccUI;
    s.m_strExtra1 = NoValueText();
    s.m_strExtra2 = NoValueText();
    s.m_strRuleName = GetPluginString(IDS_RULE_NAME);
    s.m_strOrderKind = GetPluginString(IDS_ORDER_KIND_DIRECT);
    if (d.m_eWPT == 1)
        s.m_strSpreadText.Format("%d", d.m_nSpread);
    else
        s.m_strSpreadText = NoValueText();
    s.m_bTextsReady = 1;

    // A lot size below 1 from the host gives no slice size and no volume in lots; it is never divided by.
    const int nLot = GetLotSize();
    const bool bLotValid = nLot > 0;
    if (bLotValid)
        s.m_strProgressText.Format("%d", d.m_nVolDivide / nLot);
    else
        s.m_strProgressText = NoValueText();

    s.m_strProductText = pControl->GetProductDisplayName(d.m_strProdID);
    if (d.m_eType == 6 || d.m_eType == 3)
    {
        const CString strSecond = pControl->GetProductDisplayName(d.m_strProdID2);
        s.m_strProductText =
            CString::Join({LegWord(d.m_eBS1), s.m_strProductText, "\r\n", LegWord(d.m_eBS2), strSecond});
    }

    s.m_strOrderText =
        pControl->FormatOrderText(d.m_strProdID, d.m_eType, d.m_eTT, d.m_eBS, d.m_eCond, d.m_eOT, d.m_ePT,
                                  bLotValid ? d.m_nVol / nLot : 0, d.m_eOffset);

    if (bLotValid && std::atoi(s.m_strProgressText.GetString()) != 0)
    {
        const CFwFormatted text(GetPluginString(IDS_PROGRESS_FORMAT).GetString(), d.m_nInterval,
                                s.m_strProgressText.GetString());
        const CString strUnit = GetHostUnitName(m_pServices, d.m_eType, d.m_eTT, d.m_strProdID);
        s.m_strProgressText = CString::Join({text, strUnit});
    }
    else
    {
        s.m_strProgressText = NoValueText();
    }
}

CString CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::GetProductDisplayName(CString strProdID)
{
    const auto writeLine = [this](const CString& strText)
    { WriteTaskLog(" CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::GetProductDisplayName ", strText); };
    CString strName;
    MarketGetProductName(strProdID, strName, CMarketLog(writeLine));
    const int nDot = strProdID.Find('.');
    CString strResult =
        nDot < 0 ? strProdID
                 : CString::Join({strName, "(", CString::CPiece(strProdID.GetString(), nDot), ")"});
    strResult.Trim();
    return strResult;
}

CString CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::FormatOrderText(CString strProdID, int eType, int eTT,
                                                                     int eBS, int eCond, int eOT, int ePT,
                                                                     int nVolume, int eOffset)
{
    if (m_pTradeData == nullptr)
        return CString();
    const TradeData& d = *m_pTradeData;

    const CString strSide = LoadCodeWord(kSideWords, eBS);

    CString strPrice;
    if (ePT == 0)
    {
        if (d.m_eWPT == 1)
        {
            strPrice.Format("%s %d %s", GetPluginString(IDS_PT_CHASE).GetString(), d.m_nSpread,
                            GetPluginString(IDS_PT_TICKS).GetString());
        }
        else if (d.m_eWPT == 0)
        {
            ITradeServices* const pServices = m_pServices;
            const CString strFormatted =
                pServices != nullptr ? pServices->FormatPrice(d.m_fPrice) : CString();
            strPrice = CString::Join({GetPluginString(IDS_PT_LIMIT), " ", strFormatted});
        }
    }
    else
    {
        strPrice = LoadCodeWord(kPriceTypeWords, ePT);
    }

    const CString strUnit = GetHostUnitName(m_pServices, d.m_eType, d.m_eTT, strProdID);

    CString strCategory;
    bool bVolume = false;
    CString strCondition;
    CString strPosition;
    switch (eType)
    {
    case 0:
    case 4:
    case 5:
        if (eOT == kOrderTypeSellFirst)
        {
            strCategory = GetPluginString(IDS_OT_SELL_FIRST);
        }
        else
        {
            if (eType == 0)
                strCondition = LoadCodeWord(kConditionWords, eCond);
            strCategory = CString::Join({LoadCodeWord(kOrderTypeWords, eOT), strSide, strCondition});
        }
        bVolume = true;
        break;
    case 1:
    case 2:
    case 3:
    case 6:
        strCondition = LoadCodeWord(kConditionWords, eCond);
        strPosition = LoadCodeWord(kPositionWords, eOffset);
        strCategory = strSide;
        bVolume = true;
        break;
    default:
        break;
    }

    // The parts are formatted on the stack; the text is made once, whole.
    const CFwFormatted volume(bVolume ? "%d %s" : "", nVolume, strUnit.GetString());
    const CFwFormatted frame(GetPluginString(IDS_ORDER_FRAME).GetString(), strCategory.GetString(),
                             strPrice.GetString(), volume.GetString());
    // Only the kinds with a position carry it, with the condition, on lines of their own.
    if (!strCondition.IsEmpty() && !strPosition.IsEmpty())
    {
        const CFwFormatted position(GetPluginString(IDS_POSITION_FRAME).GetString(), strPosition.GetString(),
                                    strCondition.GetString());
        return CString::Join({frame, position});
    }
    return CString::Join({frame});
}
