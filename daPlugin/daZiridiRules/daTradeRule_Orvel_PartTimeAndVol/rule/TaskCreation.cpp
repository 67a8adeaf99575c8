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

// A task being made: until it is handed out, a creation that cannot go on (or raises) undoes it, its
// stored handles unsubscribed and released, then the task deleted through its virtual destructor.
class CTaskInTheMaking
{
public:
    explicit CTaskInTheMaking(CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* pTask) : m_pTask(pTask) {}
    ~CTaskInTheMaking()
    {
        if (m_pTask == nullptr)
            return;
        static_cast<IdaTradeRuleCheckPrice*>(m_pTask)->ReleaseSymbols();
        delete m_pTask;
    }
    CTaskInTheMaking(const CTaskInTheMaking&) = delete;
    CTaskInTheMaking& operator=(const CTaskInTheMaking&) = delete;
    // The host owns it from now on.
    CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* HandOut()
    {
        CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* pTask = m_pTask;
        m_pTask = nullptr;
        return pTask;
    }

private:
    CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* m_pTask;
};

// A handle opened in the quote proxy that the task does not hold yet: released when this goes, unless the
// task took it.
class COpenedSymbol
{
public:
    explicit COpenedSymbol(TqHandle hSymbol) : m_hSymbol(hSymbol) {}
    ~COpenedSymbol()
    {
        if (m_hSymbol != 0)
            TqReleaseSymbol(m_hSymbol);
    }
    COpenedSymbol(const COpenedSymbol&) = delete;
    COpenedSymbol& operator=(const COpenedSymbol&) = delete;
    bool IsOpen() const { return m_hSymbol != 0; }
    // Stored in the task's slot (which may raise for want of memory, the handle still ours) and subscribed.
    void StoreIn(IdaTradeRuleCheckPrice* pControl, int nSlot)
    {
        const TqSymbolHandle hTask = ToTaskHandle(m_hSymbol);
        pControl->SetSymbol(nSlot, hTask);
        m_hSymbol = 0;
        pControl->Subscribe(hTask, true);
    }

private:
    TqHandle m_hSymbol;
};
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
    WriteRuleLog(kLogPrefix, "MakeTaskCenter");
    // Without a place for the task there is nobody to own it: nothing is made.
    if (ppTask == nullptr || pRecord == nullptr || !CheckOrderRecord(pRecord, strParam))
        return 0;

    CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* pTask = new CdaTradeRule_Orvel_PartTimeAndVolCheckPrice;
    CTaskInTheMaking making(pTask);
    IdaTradeRuleCheckPrice* pControl = pTask;
    pControl->SetServices(m_pServices);
    pControl->SetOrderSender(m_pOrderSender);
    if (!OpenTaskSymbols(pTask, pRecord))
        return 0;
    IdentifyAndInitTask(pTask, strParam, pRecord);

    ITradeTask* pTradeTask = pTask;
    const int bSending = (pTradeTask->GetStatus() & TASK_SENDING) != 0 ? 1 : 0;
    *ppTask = making.HandOut();
    if (pbSending != nullptr)
        *pbSending = bSending;
    return 1;
}

bool CdaTradeRule_Orvel_PartTimeAndVol::CheckOrderRecord(CHostOrderRecord* pRecord, const CString& strParam)
{
    if (pRecord->m_nVolDivide == 0)
    {
        const CString strMessage = LoadPluginString(IDS_ERR_ZERO_SPLIT);
        ShowErrorBox(m_hOwner, strMessage);
        WriteRuleLog(kLogPrefix, "MakeTaskCenter error ", strMessage);
        return false;
    }
    // A stored string must name its task; without the marker the identity would be a piece of the version
    // and time fields, and two stored tasks could come back under one identity.
    if (!strParam.IsEmpty() && !paramstring::HasIdentity(strParam))
    {
        WriteRuleLog(kLogPrefix, "MakeTaskCenter stored parameter without task identity");
        return false;
    }
    return true;
}

// The order's symbols opened in the quote proxy, stored in the task and subscribed: the trigger symbol of a
// kind-6 order, both products of a kind-3 order, the product otherwise.
bool CdaTradeRule_Orvel_PartTimeAndVol::OpenTaskSymbols(CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* pTask,
                                                        CHostOrderRecord* pRecord)
{
    // A handle is released by this step until the task holds it; the task's own go with the task.
    IdaTradeRuleCheckPrice* pControl = pTask;
    TqHandle hSymbol1 = 0;
    if (pRecord->m_eType == 6)
    {
        // The host finds the symbol that triggers a two-product order; without its services there is no
        // symbol and no logger either.
        if (m_pServices == nullptr)
            return false;
        CString strProdID = pRecord->m_strProdID;
        CString strProdID2 = pRecord->m_strProdID2;
        CString strTrigger;
        if (!m_pServices->GetTriggerSymbol(&strProdID, &strProdID2, &strTrigger))
        {
            const CString strMessage = LoadPluginString(IDS_ERR_TRIGGER_SYMBOL);
            ShowErrorBox(m_hOwner, strMessage);
            WriteRuleLog(kLogPrefix, "CheckParam", strMessage);
            return false;
        }
        hSymbol1 = TqGetSymbol(strTrigger.GetString());
    }
    else
    {
        hSymbol1 = TqGetSymbol(pRecord->m_strProdID.GetString());
    }
    COpenedSymbol symbol1(hSymbol1);
    if (pRecord->m_eType == 3)
    {
        COpenedSymbol symbol2(TqGetSymbol(pRecord->m_strProdID2.GetString()));
        if (!symbol2.IsOpen())
        {
            WriteRuleLog(kLogPrefix, "MakeTaskCenter new hSymbol2 handle error");
            return false;
        }
        symbol2.StoreIn(pControl, 1);
    }

    if (!symbol1.IsOpen())
    {
        pControl->ReleaseSymbols();
        WriteRuleLog(kLogPrefix, "MakeTaskCenter new symbol1 handle error");
        return false;
    }
    symbol1.StoreIn(pControl, 0);
    return true;
}

// The task's identity (new, or the stored one) and its initialisation from the parameter string. A time
// that cannot be converted (or no memory): the error goes on to the host call's frame, and MakeTaskCenter
// undoes the half-made task.
void CdaTradeRule_Orvel_PartTimeAndVol::IdentifyAndInitTask(
    CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* pTask, CString strParam, CHostOrderRecord* pRecord)
{
    IdaTradeRuleCheckPrice* pControl = pTask;
    const FwTime64 tNow = FwGetCurrentTime();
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
    WriteRuleLog(kLogPrefix, "MakeTaskCenter ", strParam);
    pControl->InitTask(strParam, pRecord, tNow);
}
