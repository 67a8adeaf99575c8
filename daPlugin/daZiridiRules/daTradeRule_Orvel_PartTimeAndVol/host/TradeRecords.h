// The records a task shares with the host byte for byte: the order settings (TradeData, the task's own
// copy), the host's order record, the task's status record (TaskState, copied to the host), one slice
// (CZiridiOrder, handed to the host's order sender) and the task list record (TaskDisplayInfo). Their
// layouts are frozen in RecordLayouts.h.
#pragma once

#include "fw/CArray.h"
#include "fw/CString.h"
#include "host/CallForms.h"

#include <cstdint>

// Values of TaskState::m_nStatus; the nonzero ones are single bits.
enum TaskStatus : std::int32_t
{
    TASK_STOPPED = 0,  // stopped by the host
    TASK_WATCHING = 1, // waiting for the first quote
    TASK_CONFIRMING = 2,
    TASK_SENDING = 4, // slices pending
    TASK_COMPLETED = 8,
    TASK_ERROR = 16,
};

// The order settings; each task owns one.
struct TradeData
{
    std::int32_t m_eType = 99;
    std::int32_t m_eTT = 999;
    std::int32_t m_eBS = 'N';
    std::int32_t m_eBS1 = 'N';
    std::int32_t m_eBS2 = 'N';
    std::int32_t m_eOT = 0;
    std::int32_t m_ePT = 0;
    std::int32_t m_eWPT = 0;
    std::int32_t m_eOffset = 5;
    std::int32_t m_eCond = ' ';
    CString m_strAccSSID;
    CString m_strTradeID;
    CString m_strAccUI;
    CString m_strTradeKEY;
    CString m_strProdID;
    CString m_strProdName;
    CString m_strProdID2;
    CString m_strProdName2;
    std::int32_t m_nVol = 0;
    std::int32_t m_nVolDivide = 0;
    std::int32_t m_nInterval = 0;
    alignas(8) double m_fPrice = 0.0;
    std::int32_t m_nSpread = 0;
};

// The host's record of a prepared order: the host's object, only read by the plug-in. Slot 2 is the one
// operation the plug-in calls; slots 0 and 1 are the host's own.
class CHostOrderRecord
{
public:
    virtual void PlaceHolderSlot0() {}
    virtual void PlaceHolderSlot1() {}
    // Called by the task during InitTask, on the host's thread; the text is the host's.
    virtual CString* GetRecordText(CString* pResult) = 0;

    CString GetRecordText()
    {
        return FwCallForString([&](CString* pResult) { GetRecordText(pResult); });
    }

    std::uint32_t m_nHostWord = 0; // the host's; never read by the plug-in
    std::int32_t m_eType = 99;
    std::int32_t m_eTT = 999;
    std::int32_t m_eBS = 'N';
    std::int32_t m_eBS1 = 'N';
    std::int32_t m_eBS2 = 'N';
    std::int32_t m_eOT = 0;
    std::int32_t m_ePT = 0;
    std::int32_t m_eWPT = 0;
    std::int32_t m_eOffset = 5;
    std::int32_t m_eCond = ' ';
    CString m_strAccSSID;
    CString m_strTradeID;
    CString m_strAccUI;
    CString m_strTradeKEY;
    CString m_strProdID;
    CString m_strProdName;
    CString m_strProdID2;
    CString m_strProdName2;
    std::int32_t m_nVol = 0;
    std::int32_t m_nVolDivide = 0;
    std::int32_t m_nInterval = 0;
    alignas(8) double m_fPrice = 0.0;
    std::int32_t m_nSpread = 0;

protected:
    CHostOrderRecord() = default;
    CHostOrderRecord(const CHostOrderRecord&) = default;
    CHostOrderRecord& operator=(const CHostOrderRecord&) = default;
    ~CHostOrderRecord() = default;
};

#include "fw/RecordPackBegin.h"
// A task's status record; the host receives copies of it through GetTaskState.
struct TaskState
{
    CString m_strRuleID;
    CString m_strTaskID;
    CString m_strParam;
    CString m_strRecordText;
    CString m_strExtra1;
    CString m_strExtra2;
    CString m_strRuleName;
    CString m_strOrderKind;
    CString m_strProductText;
    CString m_strOrderText;
    CString m_strSpreadText;
    CString m_strProgressText;
    std::int32_t m_nStatus = TASK_WATCHING;
    std::int32_t m_nPrevStatus = TASK_WATCHING;
    std::int32_t m_nSentCount = 0;
    std::int32_t m_nSentVol = 0;
    std::int64_t m_tCreateTime = 0;
    std::int32_t m_bTextsReady = 0;
    CString m_strReserved;
    CString m_strAccount;
};
#include "fw/RecordPackEnd.h"

// One slice of an order. The task makes slices on the heap, keeps them in its pending list and hands
// them to the host's order sender in batches; the task deletes them when SendOrders returns.
class CZiridiOrder
{
public:
    CZiridiOrder() = default;
    CZiridiOrder(const CZiridiOrder&) = delete;
    CZiridiOrder& operator=(const CZiridiOrder&) = delete;
    virtual ~CZiridiOrder() = default;

    std::uint32_t m_nHostWord; // never read or written by the plug-in
    std::int32_t m_eType = 99;
    std::int32_t m_eTT = 999;
    std::int32_t m_eBS = 'N';
    std::int32_t m_eBS1 = 'N';
    std::int32_t m_eBS2 = 'N';
    std::int32_t m_eOT = 0;
    std::int32_t m_ePT = 0;
    std::int32_t m_eOffset = 5;
    std::int32_t m_eCond = ' ';
    CString m_strAccSSID;
    CString m_strTradeID;
    CString m_strAccUI;
    CString m_strTradeKEY;
    CString m_strProdID;
    CString m_strProdName;
    CString m_strProdID2;
    CString m_strProdName2;
    std::int32_t m_nOrderVol = 0;            // lots
    alignas(8) std::int64_t m_tSendTime = 0; // seconds since 1970-01-01 00:00 UTC
    alignas(8) double m_fOrderPrice = 0.0;
    CString m_strBatchID;
};

// The pending list and the batch handed to SendOrders.
typedef CArray<CZiridiOrder*, CZiridiOrder*> CZiridiOrderArray;

// The host's task list record that GetDisplayInfo fills.
struct TaskDisplayInfo
{
    CString m_strRuleID;
    CString m_strTaskID;
    std::int32_t m_nStatus = 0;
    CString m_strStatusText;
    CString m_strAccUI;
    CString m_strTradeID;
    alignas(8) std::int64_t m_tCreateTime = 0;
    CString m_strExtra1;
    CString m_strRuleName;
    CString m_strExtra2;
    CString m_strOrderKind;
    CString m_strProductText;
    CString m_strOrderText;
    CString m_strSpreadText;
    CString m_strProgressText;
    std::int32_t m_nSentVol = 0;
    CString m_strProdID;
    CString m_strProdID2;
    CString m_strRecordText;
    CString m_strParam;
    std::int32_t m_eType = 0;
};
