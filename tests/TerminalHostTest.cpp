// The terminal's host services: tick stepping by the spread tables of the market data, price formatting
// and comparison, lot sizes and unit words, the trigger symbol, the order sender's copies of a batch,
// and each service with its parts missing.
#include "HostOrderRecord.h"
#include "MarketStore.h"
#include "OrderSender.h"
#include "PriceTicks.h"
#include "RuleHost.h"
#include "SymbolInfo.h"
#include "TradeLogger.h"
#include "TradeServices.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The market store is one object shared by the whole process, so the default market is loaded
// before a test and again after it; otherwise a symbol or spread table added by one test would
// still be there in the next. The services and the logger belong to the fixture, which googletest
// makes anew for every test, so a product put on screen in one test does not reach another.
class TerminalHost : public ::testing::Test
{
protected:
    void SetUp() override { CMarketStore::Get().LoadDefault(); }
    void TearDown() override { CMarketStore::Get().LoadDefault(); }

    // ASSERT_TRUE returns from this helper only: when the text does not load, the test is marked
    // as failed with the loader's message, yet its remaining lines still run.
    void AddMarket(const char* pszText)
    {
        std::string strError;
        ASSERT_TRUE(CMarketStore::Get().LoadText(pszText, &strError)) << strError;
    }
    // Data that a market file may not hold but a terminal's libraries may give: put in as they are.
    static void AddSymbol(const char* pszCode, int nSymbType, int nDP, int nSpreadType, int nLot)
    {
        // The symbol is listed under the exchange "TW", so a test that adds "GAP" asks for
        // "GAP.TW" afterwards.
        CMarketStore::Get().AddSymbol({pszCode, "TW", nSymbType, nDP, nSpreadType, nLot, "u", pszCode});
    }

    CSymbolInfo m_symbolInfo;
    CTradeLogger m_logger;
    // Takes the addresses of the two members above, so it stays declared after them: members are
    // made in this order and destroyed in the reverse one.
    CTradeServices m_services{&m_symbolInfo, &m_logger};
};

// One step of one price. pszName becomes the end of the test's name, so it has to be unique in the
// list and made of letters and digits; fExpected repeats fPrice where the price cannot move.
struct TickCase
{
    const char* pszName;
    const char* pszProdID;
    bool bUp;
    double fPrice;
    double fExpected;
};

class TickStepping : public TerminalHost, public ::testing::WithParamInterface<TickCase>
{
};
} // namespace

// The stock table of the default market: 0.01 below 10, 0.05 to 50, 0.1 to 100, 0.5 to 500, 1 to 1000,
// 5 from 1000; the index future moves by whole points.
INSTANTIATE_TEST_SUITE_P(
    Cases, TickStepping,
    ::testing::Values(TickCase{"InsideTheLowestBand", "2330.TW", true, 9.5, 9.51},
                      TickCase{"UpToABandBoundary", "2330.TW", true, 9.99, 10.0},
                      TickCase{"UpFromABandBoundaryTakesItsBand", "2330.TW", true, 10.0, 10.05},
                      TickCase{"DownFromABandBoundaryTakesTheBandBelow", "2330.TW", false, 10.0, 9.99},
                      TickCase{"DownAt50", "2330.TW", false, 50.0, 49.95},
                      TickCase{"UpAt50", "2330.TW", true, 50.0, 50.1},
                      TickCase{"DownAt100", "2330.TW", false, 100.0, 99.9},
                      TickCase{"UpAt100", "2330.TW", true, 100.0, 100.5},
                      TickCase{"DownAt500", "2330.TW", false, 500.0, 499.5},
                      TickCase{"DownAt1000", "2330.TW", false, 1000.0, 999.0},
                      TickCase{"UpAt1000", "2330.TW", true, 1000.0, 1005.0},
                      TickCase{"DownInsideTheLastBand", "2330.TW", false, 1050.0, 1045.0},
                      TickCase{"OffTheGridUpMovesToTheNextGridPrice", "2330.TW", true, 10.03, 10.05},
                      TickCase{"OffTheGridDownMovesToTheGridPriceBelow", "2330.TW", false, 10.03, 10.0},
                      TickCase{"TheLowestPriceCannotGoDown", "2330.TW", false, 0.01, 0.01},
                      TickCase{"ZeroCannotGoDown", "2330.TW", false, 0.0, 0.0},
                      TickCase{"ANegativePriceCannotMove", "2330.TW", true, -5.0, -5.0},
                      TickCase{"TheTopOfTheIntegerRangeCannotGoUp", "2330.TW", true, 21474836.47,
                               21474836.47},
                      TickCase{"FixedTickUp", "TXF.TF", true, 17000.0, 17001.0},
                      TickCase{"FixedTickDown", "TXF.TF", false, 17000.0, 16999.0},
                      TickCase{"FixedTickAtOnePointCannotGoDown", "TXF.TF", false, 1.0, 1.0},
                      TickCase{"AnUnknownProductCannotMove", "9999.TW", true, 100.0, 100.0}),
    [](const ::testing::TestParamInfo<TickCase>& info) { return std::string(info.param.pszName); });

