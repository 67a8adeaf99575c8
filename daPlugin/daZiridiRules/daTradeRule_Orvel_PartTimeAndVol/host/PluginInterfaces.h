// The plug-in's own interfaces, in their fixed slot orders: ITradeRule (held by the host) and
// IdaTradeRuleDlg (the rule's panel and parameter side) of the rule object; ITradeTask (held by the host)
// and IdaTradeRuleCheckPrice (the task's control side) of a task. All calls come on the host's window
// thread, one at a time per object. None of the interfaces declares a destructor: the rule and a task end
// with their Release. The text results are declared in the host's call form (CallForms.h), with the plain
// C++ form beside them.
#pragma once

#include "host/HostServices.h"
#include "host/QuoteRecord.h"

class CWnd;
class ITradeTask;

typedef void* TqSymbolHandle; // a quote proxy symbol handle, pointer-sized where a task keeps it

class ITradeRule
{
public:
    virtual CString* GetRuleID(CString* pResult) = 0;                         // 0
    virtual HWND GetHwnd() = 0;                                               // 1: null without a window
    virtual CWnd* GetWnd() = 0;                                               // 2
    virtual int MakeTask(CHostOrderRecord* pRecord, ITradeTask** ppTask) = 0; // 3: the host owns the task
    virtual int MakeTaskByParam(const CString& strParam, CHostOrderRecord* pRecord, ITradeTask** ppTask,
                                int* pbSending) = 0;                         // 4: a stored task
    virtual int SetPanelParam(const CString& strParam) = 0;                  // 5: always 1
    virtual int GetBaseParam(const CString& strParam, CString* pResult) = 0; // 6: without the progress field
    virtual void Release() = 0;                                              // 7: last call; the pointer dies
    virtual CString* GetRuleName(CString* pResult) = 0;                      // 8
    virtual void Reserved1(int nValue1, int nValue2, int nValue3) = 0;       // 9: ignored
    virtual void Reserved2(int nValue) = 0;                                  // 10: ignored
    virtual void SetDpi(int nDpi) = 0; // 11: any time, any number of times

    CString GetRuleID()
    {
        return FwCallForString([&](CString* pResult) { GetRuleID(pResult); });
    }
    CString GetRuleName()
    {
        return FwCallForString([&](CString* pResult) { GetRuleName(pResult); });
    }
};

class IdaTradeRuleDlg
{
public:
    virtual CString GetVersion() = 0;                                           // 0
    virtual int GetFlag() = 0;                                                  // 1
    virtual void Initialize(HWND hOwner, IRuleHost* pHost) = 0;                 // 2: by GetTradeRule
    virtual CString MakeParam(std::int64_t tCreateTime, CString strTaskID) = 0; // 3: by task creation
    virtual int SetParam(CString strParam) = 0;                                 // 4: by SetPanelParam
    virtual int CreateControls() = 0;                                           // 5: by OnCreate
    virtual int LayoutControls() = 0;                                           // 6: by OnCreate, SetDpi
    virtual int DestroyControls() = 0;                                          // 7
    virtual int ApplyFont() = 0;                                                // 8: by OnCreate, SetDpi
};

class IdaTradeRuleCheckPrice
{
public:
    virtual void SetServices(ITradeServices* pServices) = 0;            // 0
    virtual void SetOrderSender(IOrderSender* pSender) = 0;             // 1
    virtual bool SetSymbol(int nSlot, TqSymbolHandle hSymbol) = 0;      // 2: slots 0 to 3
    virtual bool Subscribe(TqSymbolHandle hSymbol, bool bOn) = 0;       // 3
    virtual void ReleaseSymbols() = 0;                                  // 4
    virtual void SetIdentity(CString strRuleID, CString strTaskID) = 0; // 5
    virtual void InitTask(CString strParam, CHostOrderRecord* pRecord, std::int64_t tNow) = 0; // 6
    virtual int LoadParam(CString strParam, CStringArray* pFields) = 0;                        // 7
    virtual int CopySettingData(CHostOrderRecord* pRecord) = 0;                                // 8
    virtual CString GetProductDisplayName(CString strProdID) = 0;                              // 9
    virtual CString FormatOrderText(CString strProdID, int eType, int eTT, int eBS, int eCond, int eOT,
                                    int ePT, int nVolume, int eOffset) = 0; // 10
    virtual void ClearOrders() = 0;                                         // 11
    virtual int FillOrder(CZiridiOrder* pOrder, double fRefPrice) = 0;      // 12
    virtual double GetOrderPrice(double fRefPrice) = 0;                     // 13
    virtual int TradeVolDivide(CString strBatchID, double fRefPrice) = 0;   // 14
    virtual int RestoreProgress(CStringArray* pItems) = 0;                  // 15
};

class ITradeTask
{
public:
    virtual int GetStatus() = 0; // 0
    // 1: on every quote the host chooses to pass; the flags are only ever set to 1.
    virtual int CheckTask(const QuoteRecord* pQuote, int* pbHandled, int* pbStarted, CString* pBatchID) = 0;
    virtual void SetStatusStartStop(int nStart) = 0;        // 2: nonzero starts, 0 stops
    virtual int GetDisplayInfo(TaskDisplayInfo* pInfo) = 0; // 3
    virtual void Release() = 0;                             // 4: last call; the pointer dies
    virtual CString* GetTaskID(CString* pResult) = 0;       // 5
    // 6: whenever the host likes, with the local date (yyyymmdd) and time of day (hhmmss).
    virtual int CheckSendOrder(int nDate, int nTime, int* pbSent, int* pbFinished) = 0;
    virtual void GetTaskState(TaskState* pState) = 0;            // 7: copies the status record
    virtual int CancelOrder(const CString& strBatchID) = 0;      // 8: empty id: all slices
    virtual int RescheduleOrders(const CString& strBatchID) = 0; // 9: empty id: all slices

    CString GetTaskID()
    {
        return FwCallForString([&](CString* pResult) { GetTaskID(pResult); });
    }
};
