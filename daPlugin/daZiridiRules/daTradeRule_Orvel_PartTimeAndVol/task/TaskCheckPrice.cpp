// The task object as a whole: construction and destruction, binding to the host, symbol slots with their
// quote subscriptions, identity, the copy of the order settings, status queries, and release.
#include "task/TaskCheckPrice.h"

#include "task/OrderFields.h"

#include "host/HostCall.h"
#include "host/MarketData.h"
#include "host/RecordLayouts.h"
#include "res/PluginModule.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{
TqHandle ToLibraryHandle(TqSymbolHandle hSymbol)
{
    return static_cast<TqHandle>(reinterpret_cast<std::uintptr_t>(hSymbol));
}
} // namespace

CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CdaTradeRule_Orvel_PartTimeAndVolCheckPrice()
    : m_pServices(nullptr), m_pOrderSender(nullptr), m_pTradeData(&m_tradeData), m_pTaskState(&m_taskState),
      m_bSlicing(false), m_nStartStops(0)
{
}

CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::~CdaTradeRule_Orvel_PartTimeAndVolCheckPrice()
{
    m_pTradeData = nullptr;
    m_pTaskState = nullptr;
    // Non-virtual on purpose: the object is being destroyed.
    CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::ClearOrders();
    m_arrParamFields.RemoveAll();
    ClearSymbolSlots();
}