TEST_P(TickStepping, StepsOneTick)
{
    const TickCase& c = GetParam();
    // The direction becomes the 1 (up) or 0 (down) that the service takes. The second product
    // stays empty because it has no say in the step.
    const double fStepped = m_services.GetTickPrice(c.pszProdID, "", c.bUp ? 1 : 0, c.fPrice);
    EXPECT_NEAR(c.fExpected, fStepped, 1e-9);
    // The stepped price need not be the very double that the literal stands for, so it must also
    // count as the same price by the service's own comparison.
    EXPECT_EQ(1, m_services.IsSamePrice(c.fExpected, fStepped));
}

TEST_F(TerminalHost, StepsByTheFirstProductAndIgnoresTheSecond)
{
    // At 1000 the stock steps by 5 and the future by 1, so swapping the two products shows which
    // one decides.
    EXPECT_NEAR(1005.0, m_services.GetTickPrice("2330.TW", "TXF.TF", 1, 1000.0), 1e-9);
    EXPECT_NEAR(1001.0, m_services.GetTickPrice("TXF.TF", "2330.TW", 1, 1000.0), 1e-9);
}

TEST_F(TerminalHost, AProductWithoutATableStepsByItsLastDecimalPlace)
{
    // Spread type 0, a symbol type of 0 and a spread type with no table all step by one unit.
    AddMarket("symbol AAA TW 1 3 0 1 u A\nsymbol BBB TW 0 3 1 1 u B\n");
    // With one decimal place the unit is 0.1, so 12.3 goes to 12.4; the two symbols above have
    // three places and move by 0.001.
    AddSymbol("CCC", 1, 1, 77, 1);
    EXPECT_NEAR(1.235, m_services.GetTickPrice("AAA.TW", "", 1, 1.234), 1e-9);
    EXPECT_NEAR(1.233, m_services.GetTickPrice("BBB.TW", "", 0, 1.234), 1e-9);
    EXPECT_NEAR(12.4, m_services.GetTickPrice("CCC.TW", "", 1, 12.3), 1e-9);
}

TEST_F(TerminalHost, APriceOutsideEveryBandCannotMove)
{
    // Bands from 1.00 to 5.00 without a last band: prices beyond the bands and below them stay.
    SpreadInfo gap;
    // Clears the whole table first, so that the bands after the two set below hold zeros and not
    // whatever was on the stack.
    std::memset(&gap, 0, sizeof(gap));
    gap.m_nDecimals = 2;
    // Bounds and ticks are whole numbers of the last decimal place. With two decimals, 100 to 200
    // by 1 means 1.00 to 2.00 in steps of 0.01, and 200 to 500 by 5 means 2.00 to 5.00 in steps of
    // 0.05.
    gap.m_aBands[0] = {100, 200, 1, 0};
    gap.m_aBands[1] = {200, 500, 5, 0};
    CMarketStore::Get().AddSpread(9, gap);
    AddSymbol("GAP", 1, 2, 9, 1);
    EXPECT_NEAR(4.95, m_services.GetTickPrice("GAP.TW", "", 0, 5.0),
                1e-9); // the price just below is in a band
    // The upper bound is not part of a band, so 5.00 has no tick upwards. A price that cannot move
    // comes back unchanged, which is why the comparison is exact here.
    EXPECT_EQ(5.0, m_services.GetTickPrice("GAP.TW", "", 1, 5.0));
    EXPECT_EQ(0.5, m_services.GetTickPrice("GAP.TW", "", 1, 0.5));
    // Downwards the price just below decides: 0.99 is in no band, so 1.00 stays. Upwards 1.00
    // itself decides, and as a lower bound it belongs to the first band.
    EXPECT_EQ(1.0, m_services.GetTickPrice("GAP.TW", "", 0, 1.0));
    EXPECT_NEAR(1.01, m_services.GetTickPrice("GAP.TW", "", 1, 1.0), 1e-9);
}

