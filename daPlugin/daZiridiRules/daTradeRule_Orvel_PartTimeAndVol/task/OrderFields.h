// The order settings that the host's order record, the task's TradeData and each slice share by name: one
// copier for the way in (record to TradeData) and the way out (TradeData to a slice).
#pragma once

// The codes and texts of an order; a slice has no price kind (m_eWPT), so the caller copies that itself.
template <class TFrom, class TTo> void CopyOrderFields(const TFrom& from, TTo& to)
{
    to.m_eType = from.m_eType;
    to.m_eTT = from.m_eTT;
    to.m_eBS = from.m_eBS;
    to.m_eBS1 = from.m_eBS1;
    to.m_eBS2 = from.m_eBS2;
    to.m_eOT = from.m_eOT;
    to.m_ePT = from.m_ePT;
    to.m_eOffset = from.m_eOffset;
    to.m_eCond = from.m_eCond;
    to.m_strAccSSID = from.m_strAccSSID;
    to.m_strTradeID = from.m_strTradeID;
    to.m_strAccUI = from.m_strAccUI;
    to.m_strTradeKEY = from.m_strTradeKEY;
    to.m_strProdID = from.m_strProdID;
    to.m_strProdName = from.m_strProdName;
    to.m_strProdID2 = from.m_strProdID2;
    to.m_strProdName2 = from.m_strProdName2;
}
