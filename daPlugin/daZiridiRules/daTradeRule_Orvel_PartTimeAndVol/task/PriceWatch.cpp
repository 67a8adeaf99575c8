// PLACEHOLDER until the price watch is built: links, does nothing.
#include "task/TaskCheckPrice.h"

int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CheckTask(const QuoteRecord*, int*, int*, CString*)
{
    return 0;
}