// The tick at an average of quotes, which lies between grid prices: the band of the grid price below it,
// a price a rounding's hair below a bound on the bound.
TEST_F(TerminalHost, TheTickAtAPriceIsThatOfItsBand)
{
    struct CCase
    {
        const char* pszProdID;
        double fPrice;
        double fTick;
    };
    // 999.5 lies between the grid prices 999 and 1000 and takes the tick of 999, which is 1.
    // 999.9999999999 counts as 1000 and takes 5, while 9.999 is too far below 10 for that and
    // keeps 0.01. A price that is not a number, or is negative, has the tick 0.
    const CCase cases[] = {{"2330.TW", 1052.75, 5.0},      {"2330.TW", 1000.0, 5.0},
                           {"2330.TW", 999.5, 1.0},        {"2330.TW", 999.9999999999, 5.0},
                           {"2330.TW", 10.03, 0.05},       {"2330.TW", 9.999, 0.01},
                           {"2884.TW", 28.5625, 0.05},     {"TXF.TF", 20000.4, 1.0},
                           {"2330.TW", std::nan(""), 0.0}, {"2330.TW", -1.0, 0.0}};
    for (const CCase& c : cases)
    {
        CTickGrid grid;
        // Ends the test at once when a product has no grid, as the tick below would then be read
        // from a grid that was not filled in.
        ASSERT_TRUE(FindTickGrid(c.pszProdID, &grid));
        EXPECT_NEAR(c.fTick, TickAt(grid, c.fPrice), 1e-12) << c.pszProdID << " at " << c.fPrice;
    }
    SpreadInfo gap;
    std::memset(&gap, 0, sizeof(gap));
    gap.m_nDecimals = 2;
    gap.m_aBands[0] = {100, 200, 1, 0};
    gap.m_aBands[1] = {200, 500, 5, 0};
    CMarketStore::Get().AddSpread(9, gap);
    AddSymbol("GAP", 1, 2, 9, 1);
    CTickGrid grid;
    ASSERT_TRUE(FindTickGrid("GAP.TW", &grid));
    // 4.99 is 499 units, the last unit inside the band from 200 to 500, whose tick is 5 units.
    EXPECT_NEAR(0.05, TickAt(grid, 4.99), 1e-12);
    EXPECT_EQ(0.0, TickAt(grid, 5.0)); // beyond the last band
    EXPECT_EQ(0.0, TickAt(grid, 0.5)); // below the first
}

TEST_F(TerminalHost, ABandThatIsNoMultipleOfItsTickEndsAtItsBound)
{
    // The first band runs from 0 to 10 by 4, so its grid is 0, 4, 8 and then the bound 10, not 12.
    // Up from 8 therefore moves by 2 only, and down from 10 returns to 8, not to 6.
    AddMarket("spread 9 0 0 0:10:4 10:max:5\nsymbol ODD TW 1 0 9 1 u Odd\n");
    EXPECT_EQ(8.0, m_services.GetTickPrice("ODD.TW", "", 1, 4.0));
    EXPECT_EQ(10.0, m_services.GetTickPrice("ODD.TW", "", 1, 8.0));
    EXPECT_EQ(8.0, m_services.GetTickPrice("ODD.TW", "", 0, 10.0));
}

TEST_F(TerminalHost, ANonFinitePriceCannotMove)
{
    const double fInf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(fInf, m_services.GetTickPrice("2330.TW", "", 1, fInf));
    // Not a number is unequal even to itself, so the result is tested with isnan and not compared
    // with the input.
    EXPECT_TRUE(std::isnan(m_services.GetTickPrice("2330.TW", "", 0, std::nan(""))));
}

