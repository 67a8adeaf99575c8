// The fake host's texts are the host's, as a terminal's are: every text one of its services hands the
// plug-in, and every text field of the records it hands in, lives in the host's string manager, never in
// the plug-in's. A text of the plug-in's own in their place lets a fault of a text crossing the boundary
// (a buffer given back to the wrong manager, a host text written in place) pass every test unseen.
#include "support/FakeHost.h"
#include "support/HostStrings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
// A host as the tests make it, or as the fuzzers do (no calls, lines or copies of its own kept).
void SetAsFuzzersDo(CFakeHost& host)
{
    host.journal.bServiceCalls = false;
    host.journal.bLogLines = false;
    host.sender.bHostCopies = false;
}

struct HandedText
{
    const char* pszWhat;
    std::function<CString(CFakeHost&, CFakeOrderRecord&)> fnTake;
};

const HandedText kHandedTexts[] = {
    {"the unit words", [](CFakeHost& host, CFakeOrderRecord&)
     { return static_cast<ISymbolInfo&>(host.symbolInfo).GetUnitName(0, 1, CString("2330.TW"), 0); }},
    {"changed unit words",
     [](CFakeHost& host, CFakeOrderRecord&)
     {
         host.symbolInfo.strUnit = "lots of a thousand shares";
         return static_cast<ISymbolInfo&>(host.symbolInfo).GetUnitName(0, 1, CString("2330.TW"), 0);
     }},
    {"empty unit words",
     [](CFakeHost& host, CFakeOrderRecord&)
     {
         host.symbolInfo.strUnit.clear();
         return static_cast<ISymbolInfo&>(host.symbolInfo).GetUnitName(0, 1, CString("2330.TW"), 0);
     }},
    {"a price text", [](CFakeHost& host, CFakeOrderRecord&)
     { return static_cast<ITradeServices&>(host.services).FormatPrice(101.5); }},
    {"the record text", [](CFakeHost&, CFakeOrderRecord& record) { return record.GetRecordText(); }},
    {"a changed record text",
     [](CFakeHost&, CFakeOrderRecord& record)
     {
         record.strRecordText = "a record text longer than the one before it";
         return record.GetRecordText();
     }},
    {"an empty record text",
     [](CFakeHost&, CFakeOrderRecord& record)
     {
         record.strRecordText.clear();
         return record.GetRecordText();
     }},
};
} // namespace

TEST(FakeHostTexts, EveryTextAServiceHandsOutIsTheHosts)
{
    for (const bool bAsFuzzers : {false, true})
    {
        CFakeHost host;
        if (bAsFuzzers)
            SetAsFuzzersDo(host);
        CFakeOrderRecord record(&host.journal);
        for (const HandedText& handed : kHandedTexts)
        {
            // Twice: a kept text handed out again is still the host's.
            for (int nCall = 0; nCall < 2; ++nCall)
            {
                const CString str = handed.fnTake(host, record);
                EXPECT_TRUE(IsHostText(str)) << handed.pszWhat << ", call " << nCall + 1
                                             << (bAsFuzzers ? ", host as the fuzzers make it" : "");
            }
        }
    }
}

TEST(FakeHostTexts, TheRecordsTheHostHandsInHoldHostTexts)
{
    CFakeHost host;
    CHostKeptRecords records(&host.journal);
    FillTypicalOrder(records.record);
    const CHostOrderRecord& order = records.record;
    for (const CString* pText :
         {&order.m_strAccSSID, &order.m_strTradeID, &order.m_strAccUI, &order.m_strTradeKEY,
          &order.m_strProdID, &order.m_strProdName, &order.m_strProdID2, &order.m_strProdName2})
        EXPECT_TRUE(IsHostText(*pText)) << "order record text '" << pText->GetString() << "'";
    for (int i = 0; i < CHostKeptRecords::kDepths; ++i)
    {
        records.Reuse();
        EXPECT_TRUE(IsHostText(records.infos[i].m_strParam)) << "display record at depth " << i;
        EXPECT_TRUE(IsHostText(records.states[i].m_strParam)) << "status record at depth " << i;
    }
}

TEST(FakeHostTexts, TheSendersCopiesOfASliceAreTheHosts)
{
    CFakeHost host;
    CZiridiOrder slice; // the plug-in's slice, its texts the plug-in's
    slice.m_strAccSSID = "SSID-1";
    slice.m_strTradeID = "T-9800123";
    slice.m_strProdID = "2330.TW";
    slice.m_strProdName = "TSMC";
    slice.m_strBatchID = "0f8e3c52-6d1b-4a7e-9c1f-2b5d8a9e7c41";
    slice.m_nOrderVol = 3;
    CZiridiOrderArray batch;
    batch.Add(&slice);
    ASSERT_EQ(1, host.sender.SendOrders(&batch));
    ASSERT_EQ(1u, host.sender.lastBatch.size());
    const CHostSentOrder& copy = host.sender.lastBatch[0];
    for (const CString* pText :
         {&copy.m_strAccSSID, &copy.m_strTradeID, &copy.m_strAccUI, &copy.m_strTradeKEY, &copy.m_strProdID,
          &copy.m_strProdName, &copy.m_strProdID2, &copy.m_strProdName2, &copy.m_strBatchID})
        EXPECT_TRUE(IsHostText(*pText)) << "the copy of '" << pText->GetString() << "'";
    EXPECT_EQ(slice.m_strBatchID, copy.m_strBatchID);
}
