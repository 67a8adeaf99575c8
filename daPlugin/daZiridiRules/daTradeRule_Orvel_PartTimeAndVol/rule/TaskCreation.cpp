// Task creation: turns the host's prepared order (and, for a stored task, its parameter string) into a task
// that is bound to the host, holds and is subscribed to its symbols, is identified and initialised, and is
// handed to the host. Nothing of a failed creation survives: no task, no symbol handle, no out value.
#include "fw/Clock.h"
#include "fw/Guid.h"
#include "host/HostCall.h"
#include "host/MarketData.h"
#include "param/ParamString.h"
#include "res/PluginModule.h"
#include "res/Resource.h"
#include "rule/ErrorBox.h"
#include "rule/TradeRule.h"
#include "task/TaskCheckPrice.h"

#include <cstdint>

namespace
{
const char kLogPrefix[] = "CdaTradeRule_Orvel_PartTimeAndVol::";

TqSymbolHandle ToTaskHandle(TqHandle hSymbol)
{
    return reinterpret_cast<TqSymbolHandle>(static_cast<std::uintptr_t>(hSymbol));
}

// Undoes a creation that cannot go on: the handles stored in the task are unsubscribed and released, then
// the task is deleted through its virtual destructor.
void DiscardTask(CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* pTask, bool bReleaseSymbols)
{
    if (bReleaseSymbols)
        static_cast<IdaTradeRuleCheckPrice*>(pTask)->ReleaseSymbols();
    delete pTask;
}

} // namespace

// A time that cannot be converted (or no memory) fails the creation with a log line; nothing of the task
// survives and the error does not reach the host.
int CdaTradeRule_Orvel_PartTimeAndVol::MakeTask(CHostOrderRecord* pRecord, ITradeTask** ppTask)
{
    return hostcall::Run(this, "MakeTask", 0,
                         [&]
                         {
                             int bSending = 0;
                             return MakeTaskCenter(CString(), pRecord, ppTask, &bSending);
                         });
}

int CdaTradeRule_Orvel_PartTimeAndVol::MakeTaskByParam(const CString& strParam, CHostOrderRecord* pRecord,
                                                       ITradeTask** ppTask, int* pbSending)
{
    return hostcall::Run(this, "MakeTaskByParam", 0,
                         [&]
                         {
                             if (pbSending != nullptr)
                                 *pbSending = 0;
                             return MakeTaskCenter(strParam, pRecord, ppTask, pbSending);
                         });
}

int CdaTradeRule_Orvel_PartTimeAndVol::MakeTaskCenter(CString strParam, CHostOrderRecord* pRecord,
                                                      ITradeTask** ppTask, int* pbSending)
{
    WriteRuleLog(CString(kLogPrefix) + "MakeTaskCenter");
    // Without a place for the task there is nobody to own it: nothing is made.
    if (ppTask == nullptr || pRecord == nullptr || !CheckOrderRecord(pRecord, strParam))
        return 0;

    CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* pTask = new CdaTradeRule_Orvel_PartTimeAndVolCheckPrice;
    IdaTradeRuleCheckPrice* pControl = pTask;
    pControl->SetServices(m_pServices);
    pControl->SetOrderSender(m_pOrderSender);
    if (!OpenTaskSymbols(pTask, pRecord))
        return 0;
    IdentifyAndInitTask(pTask, strParam, pRecord);

    ITradeTask* pTradeTask = pTask;
    if (pbSending != nullptr)
        *pbSending = (pTradeTask->GetStatus() & TASK_SENDING) != 0 ? 1 : 0;
    *ppTask = pTradeTask;
    return 1;
}

bool CdaTradeRule_Orvel_PartTimeAndVol::CheckOrderRecord(CHostOrderRecord* pRecord, const CString& strParam)
{
    if (pRecord->m_nVolDivide == 0)
    {
        const CString strMessage = LoadPluginString(IDS_ERR_ZERO_SPLIT);
        ShowErrorBox(m_hOwner, strMessage);
        WriteRuleLog(CString(kLogPrefix) + "MakeTaskCenter error " + strMessage);
        return false;
    }
    // A stored string must name its task; without the marker the identity would be a piece of the version
    // and time fields, and two stored tasks could come back under one identity.
    if (!strParam.IsEmpty() && !paramstring::HasIdentity(strParam))
    {
        WriteRuleLog(CString(kLogPrefix) + "MakeTaskCenter stored parameter without task identity");
        return false;
    }
    return true;
}