TEST_F(TerminalHost, StepTickPriceRefusesAGridWithDecimalsOutOfRange)
{
    CTickGrid grid;
    grid.nDecimals = 10;
    // Ten decimals are more than a grid may have, so the price comes back as it was given.
    EXPECT_EQ(1.5, StepTickPrice(grid, true, 1.5));
    AddMarket("symbol WIDE TW 1 12 0 1 u Wide\n");
    // A symbol with 12 decimals gives no grid, just as a null product name or a null target gives
    // none; in each case the answer is false.
    EXPECT_FALSE(FindTickGrid("WIDE.TW", &grid));
    EXPECT_FALSE(FindTickGrid(nullptr, &grid));
    EXPECT_FALSE(FindTickGrid("2330.TW", nullptr));
}

TEST_F(TerminalHost, ComparesPricesToTheSixthDecimalPlace)
{
    EXPECT_EQ(1, m_services.IsSamePrice(101.5, 101.5));
    // A difference of 1e-9 is far below the sixth place and is ignored, while 0.000001 and
    // 0.000002 below differ in that place and are two prices.
    EXPECT_EQ(1, m_services.IsSamePrice(101.5, 101.5 + 1e-9));
    EXPECT_EQ(0, m_services.IsSamePrice(101.5, 101.51));
    EXPECT_EQ(0, m_services.IsSamePrice(0.000001, 0.000002));
    // Unlike the == operator, the service takes two values that are not numbers as the same; one
    // such value and a real price still differ.
    EXPECT_EQ(1, m_services.IsSamePrice(std::nan(""), std::nan("")));
    EXPECT_EQ(0, m_services.IsSamePrice(std::nan(""), 1.0));
}

TEST_F(TerminalHost, FormatsPricesByTheDecimalsOfTheProductOnScreen)
{
    // The product set here stays in force for the calls that follow, until the next one replaces
    // it: the stock shows two decimals, the future none.
    m_services.SetPriceProduct("2330.TW");
    EXPECT_EQ("1050.00", Str(m_services.FormatPrice(1050.0)));
    EXPECT_EQ("9.50", Str(m_services.FormatPrice(9.5)));
    m_services.SetPriceProduct("TXF.TF");
    EXPECT_EQ("17000", Str(m_services.FormatPrice(17000.0)));
    EXPECT_EQ("--", Str(m_services.FormatPrice(std::numeric_limits<double>::infinity())));
}

TEST_F(TerminalHost, WithoutAProductOnScreenAPriceShowsTheDecimalsItNeeds)
{
    EXPECT_EQ("101.5", Str(m_services.FormatPrice(101.5)));
    EXPECT_EQ("99", Str(m_services.FormatPrice(99.0)));
    // At most four decimals are shown, rounded, and zeros at the end are left out: 1.23456 becomes
    // 1.2346, 101.5 keeps one place and 99 keeps none.
    EXPECT_EQ("1.2346", Str(m_services.FormatPrice(1.23456)));
    // A product that the market does not know leaves the format as it is without a product, so
    // 0.05 shows the two places it needs.
    m_services.SetPriceProduct("9999.TW");
    EXPECT_EQ("0.05", Str(m_services.FormatPrice(0.05)));
    EXPECT_EQ("--", Str(m_services.FormatPrice(std::nan(""))));
}

TEST_F(TerminalHost, GivesLotSizesAndUnitWordsPerProduct)
{
    EXPECT_EQ(1000, m_symbolInfo.GetTradeUnit(0, 0, "2330.TW"));
    // The unit words are code page 950 bytes, so the expected literal is converted before the
    // comparison.
    EXPECT_EQ(Cp950("張"), Str(m_symbolInfo.GetUnitName(0, 0, "2330.TW", 0)));
    EXPECT_EQ(1, m_symbolInfo.GetTradeUnit(2, 0, "TXF.TF"));
    EXPECT_EQ(Cp950("口"), Str(m_symbolInfo.GetUnitName(2, 0, "TXF.TF", 0)));
    // An unknown or empty product has the lot size 1, never 0, and an unknown one has an empty
    // unit word.
    EXPECT_EQ(1, m_symbolInfo.GetTradeUnit(0, 0, "9999.TW"));
    EXPECT_EQ("", Str(m_symbolInfo.GetUnitName(0, 0, "9999.TW", 0)));
    EXPECT_EQ(1, m_symbolInfo.GetTradeUnit(0, 0, ""));
}

