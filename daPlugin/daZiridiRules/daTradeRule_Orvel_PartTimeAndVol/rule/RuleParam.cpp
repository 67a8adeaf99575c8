// The rule's side of the parameter string: the base fields of a new task, the panel's parameter and the
// host's base string of a stored task. The format itself is param/ParamString's.
#include "host/HostCall.h"
#include "param/ParamString.h"
#include "rule/TradeRule.h"

CString CdaTradeRule_Orvel_PartTimeAndVol::MakeParam(std::int64_t tCreateTime, CString strTaskID)
{
    return paramstring::ComposeBase(tCreateTime, strTaskID);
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
    paramstring::SplitParamFields(strParam, arrFields);
    return 1;
}

int CdaTradeRule_Orvel_PartTimeAndVol::GetBaseParam(const CString& strParam, CString* pResult)
{
    return hostcall::Run(this, "GetBaseParam", 0,
                         [&] { return paramstring::GetBase(strParam, pResult) ? 1 : 0; });
}