// The order's symbols opened in the quote proxy, stored in the task and subscribed: the trigger symbol of a
// kind-6 order, both products of a kind-3 order, the product otherwise.
bool CdaTradeRule_Orvel_PartTimeAndVol::OpenTaskSymbols(CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* pTask,
                                                        CHostOrderRecord* pRecord)
{
    IdaTradeRuleCheckPrice* pControl = pTask;
    TqHandle hSymbol1 = 0;
    if (pRecord->m_eType == 6)
    {
        // The host finds the symbol that triggers a two-product order; without its services there is no
        // symbol and no logger either.
        if (m_pServices == nullptr)
        {
            DiscardTask(pTask, false);
            return false;
        }
        CString strProdID = pRecord->m_strProdID;
        CString strProdID2 = pRecord->m_strProdID2;
        CString strTrigger;
        if (!m_pServices->GetTriggerSymbol(&strProdID, &strProdID2, &strTrigger))
        {
            const CString strMessage = LoadPluginString(IDS_ERR_TRIGGER_SYMBOL);
            ShowErrorBox(m_hOwner, strMessage);
            WriteRuleLog(CString(kLogPrefix) + "CheckParam" + strMessage);
            DiscardTask(pTask, false);
            return false;
        }
        hSymbol1 = TqGetSymbol(strTrigger.GetString());
    }
    else if (pRecord->m_eType == 3)
    {
        hSymbol1 = TqGetSymbol(pRecord->m_strProdID.GetString());
        const TqHandle hSymbol2 = TqGetSymbol(pRecord->m_strProdID2.GetString());
        if (hSymbol2 == 0)
        {
            WriteRuleLog(CString(kLogPrefix) + "MakeTaskCenter new hSymbol2 handle error");
            if (hSymbol1 != 0)
                TqReleaseSymbol(hSymbol1);
            DiscardTask(pTask, false);
            return false;
        }
        pControl->SetSymbol(1, ToTaskHandle(hSymbol2));
        pControl->Subscribe(ToTaskHandle(hSymbol2), true);
    }
    else
    {
        hSymbol1 = TqGetSymbol(pRecord->m_strProdID.GetString());
    }

    if (hSymbol1 == 0)
    {
        pControl->ReleaseSymbols();
        WriteRuleLog(CString(kLogPrefix) + "MakeTaskCenter new symbol1 handle error");
        DiscardTask(pTask, false);
        return false;
    }
    pControl->SetSymbol(0, ToTaskHandle(hSymbol1));
    pControl->Subscribe(ToTaskHandle(hSymbol1), true);

    return true;
}

// The task's identity (new, or the stored one) and its initialisation from the parameter string. A time
// that cannot be converted: the half-made task goes and the error goes on to the host call's frame.
void CdaTradeRule_Orvel_PartTimeAndVol::IdentifyAndInitTask(
    CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* pTask, CString strParam, CHostOrderRecord* pRecord)
{
    IdaTradeRuleCheckPrice* pControl = pTask;
    const FwTime64 tNow = FwGetCurrentTime();
    try
    {
        if (strParam.IsEmpty())
        {
            CString strTaskID;
            FwCreateGuidText(strTaskID);
            pControl->SetIdentity(static_cast<ITradeRule*>(this)->GetRuleID(), strTaskID);
            strParam = static_cast<IdaTradeRuleDlg*>(this)->MakeParam(tNow, strTaskID);
        }
        else
        {
            pControl->SetIdentity(static_cast<ITradeRule*>(this)->GetRuleID(),
                                  paramstring::GetIdentity(strParam));
        }
        WriteRuleLog(CString(kLogPrefix) + "MakeTaskCenter " + strParam);
        pControl->InitTask(strParam, pRecord, tNow);
    }
    catch (...)
    {
        DiscardTask(pTask, true);
        throw;
    }
}
