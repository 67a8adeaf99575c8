// PLACEHOLDER until the parameter string codec is built: links, does nothing.
#include "rule/TradeRule.h"
#include "task/TaskCheckPrice.h"

CString CdaTradeRule_Orvel_PartTimeAndVol::MakeParam(std::int64_t, CString)
{
    return CString();
}
int CdaTradeRule_Orvel_PartTimeAndVol::SetParam(CString)
{
    return 0;
}
int CdaTradeRule_Orvel_PartTimeAndVol::SetPanelParam(const CString&)
{
    return 1;
}
int CdaTradeRule_Orvel_PartTimeAndVol::GetBaseParam(const CString&, CString*)
{
    return 0;
}
void CTradeRuleUtil::SplitParamFields(const CString&, CStringArray&) const {}
void CTradeRuleUtil::SplitProgressItems(const CString&, CStringArray&) const {}
CString CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::ComposeProgressParam()
{
    return CString();
}
