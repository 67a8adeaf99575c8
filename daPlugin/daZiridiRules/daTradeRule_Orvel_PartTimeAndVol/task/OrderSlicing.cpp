// PLACEHOLDER until slicing and timed sending are built: links, does nothing.
#include "task/TaskCheckPrice.h"

int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::TradeVolDivide(CString, double) { return 0; }
int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::FillOrder(CZiridiOrder*, double) { return 0; }
double CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::GetOrderPrice(double) { return 0.0; }
int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CheckSendOrder(int, int, int*, int*) { return 0; }
int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::CancelOrder(const CString&) { return 0; }
int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::RescheduleOrders(const CString&) { return 0; }
void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::SetStatusStartStop(int) {}
