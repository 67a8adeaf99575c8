// The host's order sender: its colour table for the plug-in's panel, and the receiver of the batches of
// due slices. The slices belong to the task and die when SendOrders returns, so each batch is copied
// during the call into host records and handed to a listener; the sender keeps no copy, only its counts.
#pragma once

#include "host/HostServices.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The host's copy of one slice; texts are code page 950 bytes as the plug-in gave them.
struct CSentSlice
{
    int eType = 0, eTT = 0, eBS = 0, eBS1 = 0, eBS2 = 0, eOT = 0, ePT = 0, eOffset = 0, eCond = 0;
    std::string strAccSSID, strTradeID, strAccUI, strTradeKEY, strProdID, strProdName, strProdID2,
        strProdName2;
    int nPlace = 0;    // the slice's place in the batch, from 0
    int nOrderVol = 0; // lots
    std::int64_t tSendTime = 0;
    double fOrderPrice = 0.0;
    std::string strBatchID;
};

struct CSentBatch
{
    int nNumber = 0;  // 1 for the first batch this sender received
    int nEntries = 0; // the batch's entries as the task handed them, empty ones included
    std::vector<CSentSlice> slices;
};

class COrderSender : public IOrderSender
{
public:
    typedef std::function<void(const CSentBatch& batch)> Listener;

    // Colour 4 is the background of the rule's panel; numbers outside the table give white.
    enum : int
    {
        kColorCount = 8,
        kPanelBackground = 4
    };

    COrderSender();

    COLORREF GetColor(int nColor) override;
    void SetColor(int nColor, COLORREF crColor); // ignored outside the table

    // Copies the batch (null entries skipped), counts it and tells the listener. 1 for a batch, 0 for a
    // null batch pointer.
    int SendOrders(CZiridiOrderArray* pBatch) override;

    void SetListener(Listener listener) { m_listener = std::move(listener); }
    int BatchCount() const { return m_nBatches; }
    int TotalLots() const;

private:
    COLORREF m_acrColors[kColorCount];
    int m_nBatches = 0;
    long long m_nLots = 0;
    Listener m_listener;
};
