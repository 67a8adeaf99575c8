// PLACEHOLDER until task creation is built: links, does nothing.
#include "rule/TradeRule.h"

int CdaTradeRule_Orvel_PartTimeAndVol::MakeTask(CHostOrderRecord*, ITradeTask**)
{
    return 0;
}
int CdaTradeRule_Orvel_PartTimeAndVol::MakeTaskByParam(const CString&, CHostOrderRecord*, ITradeTask**, int*)
{
    return 0;
}
int CdaTradeRule_Orvel_PartTimeAndVol::MakeTaskCenter(CString, CHostOrderRecord*, ITradeTask**, int*)
{
    return 0;
}
void CTradeRuleUtil::ShowErrorBox(HWND, CString) const {}
