/*
 * Counts a line before handing the sink its bytes, copied by stated length.
 */
#include "TradeLogger.h"

void CTradeLogger::WriteLog(int nLevel, const CString* pText)
{
    if (pText == nullptr)
        return;
    ++m_nLines;
    if (m_sink)
        m_sink(nLevel, std::string(pText->GetString(), static_cast<size_t>(pText->GetLength())));
}
