// The task: one object per order that the host handed to the rule. The rule and the task itself drive it
// through IdaTradeRuleCheckPrice, the host through ITradeTask; the task calls its own operations through
// those interfaces too. The host owns the task once MakeTask or MakeTaskByParam handed it out and ends it
// with Release.
//
// Where the bodies are: records, symbols, identity, state and lifetime in task/TaskCheckPrice.cpp; the
// parameter string's side (InitTask, LoadParam, RestoreProgress, ComposeProgressParam) in
// task/TaskInit.cpp; the price watch (CheckTask) in task/PriceWatch.cpp; slicing, pricing, sending,
// cancelling, re-timing and start/stop in task/OrderSlicing.cpp, on the send schedule of
// task/SendSchedule.h; the task list's texts in task/DisplayTexts.cpp.
#pragma once

#include "fw/CArray.h"
#include "host/HostCall.h"
#include "host/PluginInterfaces.h"
#include "param/ParamString.h"
#include "task/LocalMoments.h"
#include "task/SendSchedule.h"

class CdaTradeRule_Orvel_PartTimeAndVolCheckPrice : public IdaTradeRuleCheckPrice, public ITradeTask
{
public:
    CdaTradeRule_Orvel_PartTimeAndVolCheckPrice();
    virtual ~CdaTradeRule_Orvel_PartTimeAndVolCheckPrice();
    CdaTradeRule_Orvel_PartTimeAndVolCheckPrice(const CdaTradeRule_Orvel_PartTimeAndVolCheckPrice&) = delete;
    CdaTradeRule_Orvel_PartTimeAndVolCheckPrice&
    operator=(const CdaTradeRule_Orvel_PartTimeAndVolCheckPrice&) = delete;

    // ---- IdaTradeRuleCheckPrice ----
    void SetServices(ITradeServices* pServices) override;
    void SetOrderSender(IOrderSender* pSender) override;
    bool SetSymbol(int nSlot, TqSymbolHandle hSymbol) override;
    bool Subscribe(TqSymbolHandle hSymbol, bool bOn) override;
    void ReleaseSymbols() override;
    void SetIdentity(CString strRuleID, CString strTaskID) override;
    void InitTask(CString strParam, CHostOrderRecord* pRecord, std::int64_t tNow) override;
    int LoadParam(CString strParam, CStringArray* pFields) override;
    int CopySettingData(CHostOrderRecord* pRecord) override;
    CString GetProductDisplayName(CString strProdID) override;
    CString FormatOrderText(CString strProdID, int eType, int eTT, int eBS, int eCond, int eOT, int ePT,
                            int nVolume, int eOffset) override;
    void ClearOrders() override;
    int FillOrder(CZiridiOrder* pOrder, double fRefPrice) override;
    double GetOrderPrice(double fRefPrice) override;
    int TradeVolDivide(CString strBatchID, double fRefPrice) override;
    int RestoreProgress(CStringArray* pItems) override;

    // ---- ITradeTask ----
    int GetStatus() override;
    int CheckTask(const QuoteRecord* pQuote, int* pbHandled, int* pbStarted, CString* pBatchID) override;
    void SetStatusStartStop(int nStart) override;
    int GetDisplayInfo(TaskDisplayInfo* pInfo) override;
    void Release() override;
    using ITradeTask::GetTaskID;
    CString* GetTaskID(CString* pResult) override;
    int CheckSendOrder(int nDate, int nTime, int* pbSent, int* pbFinished) override;
    void GetTaskState(TaskState* pState) override;
    int CancelOrder(const CString& strBatchID) override;
    int RescheduleOrders(const CString& strBatchID) override;

    // ---- for tests: the task's records as they stand ----
    const TradeData* PeekTradeData() const { return m_pTradeData; }
    const TaskState* PeekTaskState() const { return m_pTaskState; }
    const CZiridiOrderArray& PeekOrders() const { return m_schedule.GetOrders(); }
    // How many slices are pending, without handing their records out (which makes the next CheckSendOrder
    // read the new slices' send times back from them).
    INT_PTR PeekOrderCount() const { return m_schedule.GetSize(); }
    const CStringArray& PeekParamFields() const { return m_arrParamFields; }
    TqSymbolHandle PeekSymbol(int nSlot) const;
    INT_PTR PeekSymbolCount() const;
    // Drops a record (the task goes on without it), to show what each operation does without it.
    void DropRecordsForTest(bool bTradeData, bool bTaskState);
    // Gives a pending slice another send time the way the task's own operations do, so that CheckSendOrder
    // judges the slice by it.
    void SetSendTimeForTest(INT_PTR nIndex, FwTime64 tSend);