TEST_F(TerminalHost, ALotSizeThatIsNotPositiveIsOne)
{
    AddSymbol("ZERO", 1, 2, 1, 0);
    AddSymbol("NEG", 1, 2, 1, -50);
    EXPECT_EQ(1, m_symbolInfo.GetTradeUnit(0, 0, "ZERO.TW"));
    EXPECT_EQ(1, m_symbolInfo.GetTradeUnit(0, 0, "NEG.TW"));
}

TEST_F(TerminalHost, TheTriggerSymbolIsTheKnownSecondProduct)
{
    // The blanks around the second product must be gone from the answer. The text "unchanged"
    // shows below whether a refused call wrote to its target.
    CString strProd("2330.TW"), strProd2(" 2317.TW "), strTrigger("unchanged");
    EXPECT_TRUE(m_services.GetTriggerSymbol(&strProd, &strProd2, &strTrigger));
    EXPECT_EQ("2317.TW", Str(strTrigger));

    strTrigger = "unchanged";
    CString strUnknown("9999.TW"), strEmpty;
    EXPECT_FALSE(m_services.GetTriggerSymbol(&strProd, &strUnknown, &strTrigger));
    EXPECT_FALSE(m_services.GetTriggerSymbol(&strProd, &strEmpty, &strTrigger));
    EXPECT_EQ("unchanged", Str(strTrigger));
    // Each of the three pointers is null in turn, and each time the answer is false.
    EXPECT_FALSE(m_services.GetTriggerSymbol(nullptr, &strProd2, &strTrigger));
    EXPECT_FALSE(m_services.GetTriggerSymbol(&strProd, nullptr, &strTrigger));
    EXPECT_FALSE(m_services.GetTriggerSymbol(&strProd, &strProd2, nullptr));
}

TEST_F(TerminalHost, EveryServiceWorksWithItsPartsMissing)
{
    CTradeServices bare(nullptr, nullptr);
    EXPECT_EQ(nullptr, bare.GetSymbolInfo());
    EXPECT_EQ(nullptr, bare.GetLogger());
    // The tick tables come from the market store, so a price steps the same without a symbol info
    // and a logger.
    EXPECT_NEAR(1005.0, bare.GetTickPrice("2330.TW", "", 1, 1000.0), 1e-9);
    EXPECT_EQ(&m_symbolInfo, m_services.GetSymbolInfo());
    EXPECT_EQ(&m_logger, m_services.GetLogger());

    CRuleHost emptyHost(nullptr, nullptr);
    EXPECT_EQ(nullptr, emptyHost.GetServices());
    EXPECT_EQ(nullptr, emptyHost.GetOrderSender());
    COrderSender sender;
    CRuleHost host(&m_services, &sender);
    EXPECT_EQ(&m_services, host.GetServices());
    EXPECT_EQ(&sender, host.GetOrderSender());

    CTradeLogger silent; // no sink: lines are counted, a null text is no line
    CString strLine("a line");
    silent.WriteLog(1, &strLine);
    silent.WriteLog(1, nullptr);
    EXPECT_EQ(1, silent.GetLineCount());
    // A null batch is refused with 0 and is not counted as a batch, unlike an empty one, which is
    // accepted and counted.
    EXPECT_EQ(0, sender.SendOrders(nullptr));
    EXPECT_EQ(0, sender.BatchCount());
}

TEST_F(TerminalHost, TheLoggerHandsEachLineToItsSink)
{
    std::vector<std::pair<int, std::string>> lines;
    // The sink refers to the local list, so the logger may write no line once this test's body has
    // ended.
    m_logger.SetSink([&](int nLevel, const std::string& strLine) { lines.emplace_back(nLevel, strLine); });
    CString strFirst("first"), strSecond(Cp950("訊息").c_str());
    m_logger.WriteLog(1, &strFirst);
    m_logger.WriteLog(2, &strSecond);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(std::make_pair(1, std::string("first")), lines[0]);
    EXPECT_EQ(std::make_pair(2, Cp950("訊息")), lines[1]);
}

