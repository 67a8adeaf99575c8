#include "TradeLogger.h"

void CTradeLogger::WriteLog(int nLevel, const char* pszText)
{
    if (pszText == nullptr)
        return;
    ++m_nLines;
    if (m_sink)
        m_sink(nLevel, pszText);
}
