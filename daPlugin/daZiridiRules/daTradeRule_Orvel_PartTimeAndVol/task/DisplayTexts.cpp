// PLACEHOLDER until the display texts are built: links, does nothing.
#include "task/TaskCheckPrice.h"

int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::GetDisplayInfo(TaskDisplayInfo*)
{
    return 0;
}
CString CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::GetProductDisplayName(CString)
{
    return CString();
}
CString CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::FormatOrderText(CString, int, int, int, int, int, int,
                                                                     int, int)
{
    return CString();
}
void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::BuildDisplayTexts() {}