TEST_F(TerminalHost, TheOrderSenderHandsCopiesOfEachBatchOn)
{
    COrderSender sender;
    std::vector<CSentBatch> batches; // the sender keeps none itself
    // The listener copies the batch it is shown, and the checks at the end of the test read these
    // copies only.
    sender.SetListener([&](const CSentBatch& batch) { batches.push_back(batch); });
    {
        CZiridiOrderArray batch;
        CZiridiOrder* pFirst = new CZiridiOrder;
        pFirst->m_eBS = 'B';
        pFirst->m_strProdID = "2330.TW";
        pFirst->m_nOrderVol = 3;
        pFirst->m_tSendTime = 1700000000;
        pFirst->m_fOrderPrice = 1050.0;
        // The length is given because the text holds a zero byte; its 7 bytes must all arrive, not
        // just the two before the zero.
        pFirst->m_strBatchID = CString("id\0zero", 7);
        CZiridiOrder* pSecond = new CZiridiOrder;
        pSecond->m_nOrderVol = 1;
        batch.Add(pFirst);
        batch.Add(nullptr); // skipped
        batch.Add(pSecond);
        EXPECT_EQ(1, sender.SendOrders(&batch));
        // The task deletes its slices when SendOrders returns; the copies must not depend on them.
        std::memset(static_cast<void*>(&pFirst->m_nOrderVol), 0xFF, sizeof(pFirst->m_nOrderVol));
        // The volume has just been overwritten with 0xFF bytes, so a copy that still looked at the
        // slice would show -1 in place of 3.
        delete pFirst;
        delete pSecond;
    }
    CZiridiOrderArray empty;
    // An empty batch is accepted too: it returns 1, reaches the listener and takes the number 2.
    EXPECT_EQ(1, sender.SendOrders(&empty));

    ASSERT_EQ(2u, batches.size());
    const CSentBatch& first = batches[0];
    EXPECT_EQ(1, first.nNumber);
    // The null entry counts among the 3 entries but gives no slice. nPlace keeps the position in
    // the array, so the two slices have the places 0 and 2.
    EXPECT_EQ(3, first.nEntries);
    ASSERT_EQ(2u, first.slices.size());
    EXPECT_EQ(0, first.slices[0].nPlace);
    EXPECT_EQ(2, first.slices[1].nPlace);
    EXPECT_EQ('B', first.slices[0].eBS);
    EXPECT_EQ("2330.TW", first.slices[0].strProdID);
    EXPECT_EQ(3, first.slices[0].nOrderVol);
    EXPECT_EQ(1700000000, first.slices[0].tSendTime);
    EXPECT_EQ(1050.0, first.slices[0].fOrderPrice);
    EXPECT_EQ(std::string("id\0zero", 7), first.slices[0].strBatchID);
    EXPECT_EQ(1, first.slices[1].nOrderVol);
    EXPECT_EQ(2, batches[1].nNumber);
    EXPECT_TRUE(batches[1].slices.empty());
    // 3 and 1 lots from the first batch, none from the empty one.
    EXPECT_EQ(4, sender.TotalLots());
    EXPECT_EQ(2, sender.BatchCount());
}

TEST_F(TerminalHost, TheColourTableGivesThePanelBackground)
{
    COrderSender sender;
    EXPECT_EQ(RGB(236, 233, 216), sender.GetColor(COrderSender::kPanelBackground));
    sender.SetColor(4, RGB(1, 2, 3));
    sender.SetColor(99, RGB(9, 9, 9)); // outside the table: ignored
    EXPECT_EQ(RGB(1, 2, 3), sender.GetColor(4));
    // Reading outside the table gives white, whether the index is too high or negative, so the
    // colour set for 99 above has left no trace.
    EXPECT_EQ(RGB(255, 255, 255), sender.GetColor(99));
    EXPECT_EQ(RGB(255, 255, 255), sender.GetColor(-1));
}

TEST_F(TerminalHost, TheOrderRecordGivesItsRecordText)
{
    CTerminalOrderRecord record;
    record.m_strRecordText = "SIM-0001";
    // The text is asked for through the base type, the way a caller that knows only
    // CHostOrderRecord gets it.
    CHostOrderRecord* pRecord = &record;
    EXPECT_EQ("SIM-0001", Str(pRecord->GetRecordText()));
    CTerminalOrderRecord copy(record);
    EXPECT_EQ("SIM-0001", Str(copy.GetRecordText()));
    // The test sets no order type, so the 99 comes from the record class itself.
    EXPECT_EQ(99, copy.m_eType);
}
