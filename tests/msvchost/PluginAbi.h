// The plug-in's boundary as the terminal declares it: the interfaces in their slot orders and the
// records byte for byte, written as plain classes so that the compiler for the terminal's ABI decides
// every machine call (member calls, text results through a hidden pointer, texts by value built in
// the argument area). Nothing here comes from the plug-in's own headers.
#pragma once

#include "HostString.h"

class ITradeTask;
class CHostOrderRecord;
struct HostTaskState;
struct HostDisplayInfo;

// The rule object's interface, called by the host on its window thread; Release is the last call.
class ITradeRule
{
public:
    virtual CString GetRuleID() = 0;                                          // 0
    virtual HWND GetHwnd() = 0;                                               // 1
    virtual void* GetWnd() = 0;                                               // 2: the framework's window
    virtual int MakeTask(CHostOrderRecord* pRecord, ITradeTask** ppTask) = 0; // 3
    virtual int MakeTaskByParam(const CString& strParam, CHostOrderRecord* pRecord, ITradeTask** ppTask,
                                int* pSending) = 0;                          // 4
    virtual int SetPanelParam(const CString& strParam) = 0;                  // 5
    virtual int GetBaseParam(const CString& strParam, CString* pResult) = 0; // 6
    virtual void Release() = 0;                                              // 7
    virtual CString GetRuleName() = 0;                                       // 8
    virtual void Reserved1(int n1, int n2, int n3) = 0;                      // 9
    virtual void Reserved2(int n) = 0;                                       // 10
    virtual void SetDpi(int nDpi) = 0;                                       // 11
};

// A task's interface; the host owns the task once it is handed out and ends it with Release.
class ITradeTask
{
public:
    virtual int GetStatus() = 0;                                                                    // 0
    virtual int CheckTask(const void* pQuote, int* pHandled, int* pStarted, CString* pBatchID) = 0; // 1
    virtual void SetStatusStartStop(int nStart) = 0;                                                // 2
    virtual int GetDisplayInfo(HostDisplayInfo* pInfo) = 0;                                         // 3
    virtual void Release() = 0;                                                                     // 4
    virtual CString GetTaskID() = 0;                                                                // 5
    virtual int CheckSendOrder(int nDate, int nTime, int* pSent, int* pFinished) = 0;               // 6
    virtual void GetTaskState(HostTaskState* pState) = 0;                                           // 7
    virtual int CancelOrder(const CString& strBatchID) = 0;                                         // 8
    virtual int RescheduleOrders(const CString& strBatchID) = 0;                                    // 9
};

using GetTradeRuleFn = ITradeRule*(__cdecl*)(HWND hOwner, void* pHost, int nIgnored, HWND hParent);

// The order fields of the host order record, which start at byte 8 behind its table pointer and a
// word of the host's.
struct HostOrderFields
{
    int m_eType, m_eTT, m_eBS, m_eBS1, m_eBS2, m_eOT, m_ePT, m_eWPT, m_eOffset, m_eCond;
    CString m_strAccSSID, m_strTradeID, m_strAccUI, m_strTradeKEY, m_strProdID, m_strProdName, m_strProdID2,
        m_strProdName2;
    int m_nVol;
    int m_nVolDivide;
    int m_nInterval;
    int m_nAlign;
    double m_fPrice;
    int m_nSpread;
};
static_assert(__builtin_offsetof(HostOrderFields, m_strAccSSID) == 48 - 8);
static_assert(__builtin_offsetof(HostOrderFields, m_nVol) == 80 - 8);
static_assert(__builtin_offsetof(HostOrderFields, m_nInterval) == 88 - 8);
static_assert(__builtin_offsetof(HostOrderFields, m_fPrice) == 96 - 8);
static_assert(__builtin_offsetof(HostOrderFields, m_nSpread) == 104 - 8);

// The host's copy of a task's status record (GetTaskState).
struct HostTaskState
{
    CString m_strRuleID, m_strTaskID, m_strParam, m_strRecordText, m_strExtra1, m_strExtra2, m_strRuleName,
        m_strOrderKind, m_strProductText, m_strOrderText, m_strSpreadText, m_strProgressText;
    int m_nStatus;
    int m_nPrevStatus;
    int m_nSentCount;
    int m_nSentVol;
    int64 m_tCreateTime;
    int m_bTextsReady;
    CString m_strReserved;
    CString m_strAccount;
};
static_assert(__builtin_offsetof(HostTaskState, m_strProgressText) == 44);
static_assert(__builtin_offsetof(HostTaskState, m_nStatus) == 48);
static_assert(__builtin_offsetof(HostTaskState, m_nSentVol) == 60);
static_assert(__builtin_offsetof(HostTaskState, m_tCreateTime) == 64);
static_assert(__builtin_offsetof(HostTaskState, m_bTextsReady) == 72);
static_assert(__builtin_offsetof(HostTaskState, m_strReserved) == 76);
static_assert(__builtin_offsetof(HostTaskState, m_strAccount) == 80);

// The host's task list row (GetDisplayInfo).
struct HostDisplayInfo
{
    CString m_strRuleID, m_strTaskID;
    int m_nStatus;
    CString m_strStatusText, m_strAccUI, m_strTradeID;
    int64 m_tCreateTime;
    CString m_strExtra1, m_strRuleName, m_strExtra2, m_strOrderKind, m_strProductText, m_strOrderText,
        m_strSpreadText, m_strProgressText;
    int m_nSentVol;
    CString m_strProdID, m_strProdID2, m_strRecordText, m_strParam;
    int m_eType;
};
static_assert(__builtin_offsetof(HostDisplayInfo, m_nStatus) == 8);
static_assert(__builtin_offsetof(HostDisplayInfo, m_strStatusText) == 12);
static_assert(__builtin_offsetof(HostDisplayInfo, m_tCreateTime) == 24);
static_assert(__builtin_offsetof(HostDisplayInfo, m_strExtra1) == 32);
static_assert(__builtin_offsetof(HostDisplayInfo, m_strProgressText) == 60);
static_assert(__builtin_offsetof(HostDisplayInfo, m_nSentVol) == 64);
static_assert(__builtin_offsetof(HostDisplayInfo, m_strParam) == 80);
static_assert(__builtin_offsetof(HostDisplayInfo, m_eType) == 84);

// Byte offsets of a slice (CZiridiOrder) as the host reads it in SendOrders.
namespace SliceAt
{
constexpr int kType = 8, kBS = 16, kStrAccUI = 52, kStrProdID = 60, kOrderVol = 76, kSendTime = 80,
              kOrderPrice = 88, kStrBatchID = 96;
}

// The framework array as the plug-in hands a batch to SendOrders: a table pointer, then the data.
struct HostArrayView
{
    const void* pVtbl;
    void** m_pData;
    int m_nSize;
    int m_nMaxSize;
    int m_nGrowBy;
};
static_assert(sizeof(HostArrayView) == 20);
