// PLACEHOLDER until task initialisation is built: links, does nothing.
#include "task/TaskCheckPrice.h"

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::InitTask(CString, CHostOrderRecord*, std::int64_t) {}
int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::LoadParam(CString, CStringArray*)
{
    return 1;
}
int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::RestoreProgress(CStringArray*)
{
    return 0;
}