ITradeLogger* CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::GetTaskLogger()
{
    ITradeServices* pServices = m_pServices;
    return pServices != nullptr ? pServices->GetLogger() : nullptr;
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::WriteKeptTaskLog(CString& strKept, const char* pszText)
{
    ITradeLogger* pLogger = GetTaskLogger();
    if (pLogger == nullptr)
        return;
    const CString strTaskID = static_cast<ITradeTask*>(this)->GetTaskID();
    const int nID = strTaskID.GetLength();
    const int nText = static_cast<int>(std::strlen(pszText));
    if (strKept.GetLength() != nID + nText ||
        std::memcmp(strKept.GetString(), strTaskID.GetString(), static_cast<size_t>(nID)) != 0 ||
        std::memcmp(strKept.GetString() + nID, pszText, static_cast<size_t>(nText)) != 0)
        strKept = CString::Join({strTaskID, pszText});
    // The kept text is never written to while a copy of it may be with the host: a new line is a new text.
    pLogger->WriteLog(1, &strKept);
}

int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::GetLotSize()
{
    int nLot = 1;
    ITradeServices* pServices = m_pServices;
    if (pServices != nullptr && m_pTradeData != nullptr)
    {
        if (ISymbolInfo* pSymbolInfo = pServices->GetSymbolInfo())
            nLot = pSymbolInfo->GetTradeUnit(m_pTradeData->m_eType, m_pTradeData->m_eTT,
                                             m_pTradeData->m_strProdID);
    }
    return nLot;
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::SetServices(ITradeServices* pServices)
{
    m_pServices = pServices;
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::SetOrderSender(IOrderSender* pSender)
{
    m_pOrderSender = pSender;
}

bool CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::SetSymbol(int nSlot, TqSymbolHandle hSymbol)
{
    // Slots 0 to 3 only: ReleaseSymbols visits no other, so a handle elsewhere would never be released.
    if (nSlot < 0 || nSlot >= kSymbolSlots)
        return false;
    m_abSymbolSet[nSlot] = true;
    m_ahSymbols[nSlot] = hSymbol;
    return true;
}

bool CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::Subscribe(TqSymbolHandle hSymbol, bool bOn)
{
    if (hSymbol == nullptr)
        return false;
    TqHandle h = ToLibraryHandle(hSymbol);
    if (bOn)
    {
        TqSymbolAddQuote(h, 2);
        TqSymbolAddTick(h, 1, 0, 2);
        TqSymbolAddTick(h, 8, 0, 2);
    }
    else
    {
        TqSymbolRemoveQuote(h, 2);
        TqSymbolRemoveTick(h, 1, 2);
        TqSymbolRemoveTick(h, 8, 2);
    }
    return true;
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::ReleaseSymbols()
{
    IdaTradeRuleCheckPrice* pControl = this;
    for (int nSlot = 0; nSlot < kSymbolSlots; ++nSlot)
    {
        // Read anew for each slot: the quote proxy may let the host call the task meanwhile.
        void* hSymbol = m_abSymbolSet[nSlot] ? m_ahSymbols[nSlot] : nullptr;
        if (hSymbol != nullptr)
        {
            pControl->Subscribe(hSymbol, false);
            TqReleaseSymbol(ToLibraryHandle(hSymbol));
        }
    }
    ClearSymbolSlots();
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::ClearSymbolSlots()
{
    for (int nSlot = 0; nSlot < kSymbolSlots; ++nSlot)
    {
        m_abSymbolSet[nSlot] = false;
        m_ahSymbols[nSlot] = nullptr;
    }
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::SetIdentity(CString strRuleID, CString strTaskID)
{
    if (m_pTaskState == nullptr)
        return;
    m_pTaskState->m_strRuleID = strRuleID;
    m_pTaskState->m_strTaskID = strTaskID;
}

int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CopySettingData(CHostOrderRecord* pRecord)
{
    if (pRecord == nullptr || m_pTradeData == nullptr)
        return 0;
    TradeData& d = *m_pTradeData;
    CopyOrderFields(*pRecord, d);
    d.m_eWPT = pRecord->m_eWPT;
    d.m_nVol = pRecord->m_nVol;
    d.m_nVolDivide = pRecord->m_nVolDivide;
    d.m_nInterval = pRecord->m_nInterval;
    d.m_nSpread = pRecord->m_nSpread;
    d.m_fPrice = pRecord->m_fPrice;

    // One line: the codes and the numbers formatted on the stack, the texts (of any length) joined between.
    const CFwFormatted enums("m_eType:%d m_eTT:%d m_eBS:%d m_eBS1:%d m_eBS2:%d m_eOT:%d m_ePT:%d m_eWPT:%d "
                             "m_eOffset:%d m_eCond:%d",
                             d.m_eType, d.m_eTT, d.m_eBS, d.m_eBS1, d.m_eBS2, d.m_eOT, d.m_ePT, d.m_eWPT,
                             d.m_eOffset, d.m_eCond);
    // The trading key is a secret: the log only says whether there is one.
    const char* pszKey = d.m_strTradeKEY.IsEmpty() ? "" : "***";
    const CFwFormatted numbers("m_nVol:%d m_nVolDivide:%d m_nInterval:%d m_nSpread:%d m_fPrice:%.4f",
                               d.m_nVol, d.m_nVolDivide, d.m_nInterval, d.m_nSpread, d.m_fPrice);
    // The texts as C strings: up to a zero byte, as formatting them with %s writes them.
    WriteTaskLog(" CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CopySettingData TradeData ", enums,
                 "m_strAccSSID:", d.m_strAccSSID.GetString(), " m_strTradeID:", d.m_strTradeID.GetString(),
                 " m_strAccUI:", d.m_strAccUI.GetString(), " m_strTradeKEY:", pszKey,
                 " m_strProdID:", d.m_strProdID.GetString(), " m_strProdName:", d.m_strProdName.GetString(),
                 " m_strProdID2:", d.m_strProdID2.GetString(),
                 " m_strProdName2:", d.m_strProdName2.GetString(), numbers);
    return 1;
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::ClearOrders()
{
    m_schedule.Clear();
}

int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::GetStatus()
{
    return m_pTaskState != nullptr ? m_pTaskState->m_nStatus : 0;
}

CString* CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::GetTaskID(CString* pResult)
{
    return FwReturnString(pResult, m_pTaskState != nullptr ? m_pTaskState->m_strTaskID : CString());
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::GetTaskState(TaskState* pState)
{
    hostcall::Run(this, "GetTaskState", 0,
                  [&]
                  {
                      CModuleContext context(GetPluginModuleState());
                      if (m_pTaskState == nullptr || pState == nullptr)
                          return 0;
                      const TaskState& s = *m_pTaskState;
                      pState->m_strRuleID = s.m_strRuleID;
                      pState->m_strTaskID = s.m_strTaskID;
                      pState->m_strParam = s.m_strParam;
                      pState->m_strRecordText = s.m_strRecordText;
                      pState->m_strExtra1 = s.m_strExtra1;
                      pState->m_strExtra2 = s.m_strExtra2;
                      pState->m_strRuleName = s.m_strRuleName;
                      pState->m_strOrderKind = s.m_strOrderKind;
                      pState->m_strProductText = s.m_strProductText;
                      pState->m_strOrderText = s.m_strOrderText;
                      pState->m_strSpreadText = s.m_strSpreadText;
                      pState->m_strProgressText = s.m_strProgressText;
                      pState->m_nStatus = s.m_nStatus;
                      pState->m_nPrevStatus = s.m_nPrevStatus;
                      pState->m_nSentCount = s.m_nSentCount;
                      pState->m_nSentVol = s.m_nSentVol;
                      pState->m_tCreateTime = s.m_tCreateTime;
                      pState->m_bTextsReady = s.m_bTextsReady;
                      pState->m_strReserved = s.m_strReserved;
                      pState->m_strAccount = s.m_strAccount;
                      return 0;
                  });
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::Release()
{
    // Carried out when the outermost running operation returns (at once when none runs). The operations
    // running now keep the host objects they started with to their end (a price service that releases the
    // task from inside the slicing is called again for the next tick); nothing called from now on reaches
    // the host.
    hostcall::Run(this, "Release", 0,
                  [&]
                  {
                      m_hostCalls.Release();
                      return 0;
                  });
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::Destroy()
{
    // The host's objects are forgotten first. The quote proxy may let the host call the task while its
    // symbols are released; what it calls then is not carried out.
    m_pServices = nullptr;
    m_pOrderSender = nullptr;
    IdaTradeRuleCheckPrice* pControl = this;
    pControl->ReleaseSymbols();
    pControl->ClearOrders();
    m_arrParamFields.RemoveAll();
    delete this;
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::SetOutcomeStatus(int nStatus, bool bStoppedBefore)
{
    if (m_pTaskState == nullptr)
        return;
    TaskState& s = *m_pTaskState;
    if (s.m_nStatus == TASK_STOPPED && !bStoppedBefore)
    {
        s.m_nPrevStatus = nStatus;
        return;
    }
    s.m_nPrevStatus = s.m_nStatus;
    s.m_nStatus = nStatus;
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::SetErrorOrder(const char* pszWhy)
{
    SetOutcomeStatus(TASK_ERROR);
    WriteErrorOrderLog(pszWhy);
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::WriteErrorOrderLog(const char* pszWhy)
{
    WriteTaskLog(" CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::SetErrorOrder ", pszWhy);
}

TqSymbolHandle CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::PeekSymbol(int nSlot) const
{
    return nSlot >= 0 && nSlot < kSymbolSlots && m_abSymbolSet[nSlot] ? m_ahSymbols[nSlot] : nullptr;
}

INT_PTR CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::PeekSymbolCount() const
{
    INT_PTR nCount = 0;
    for (bool bSet : m_abSymbolSet)
        nCount += bSet ? 1 : 0;
    return nCount;
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::DropRecordsForTest(bool bTradeData, bool bTaskState)
{
    if (bTradeData)
        m_pTradeData = nullptr;
    if (bTaskState)
        m_pTaskState = nullptr;
}