    // The parameter string with a fresh progress list; GetDisplayInfo hands it to the host.
    CString ComposeProgressParam();
    // The same written straight into strResult (the host's text in GetDisplayInfo), in its own kind of
    // buffer.
    void ComposeProgressParam(CString& strResult);

private:
    // The frame of host-called operations (host/HostCall.h): a Release during one of them waits for the
    // outermost to return.
    static constexpr const char* kHostCallLogPrefix = " CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::";
    template <class... TPieces> void WriteHostCallLog(const TPieces&... pieces) { WriteTaskLog(pieces...); }
    // Symbols, slices and the object itself, once no operation of the task is running.
    void Destroy();
    hostcall::CCount m_hostCalls;
    template <class TOwner> friend class hostcall::CScope;
    template <class TOwner> friend void hostcall::LogFailure(TOwner*, const char*, const char*) noexcept;
    // Writes "<task id><pieces>" (texts and C strings) to the host logger, asked anew for each line; dropped
    // without one. The line is made in one buffer of its length: a log line costs one allocation.
    template <class... TPieces> void WriteTaskLog(const TPieces&... pieces)
    {
        if (ITradeLogger* pLogger = GetTaskLogger())
        {
            CString strLine = CString::Join(
                {CString::CPiece(static_cast<ITradeTask*>(this)->GetTaskID()), CString::CPiece(pieces)...});
            pLogger->WriteLog(1, &strLine);
        }
    }
    // The host's logger for the next line, or null.
    ITradeLogger* GetTaskLogger();
    // The same for a line without a changing part, written often: it is made once (again only when the
    // task's id is another) and kept in strKept, so writing it again costs no allocation.
    void WriteKeptTaskLog(CString& strKept, const char* pszText);
    // Units per lot from the host's ISymbolInfo for this order; 1 without one.
    int GetLotSize();
    // The fixed display texts of the first GetDisplayInfo call.
    void BuildDisplayTexts();
    // The status an operation that the host may have stopped meanwhile comes to: nStatus, unless the task
    // is stopped now and was not when the operation began (bStoppedBefore); then it stays stopped and
    // nStatus is what its start brings back (a stop the host gave from inside one of its services stands).
    void SetOutcomeStatus(int nStatus, bool bStoppedBefore = false);
    // Sets status 16 (as SetOutcomeStatus) and logs why the order cannot be sent.
    void SetErrorOrder(const char* pszWhy);
    void WriteErrorOrderLog(const char* pszWhy);
    // RestoreProgress on items where they lie (the sent count, the stamp, then volume and price of each
    // pending slice), read one after another by items.Next (task/TaskInit.cpp).
    template <class TItems> int RestoreProgressFrom(TItems& items);

    ITradeServices* m_pServices;
    IOrderSender* m_pOrderSender;
    // The symbol slots 0 to 3: whether each holds a handle (a null one too), and the handle.
    static constexpr int kSymbolSlots = 4;
    bool m_abSymbolSet[kSymbolSlots] = {};
    TqSymbolHandle m_ahSymbols[kSymbolSlots] = {};
    void ClearSymbolSlots();
    CStringArray m_arrParamFields;
    // The order's settings and the task's state, held in the task object (no allocation of their own);
    // the pointers are null only once a test has dropped a record.
    TradeData m_tradeData;
    TaskState m_taskState;
    TradeData* m_pTradeData;
    TaskState* m_pTaskState;
    CSendSchedule m_schedule; // the pending slices
    // The base of the last parameter string composed, and its stamp (the time and its text), for the next
    // one. The stamps' local times come from a reader of their own, which assumes, as the kept moments of
    // the schedule do, that the time zone stays what it was when it took them.
    paramstring::ProgressHeader m_progressHeader;
    CLocalMoments m_stampMoments;
    FwTime64 m_tStamp = 0;
    bool m_bStamp = false;
    CString m_strStamp;
    // The line every CheckSendOrder writes first, kept (WriteKeptTaskLog).
    CString m_strSendCheckLine;
    // The status word of the task list for one status, loaded when the status changes.
    CString m_strStatusWord;
    int m_nStatusWordOf = -1;
    bool m_bSlicing;   // a CheckTask is running
    int m_nStartStops; // the starts and stops the host gave
};
