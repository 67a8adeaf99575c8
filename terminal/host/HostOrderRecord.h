// The host's record of a prepared order, as the host fills it from its order screen and hands it to
// MakeTask or MakeTaskByParam. Its record text is the host's reference of the order, which the task
// keeps and shows back in the task list.
#pragma once

#include "host/TradeRecords.h"

class CTerminalOrderRecord : public CHostOrderRecord
{
public:
    CTerminalOrderRecord() = default;
    CTerminalOrderRecord(const CTerminalOrderRecord&) = default;
    CTerminalOrderRecord& operator=(const CTerminalOrderRecord&) = default;
    virtual ~CTerminalOrderRecord() = default;

    CString* GetRecordText(CString* pResult) override { return FwReturnString(pResult, m_strRecordText); }
    using CHostOrderRecord::GetRecordText;

    CString m_strRecordText;
};
