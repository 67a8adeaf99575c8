// The price watch: the symbol key, the decimal places and the price text of a quote, and CheckTask,
// which has the order sliced on the first quote a watching task receives.
#include "task/PriceWatch.h"

#include "MarketStore.h"
#include "res/PluginModule.h"
#include "support/FakeHost.h"
#include "support/QuoteBuilder.h"
#include "support/TestSupport.h"
#include "task/TaskCheckPrice.h"

#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// Expected log lines are compared whole, so this text must match the identity that UseTask sets
// plus the class name; the tests append only the method name and what follows it.
const std::string kPrefix = "TASK-1 CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::";

// The lower bound belongs to the band and the upper one does not: in the stock table 999 falls in
// the band with tick 1, and 1000 already in the band with tick 5.
typedef std::tuple<std::int32_t, std::int32_t, std::int16_t> Band; // lower, upper, tick

// Zeroes the whole record before filling it, so places without a band stay all zero. Bands past
// the sixteenth are dropped silently, and an empty list leaves a table that has only its fixed
// tick to go by.
SpreadInfo MakeTable(std::int16_t nDecimals, std::int16_t nFixedTick, const std::vector<Band>& bands)
{
    SpreadInfo info;
    std::memset(&info, 0, sizeof(info));
    info.m_nDecimals = nDecimals;
    info.m_nFixedTick = nFixedTick;
    for (size_t k = 0; k < bands.size() && k < 16; ++k)
    {
        info.m_aBands[k].m_nLower = std::get<0>(bands[k]);
        info.m_aBands[k].m_nUpper = std::get<1>(bands[k]);
        info.m_aBands[k].m_nTick = std::get<2>(bands[k]);
    }
    return info;
}

// Spread types of the tables the tests use.
enum
{
    kWorked = 7,       // the exchange's stock table, 2 decimal places
    kNoClosing = 8,    // 16 bands of 100, none closing
    kFine = 9,         // 6 decimal places, fixed tick 1
    kFixed50 = 10,     // fixed tick 50
    kWideUp = 11,      // 32767 decimal places, bands around 0
    kWideDown = 12,    // 4 decimal places, bands around 0
    kNearTen = 13,     // bands whose scaled bounds pass the 32-bit range
    kPriceScaled = 14, // 9 decimal places, for prices scaled by 10^9
    kOddTicks = 15,    // negative and zero ticks
    kCoarse = 16,      // -32768 decimal places
    kFinest = 17,      // 32767 decimal places, fixed tick 1
    // Must stay out of SetUp: the NoSuchTable case depends on the lookup failing, and then expects
    // the symbol's own decimal places.
    kMissing = 99,     // no table
};

// Fills the shared market store with known exchanges, spread tables and one symbol before each
// test. The store outlives a single test, so whatever is added here or in a test body is wiped by
// the next SetUp.
class MarketFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CMarketStore& store = CMarketStore::Get();
        store.Clear();
        store.AddExchange(1, "TW");
        store.AddExchange(-2, "NEG");
        // A known exchange number with an empty code must give an empty symbol key, just like an
        // unknown number, and not a key ending in a bare dot.
        store.AddExchange(3, "");
        // The trailing zeros of a tick are taken off the table's 2 decimal places: ticks 1 and 5
        // leave 2, ticks 10 and 50 leave 1, ticks 100 and 500 leave 0. So raw 12350 meets tick 50
        // and reads 123.5.
        store.AddSpread(kWorked, MakeTable(2, 0,
                                           {{0, 1000, 1},
                                            {1000, 5000, 5},
                                            {5000, 10000, 10},
                                            {10000, 50000, 50},
                                            {50000, 100000, 100},
                                            {100000, INT_MAX, 500}}));
        std::vector<Band> sixteen;
        // The bands join without a gap from 0 to 1600 and use up all 16 places, none reaching
        // INT_MAX. Raw 1550 meets tick 10 and shows 1 decimal place; 5000 fits no band and keeps
        // the table's 2.
        for (int k = 0; k < 16; ++k)
            sixteen.emplace_back(k * 100, k * 100 + 100, 10);
        store.AddSpread(kNoClosing, MakeTable(2, 0, sixteen));
        store.AddSpread(kFine, MakeTable(6, 1, {}));
        // The fixed tick must win over the band: 12340 gets 1 decimal place from tick 50, where
        // the band's tick 1 would give 2.
        store.AddSpread(kFixed50, MakeTable(2, 50, {{0, INT_MAX, 1}}));
        // With a symbol of INT_MAX decimal places the bounds grow by a power of ten no integer
        // holds, but 0 stays 0. Any positive 32-bit price then lies between 0 and the scaled 1,
        // meets tick 10 and gives 32766; any negative one lies in the first band and gives 32767.
        store.AddSpread(kWideUp, MakeTable(32767, 0, {{INT_MIN, 0, 1}, {0, 1, 10}, {1, 1000, 100}}));
        // The opposite case: with INT_MIN decimal places the bounds shrink to almost 0 without
        // reaching it. Price 0 still lies between 0 and the scaled 1 and gives 3 decimal places,
        // while 1 and -5 lie outside every band and give 4.
        store.AddSpread(kWideDown, MakeTable(4, 0, {{INT_MIN, 0, 1}, {0, 1, 10}, {1, 1000, 100}}));
        // With a symbol of 11 decimal places the bounds are multiplied by 10^9, so 3 becomes
        // 3000000000, which 32-bit arithmetic would wrap to a negative number. Raw 2000000000 must
        // still meet tick 50 and give 1 decimal place, and -1000000001, one below the lowest
        // bound, must fit no band and give 2.
        store.AddSpread(kNearTen, MakeTable(2, 0, {{-1, 0, 100}, {0, 2, 5}, {2, 3, 50}, {3, 4, 1000}}));
        // Here the symbol has fewer decimal places than the table, 0 against 9, so price 2
        // compares as 2000000000, meets tick 50 and gives 8 decimal places. Price 3 compares as
        // 3000000000, past the last bound, and keeps 9.
        store.AddSpread(kPriceScaled,
                        MakeTable(9, 0, {{1999999999, 2000000000, 5}, {2000000000, 2100000000, 50}}));
        // The sign of a tick does not matter: -50 gives 1 decimal place and -100 gives 0. Tick 0
        // must not be divided down endlessly and keeps 2, as does -32768, whose positive
        // counterpart does not fit in 16 bits and which does not end in a zero.
        store.AddSpread(
            kOddTicks,
            MakeTable(2, 0, {{0, 1000, -50}, {1000, 2000, 0}, {2000, 3000, -32768}, {3000, INT_MAX, -100}}));
        // A negative count of decimal places is reported as 0, so 12345 with 2 symbol places reads
        // 123.
        store.AddSpread(kCoarse, MakeTable(-32768, 0, {{0, INT_MAX, 1}}));
        store.AddSpread(kFinest, MakeTable(32767, 1, {}));
        AddSymbol("2330", "TW", 1, 2, kWorked);
        // Comes last, so that tests comparing the recorded calls see only the lookups they caused
        // themselves.
        store.ClearCalls();
    }

    // Puts the default market data back, since tests outside this fixture use the same store.
    void TearDown() override { CMarketStore::Get().LoadDefault(); }

    static void AddSymbol(const char* pszCode, const char* pszExchange, int nSymbType, int nDP,
                          int nSpreadType)
    {
        MdSymbol symbol;
        symbol.strCode = pszCode;
        symbol.strExchange = pszExchange;
        symbol.nSymbType = nSymbType;
        symbol.nDP = nDP;
        symbol.nSpreadType = nSpreadType;
        symbol.nLot = 1000;
        CMarketStore::Get().AddSymbol(symbol);
    }
};

// ---- MakeSymbolKey ----

struct KeyCase
{
    // Becomes part of the test's name, so it must be unique within the table and hold only
    // letters, digits and underscores.
    const char* pszName;
    std::int16_t nExchange;
    const char* pszCode;
    const char* pszKey;
};

class SymbolKeyCases : public MarketFixture, public ::testing::WithParamInterface<KeyCase>
{
};

// The key is the code without blanks at either end, a dot and the exchange's code. If either part
// is missing the whole key is empty, so no lookup is tried with half a key.
TEST_P(SymbolKeyCases, TrimmedCodeDotExchangeCode)
{
    const KeyCase& c = GetParam();
    QuoteRecord quote = MakeQuote(c.nExchange, c.pszCode, 12345);
    EXPECT_EQ(std::string(c.pszKey), Str(MakeSymbolKey(&quote, CMarketLog())));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SymbolKeyCases,
    ::testing::Values(KeyCase{"Plain", 1, "2330", "2330.TW"},
                      KeyCase{"BlanksAround", 1, "  2330 \t", "2330.TW"},
                      KeyCase{"BlanksInsideStay", 1, " \v23 30\n ", "23 30.TW"},
                      KeyCase{"NegativeExchangeNumber", -2, "2330", "2330.NEG"},
                      KeyCase{"UnknownExchange", 5, "2330", ""}, KeyCase{"EmptyExchangeCode", 3, "2330", ""},
                      KeyCase{"EmptyCode", 1, "", ""}, KeyCase{"BlankCode", 1, "   ", ""}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.pszName); });

TEST_F(MarketFixture, SymbolCodeNeverRunsIntoThePrice)
{
    // A code of 45 characters leaves no terminating zero before the price. A reader that looked
    // for one would add the As of the price bytes to the key.
    const std::string strCode(45, 'B');
    QuoteRecord quote = MakeQuote(1, strCode.c_str(), 0x41414141); // the price bytes read "AAAA"
    EXPECT_EQ(strCode + ".TW", Str(MakeSymbolKey(&quote, CMarketLog())));
    EXPECT_EQ("", Str(MakeSymbolKey(nullptr, CMarketLog())));
}

// ---- GetPriceDecimals and FormatQuotePrice ----

struct DecimalsCase
{
    // The reported decimal places and the text are checked separately because they can differ: the
    // text shows at most four places, so a report of 6 for raw 1234567 goes with the text 1.2346,
    // rounded.
    const char* pszName;
    int nSymbType, nDP, nSpreadType;
    std::int32_t nRaw;
    std::int32_t nDecimals;
    const char* pszText;
};

class DecimalsCases : public MarketFixture, public ::testing::WithParamInterface<DecimalsCase>
{
};

// Runs both functions on the same quote, since the text is built with the decimal places that the
// other one reports.
TEST_P(DecimalsCases, TickOfThePriceGivesTheDecimalPlaces)
{
    const DecimalsCase& c = GetParam();
    AddSymbol("S1", "TW", c.nSymbType, c.nDP, c.nSpreadType);
    QuoteRecord quote = MakeQuote(1, "S1", c.nRaw);
    // A value no case expects, so a call that leaves the result unwritten fails the test.
    std::int32_t nDecimals = -99;
    GetPriceDecimals(&quote, c.nRaw, &nDecimals, CMarketLog());
    EXPECT_EQ(c.nDecimals, nDecimals);
    EXPECT_EQ(std::string(c.pszText), Str(FormatQuotePrice(&quote, c.nRaw, CMarketLog())));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecimalsCases,
    ::testing::Values(
        // The exchange's table with a symbol of 2 decimal places.
        DecimalsCase{"Worked950", 1, 2, kWorked, 950, 2, "9.50"},
        DecimalsCase{"Worked12350", 1, 2, kWorked, 12350, 1, "123.5"},
        DecimalsCase{"Worked60000", 1, 2, kWorked, 60000, 0, "600"},
        DecimalsCase{"Worked250000LastBand", 1, 2, kWorked, 250000, 0, "2500"},
        DecimalsCase{"LowerBoundIncluded", 1, 2, kWorked, 1000, 2, "10.00"},
        DecimalsCase{"UpperBoundExcluded", 1, 2, kWorked, 999, 2, "9.99"},
        DecimalsCase{"Tick50Band", 1, 2, kWorked, 49990, 1, "499.9"},
        DecimalsCase{"Tick100Band", 1, 2, kWorked, 50000, 0, "500"},
        DecimalsCase{"BelowEveryBandTakesTheLast", 1, 2, kWorked, -500, 0, "-5"},
        // The same table with a symbol of 4 decimal places: bounds times 100.
        DecimalsCase{"Worked4Dp1235000", 1, 4, kWorked, 1235000, 1, "123.5"},
        DecimalsCase{"Worked4Dp95000", 1, 4, kWorked, 95000, 2, "9.50"},
        DecimalsCase{"Worked4DpLastBand", 1, 4, kWorked, 25000000, 0, "2500"},
        // No table, no symbol type, tables without a closing band, fixed ticks.
        DecimalsCase{"NoSpreadTypeShowsDp", 1, 3, 0, 12345, 3, "12.345"},
        DecimalsCase{"NoSpreadTypeAtMostFour", 1, 6, 0, 1234567, 6, "1.2346"},
        DecimalsCase{"NoSuchTable", 1, 2, kMissing, 12345, 2, "123.45"},
        DecimalsCase{"SymbolTypeZeroShowsNone", 0, 2, kWorked, 12345, 0, "123"},
        DecimalsCase{"SixteenBandsNoStop", 1, 2, kNoClosing, 5000, 2, "50.00"},
        DecimalsCase{"SixteenBandsOneFits", 1, 2, kNoClosing, 1550, 1, "15.5"},
        DecimalsCase{"FineTableCutToFour", 1, 6, kFine, 1234567, 6, "1.2346"},
        DecimalsCase{"FixedTickWins", 1, 2, kFixed50, 12340, 1, "123.4"},
        // Decimal places of the symbol outside the division range.
        DecimalsCase{"Dp9Divides", 1, 9, 0, 123456789, 9, "0.1235"},
        DecimalsCase{"Dp10NoDivision", 1, 10, 0, 12345, 10, "12345.0000"},
        DecimalsCase{"DpNegativeNoDivision", 1, -1, 0, 12345, 0, "12345"},
        DecimalsCase{"DpMinNoDivision", 1, INT_MIN, 0, INT_MIN, 0, "-2147483648"},
        // Scales far beyond 64 bits, decided exactly.
        DecimalsCase{"HugeUpInsideFirstBand", 1, INT_MAX, kWideUp, 12345, 32766, "12345.0000"},
        DecimalsCase{"HugeUpZero", 1, INT_MAX, kWideUp, 0, 32766, "0.0000"},
        DecimalsCase{"HugeUpNegative", 1, INT_MAX, kWideUp, -1, 32767, "-1.0000"},
        DecimalsCase{"HugeUpMinPrice", 1, INT_MAX, kWideUp, INT_MIN, 32767, "-2147483648.0000"},
        DecimalsCase{"HugeDownNegative", 1, INT_MIN, kWideDown, -5, 4, "-5.0000"},
        DecimalsCase{"HugeDownZero", 1, INT_MIN, kWideDown, 0, 3, "0.000"},
        DecimalsCase{"HugeDownOne", 1, INT_MIN, kWideDown, 1, 4, "1.0000"},
        // Scaled bounds just past the 32-bit range, and the step from 10^9 to 10^10.
        DecimalsCase{"Up9BelowTwoBillion", 1, 11, kNearTen, 1999999999, 2, "1999999999.00"},
        DecimalsCase{"Up9TwoBillion", 1, 11, kNearTen, 2000000000, 1, "2000000000.0"},
        DecimalsCase{"Up9MaxPrice", 1, 11, kNearTen, INT_MAX, 1, "2147483647.0"},
        DecimalsCase{"Up9MinusOneBillion", 1, 11, kNearTen, -1000000000, 0, "-1000000000"},
        DecimalsCase{"Up9BelowEveryBand", 1, 11, kNearTen, -1000000001, 2, "-1000000001.00"},
        DecimalsCase{"Up10MaxPrice", 1, 12, kNearTen, INT_MAX, 2, "2147483647.00"},
        DecimalsCase{"Up10MinPrice", 1, 12, kNearTen, INT_MIN, 0, "-2147483648"},
        DecimalsCase{"Up19MinusOne", 1, 21, kNearTen, -1, 0, "-1"},
        DecimalsCase{"Up40MinusOne", 1, 42, kNearTen, -1, 0, "-1"},
        DecimalsCase{"Up40MaxPrice", 1, 42, kNearTen, INT_MAX, 2, "2147483647.00"},
        DecimalsCase{"Down9TwoBillion", 1, 0, kPriceScaled, 2, 8, "2.0000"},
        DecimalsCase{"Down9ThreeBillion", 1, 0, kPriceScaled, 3, 9, "3.0000"},
        // Odd ticks and table decimal places at the ends of 16 bits.
        DecimalsCase{"NegativeTick50", 1, 2, kOddTicks, 500, 1, "5.0"},
        DecimalsCase{"TickZero", 1, 2, kOddTicks, 1500, 2, "15.00"},
        DecimalsCase{"TickMin", 1, 2, kOddTicks, 2500, 2, "25.00"},
        DecimalsCase{"NegativeTick100", 1, 2, kOddTicks, 3500, 0, "35"},
        DecimalsCase{"TableDpMin", 1, 2, kCoarse, 12345, 0, "123"},
        DecimalsCase{"TableDpMax", 1, 2, kFinest, 12345, 32767, "123.4500"}),
    [](const ::testing::TestParamInfo<DecimalsCase>& info) { return std::string(info.param.pszName); });

// Dashes stand for a price that cannot be scaled, while the decimal places are still written, as
// 0, so a caller never reads a stale number.
TEST_F(MarketFixture, UnknownSymbolGivesDashesAndNoDecimals)
{
    QuoteRecord quote = MakeQuote(1, "9999", 12345);
    EXPECT_EQ("--", Str(FormatQuotePrice(&quote, 12345, CMarketLog())));
    std::int32_t nDecimals = -99;
    GetPriceDecimals(&quote, 12345, &nDecimals, CMarketLog());
    EXPECT_EQ(0, nDecimals);
    EXPECT_EQ("--", Str(FormatQuotePrice(nullptr, 12345, CMarketLog())));
    GetPriceDecimals(&quote, 12345, nullptr, CMarketLog()); // nothing to write, nothing breaks
}

TEST_F(MarketFixture, PriceTextAsksDirectoryThenTable)
{
    // 65536 + 7 cut to 16 bits is 7, which is why the last call below asks for table 7.
    AddSymbol("2330", "TW", 1, 2, 65536 + kWorked); // taken as a 16-bit spread type
    QuoteRecord quote = MakeQuote(1, "2330", 12350);
    EXPECT_EQ("123.5", Str(FormatQuotePrice(&quote, 12350, CMarketLog())));
    // The exchange and symbol are looked up twice, once to scale the price and once more to find
    // its decimal places; the table is read only after the second lookup.
    EXPECT_EQ(
        (std::vector<std::string>{"FindExchangeCode(1)=TW", "FindSymbol(2330.TW)=0", "FindExchangeCode(1)=TW",
                                  "FindSymbol(2330.TW)=0", "Spread::GetInfo(7)=table"}),
        CMarketStore::Get().Calls());
}

// ---- CheckTask ----

class CheckTaskFixture : public MarketFixture
{
protected:
    // The date and time match the 20240305 and 93000 that a test passes to CheckSendOrder, so
    // clock and arguments agree.
    CheckTaskFixture() : m_clock(LocalSeconds(2024, 3, 5, 9, 30, 0)) {}

    void SetUp() override
    {
        MarketFixture::SetUp();
        FillTypicalOrder(m_record);
        // Must be set before UseTask, which hands the record to the task. A test that changes
        // m_record afterwards calls UseTask again to make the change count.
        m_record.m_eWPT = 1; // slices priced from the reference price
        m_record.m_nSpread = 0;
        UseTask(new CdaTradeRule_Orvel_PartTimeAndVolCheckPrice);
    }

    // The task goes first, while the host objects it was given are still alive, and the market
    // data after it.
    void TearDown() override
    {
        Task()->Release();
        MarketFixture::TearDown();
    }

    // Takes over the caller's reference to a new task and releases the previous one. Log and
    // journal are cleared at the end, so the tests see only what happens after the set-up.
    void UseTask(CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* pTask)
    {
        if (m_pTask != nullptr)
            Task()->Release();
        m_pTask = pTask;
        m_pTask->SetServices(&m_host.services);
        m_pTask->SetOrderSender(&m_host.sender);
        m_pTask->SetIdentity("RULE", "TASK-1");
        m_pTask->CopySettingData(&m_record);
        m_host.logger.lines.clear();
        m_host.journal.calls.clear();
    }

    ITradeTask* Task() { return m_pTask; }
    // Needs a task that still has its state record; a test that dropped it must not call this or
    // EditState.
    const TaskState& State() const { return *m_pTask->PeekTaskState(); }
    // Casts away const so that a test can put the task into a status directly, without playing
    // through the steps that lead there.
    TaskState& EditState() { return const_cast<TaskState&>(*m_pTask->PeekTaskState()); }

    static bool IsGuidText(const CString& s)
    {
        // Lower-case hexadecimal only, and the whole text must match: 32 digits and 4 hyphens make
        // the 36 characters checked elsewhere.
        static const std::regex guid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
        return std::regex_match(Str(s), guid);
    }

    CFakeHost m_host;
    CFakeOrderRecord m_record;
    CTestClock m_clock;
    CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* m_pTask = nullptr;
};

// The price line writes the quote's raw price with at least four digits, sign first.
TEST_F(CheckTaskFixture, PriceLineWritesTheRawPriceWithFourDigitsAtLeast)
{
    // The sign is not counted among the four digits: -5 becomes -0005, where the printf format
    // %04d would give -005.
    const std::pair<std::int32_t, const char*> cases[] = {{10150, "10150"},   {7, "0007"},
                                                          {0, "0000"},        {-5, "-0005"},
                                                          {123456, "123456"}, {INT32_MIN, "-2147483648"}};
    for (const auto& [nPrice, pszText] : cases)
    {
        // Each price needs a new task, because the first quote ends the watching and later ones
        // log nothing.
        UseTask(new CdaTradeRule_Orvel_PartTimeAndVolCheckPrice);
        QuoteRecord quote = MakeQuote(1, "2330", nPrice);
        Task()->CheckTask(&quote, nullptr, nullptr, nullptr);
        ASSERT_LE(2u, m_host.logger.lines.size()) << pszText;
        EXPECT_EQ(kPrefix + "CheckTask - CurrPrice: [" + pszText + "]", m_host.logger.lines[1]);
    }
}

// Raw 10150 with 2 decimal places meets tick 50, is written as 101.5 and read back as the price of
// all four slices, which share the batch id handed to the caller.
TEST_F(CheckTaskFixture, FirstQuoteSlicesAtItsPriceAndStartsSending)
{
    QuoteRecord quote = MakeQuote(1, "2330", 10150);
    int bHandled = 0, bStarted = 0;
    // Starts with a text so that the test shows it being replaced, not appended to.
    CString strBatch("old");
    EXPECT_EQ(1, Task()->CheckTask(&quote, &bHandled, &bStarted, &strBatch));
    EXPECT_EQ(1, bHandled);
    EXPECT_EQ(1, bStarted);
    EXPECT_EQ(36, strBatch.GetLength());
    EXPECT_TRUE(IsGuidText(strBatch)) << Str(strBatch);
    EXPECT_EQ(TASK_SENDING, State().m_nStatus);
    EXPECT_EQ(TASK_WATCHING, State().m_nPrevStatus);
    EXPECT_EQ((std::vector<std::string>{kPrefix + "CheckTask", kPrefix + "CheckTask - CurrPrice: [10150]"}),
              m_host.logger.lines);
    const CZiridiOrderArray& orders = m_pTask->PeekOrders();
    ASSERT_EQ(4, orders.GetSize());
    for (INT_PTR i = 0; i < orders.GetSize(); ++i)
    {
        EXPECT_EQ(Str(strBatch), Str(orders[i]->m_strBatchID));
        EXPECT_DOUBLE_EQ(101.5, orders[i]->m_fOrderPrice); // "101.5" read back
    }

    // Every later quote finds the task sending and does nothing.
    m_host.logger.lines.clear();
    // Kept apart because strBatch is passed in again; the second call must leave it as it was.
    const CString strFirst = strBatch;
    EXPECT_EQ(0, Task()->CheckTask(&quote, &bHandled, &bStarted, &strBatch));
    EXPECT_EQ(strFirst, strBatch);
    EXPECT_TRUE(m_host.logger.lines.empty());
    EXPECT_EQ(4, orders.GetSize());
}

TEST_F(CheckTaskFixture, AnyQuoteStartsTheSlicingAtItsOwnPrice)
{
    AddSymbol("2317", "TW", 1, 2, kWorked);
    // Raw 9990 lies between 5000 and 10000, where tick 10 gives 1 decimal place, hence 99.9.
    QuoteRecord quote = MakeQuote(1, "2317", 9990);
    EXPECT_EQ(1, Task()->CheckTask(&quote, nullptr, nullptr, nullptr)); // null out-pointers are skipped
    EXPECT_EQ(TASK_SENDING, State().m_nStatus);
    EXPECT_DOUBLE_EQ(99.9, m_pTask->PeekOrders()[0]->m_fOrderPrice);
}

// Ticks counted from a price that the directory cannot give would start from 0.0 (a sell two ticks below
// went out at -1.0): the order is an error order instead, and says why.
TEST_F(CheckTaskFixture, UnknownSymbolMakesAnErrorOrderWhenPricedFromTheQuote)
{
    m_record.m_nSpread = 1;
    UseTask(new CdaTradeRule_Orvel_PartTimeAndVolCheckPrice);
    QuoteRecord quote = MakeQuote(1, "9999", 10150);
    int bHandled = 7, bStarted = 7;
    // The call still returns 1 and reports the quote as handled, because the status changed; the
    // started flag keeps its 7, since no sending began.
    EXPECT_EQ(1, Task()->CheckTask(&quote, &bHandled, &bStarted, nullptr));
    EXPECT_EQ(1, bHandled);
    EXPECT_EQ(7, bStarted);
    EXPECT_EQ(TASK_ERROR, State().m_nStatus);
    EXPECT_EQ(TASK_WATCHING, State().m_nPrevStatus);
    EXPECT_EQ(0, m_pTask->PeekOrders().GetSize());
    // The failure is found before any tick is counted, so the host is never asked for a tick
    // price.
    EXPECT_EQ(0, m_host.journal.Count("GetTickPrice"));
    EXPECT_EQ("TASK-1 CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::SetErrorOrder quote symbol unknown to the "
              "symbol directory",
              m_host.logger.lines.back());
    // Nothing more happens to it: no slice, no completion.
    int bSent = 7, bFinished = 7;
    // An order in error still answers 1 here and writes both flags as 0, overwriting the 7s.
    EXPECT_EQ(1, Task()->CheckSendOrder(20240305, 93000, &bSent, &bFinished));
    EXPECT_EQ(0, bSent);
    EXPECT_EQ(0, bFinished);
    EXPECT_EQ(TASK_ERROR, State().m_nStatus);
    EXPECT_EQ(0, Task()->CheckTask(&quote, nullptr, nullptr, nullptr));
}

TEST_F(CheckTaskFixture, UnknownSymbolLeavesAnOrderWithItsOwnPriceAlone)
{
    // With this setting the price comes from the order record. The unknown symbol yields no usable
    // quote price, so the 101.5 below cannot stem from the quote.
    m_record.m_eWPT = 0;
    UseTask(new CdaTradeRule_Orvel_PartTimeAndVolCheckPrice);
    QuoteRecord quote = MakeQuote(1, "9999", 10150);
    EXPECT_EQ(1, Task()->CheckTask(&quote, nullptr, nullptr, nullptr));
    EXPECT_EQ(TASK_SENDING, State().m_nStatus);
    ASSERT_EQ(4, m_pTask->PeekOrders().GetSize());
    EXPECT_DOUBLE_EQ(101.5, m_pTask->PeekOrders()[0]->m_fOrderPrice);
}

struct CurrPriceCase
{
    std::int32_t nRaw;
    const char* pszLogged;
};

class CurrPriceCases : public CheckTaskFixture, public ::testing::WithParamInterface<CurrPriceCase>
{
};

// Unlike the loop over prices above, this also requires that the call returns 1 and logs exactly
// two lines, even for zero, negative and extreme prices.
TEST_P(CurrPriceCases, LogsTheRawPriceWithAtLeastFourDigits)
{
    QuoteRecord quote = MakeQuote(1, "2330", GetParam().nRaw);
    EXPECT_EQ(1, Task()->CheckTask(&quote, nullptr, nullptr, nullptr));
    ASSERT_EQ(2u, m_host.logger.lines.size());
    EXPECT_EQ(kPrefix + "CheckTask - CurrPrice: [" + GetParam().pszLogged + "]", m_host.logger.lines[1]);
}

INSTANTIATE_TEST_SUITE_P(Table, CurrPriceCases,
                         ::testing::Values(CurrPriceCase{123, "0123"}, CurrPriceCase{52300, "52300"},
                                           CurrPriceCase{0, "0000"}, CurrPriceCase{-5, "-0005"},
                                           CurrPriceCase{INT_MIN, "-2147483648"}));

// Covers the statuses other than watching. The flags start at 7 and the batch at a text, so any
// write would show.
TEST_F(CheckTaskFixture, OnlyAWatchingTaskActs)
{
    QuoteRecord quote = MakeQuote(1, "2330", 10150);
    for (int nStatus : {TASK_STOPPED, TASK_CONFIRMING, TASK_SENDING, TASK_COMPLETED, TASK_ERROR})
    {
        // One task serves all rounds, because a refused quote changes nothing that the next round
        // depends on.
        EditState().m_nStatus = nStatus;
        int bHandled = 7, bStarted = 7;
        CString strBatch("untouched");
        EXPECT_EQ(0, Task()->CheckTask(&quote, &bHandled, &bStarted, &strBatch)) << nStatus;
        EXPECT_EQ(7, bHandled);
        EXPECT_EQ(7, bStarted);
        EXPECT_EQ("untouched", Str(strBatch));
        EXPECT_EQ(nStatus, State().m_nStatus);
    }
    EXPECT_TRUE(m_host.logger.lines.empty());
    EXPECT_EQ(0, m_pTask->PeekOrders().GetSize());
    // The status is tested before the symbol directory is asked, so quotes to an idle task cost no
    // lookup.
    EXPECT_TRUE(CMarketStore::Get().Calls().empty());
}

TEST_F(CheckTaskFixture, NoQuoteOrNoRecordsDoNothing)
{
    CString strBatch("untouched");
    EXPECT_EQ(0, Task()->CheckTask(nullptr, nullptr, nullptr, &strBatch));
    QuoteRecord quote = MakeQuote(1, "2330", 10150);
    // Takes away one of the task's two records, and the next test the other; either loss alone
    // must stop CheckTask before it logs or creates a batch id.
    m_pTask->DropRecordsForTest(true, false);
    EXPECT_EQ(0, Task()->CheckTask(&quote, nullptr, nullptr, &strBatch));
    EXPECT_EQ("untouched", Str(strBatch));
    EXPECT_TRUE(m_host.logger.lines.empty());
}

TEST_F(CheckTaskFixture, WithoutTaskStateNothingHappens)
{
    QuoteRecord quote = MakeQuote(1, "2330", 10150);
    m_pTask->DropRecordsForTest(false, true);
    int bHandled = 7;
    EXPECT_EQ(0, Task()->CheckTask(&quote, &bHandled, nullptr, nullptr));
    EXPECT_EQ(7, bHandled);
    EXPECT_TRUE(m_host.logger.lines.empty());
}

// The batch id is written before the symbol service is checked, so a filled batch text does not
// prove that slices exist; the return value and the started flag do. The task stays watching and
// tries again on the next quote.
TEST_F(CheckTaskFixture, WithoutSymbolInfoItStaysWatchingWithANewBatchIdEachTime)
{
    m_host.services.pSymbolInfo = nullptr;
    QuoteRecord quote = MakeQuote(1, "2330", 10150);
    int bHandled = 7, bStarted = 7;
    CString strFirst, strSecond;
    EXPECT_EQ(0, Task()->CheckTask(&quote, &bHandled, &bStarted, &strFirst));
    // Only the entry line appears: the missing service stops the call before the price line.
    EXPECT_EQ((std::vector<std::string>{kPrefix + "CheckTask"}), m_host.logger.lines);
    EXPECT_EQ(0, Task()->CheckTask(&quote, &bHandled, &bStarted, &strSecond));
    EXPECT_TRUE(IsGuidText(strFirst));
    EXPECT_TRUE(IsGuidText(strSecond));
    EXPECT_NE(strFirst, strSecond);
    EXPECT_EQ(7, bHandled);
    EXPECT_EQ(7, bStarted);
    EXPECT_EQ(TASK_WATCHING, State().m_nStatus);
    EXPECT_EQ(0, m_pTask->PeekOrders().GetSize());
}

// The logger is reached through the services, so this run is silent, yet the caller still gets a
// batch id and must not take it for a started order.
TEST_F(CheckTaskFixture, WithoutServicesItStaysWatchingWithANewBatchId)
{
    m_pTask->SetServices(nullptr);
    QuoteRecord quote = MakeQuote(1, "2330", 10150);
    int bHandled = 7, bStarted = 7;
    CString strBatch;
    EXPECT_EQ(0, Task()->CheckTask(&quote, &bHandled, &bStarted, &strBatch));
    EXPECT_TRUE(IsGuidText(strBatch));
    EXPECT_EQ(7, bHandled);
    EXPECT_EQ(7, bStarted);
    EXPECT_EQ(TASK_WATCHING, State().m_nStatus);
    EXPECT_TRUE(m_host.logger.lines.empty()); // no services, no logger
}

// A task whose slices cannot be filled: slicing fails after it appended slices.
class CUnfillableTask : public CdaTradeRule_Orvel_PartTimeAndVolCheckPrice
{
public:
    // A result of 0 makes the slicing fail at the filling step, after a slice has been appended,
    // so there is something to clean up.
    int FillOrder(CZiridiOrder*, double) override { return 0; }
};

// Failed slicing counts as handled and ends the task for good: the slices are removed and the
// status becomes completed, not error, so no later quote tries again.
TEST_F(CheckTaskFixture, FailedSlicingCancelsWhatItMadeAndCompletes)
{
    UseTask(new CUnfillableTask);
    QuoteRecord quote = MakeQuote(1, "2330", 10150);
    int bHandled = 0, bStarted = 5;
    EXPECT_EQ(1, Task()->CheckTask(&quote, &bHandled, &bStarted, nullptr));
    EXPECT_EQ(1, bHandled);
    EXPECT_EQ(5, bStarted); // only ever set to 1
    EXPECT_EQ(0, m_pTask->PeekOrders().GetSize());
    EXPECT_EQ(TASK_COMPLETED, State().m_nStatus);
    EXPECT_EQ(TASK_WATCHING, State().m_nPrevStatus);
    EXPECT_EQ(kPrefix + "CancelOrder", m_host.logger.lines.back());
}

// Records, for every log line, whether the plug-in's module context was current.
class CContextLogger : public ITradeLogger
{
public:
    void WriteLog(int, const CString*) override
    {
        // Compares addresses, because what matters is which module state is current, not what it
        // holds.
        contexts.push_back(&FwGetModuleState() == &GetPluginModuleState());
    }
    std::vector<bool> contexts;
};

TEST_F(CheckTaskFixture, RunsInThePluginModuleContext)
{
    CContextLogger logger;
    m_host.services.pLogger = &logger;
    QuoteRecord quote = MakeQuote(1, "2330", 10150);
    EXPECT_EQ(1, Task()->CheckTask(&quote, nullptr, nullptr, nullptr));
    // Two entries for the two lines of a successful call, the entry line and the price line; both
    // must be written with the plug-in's state current.
    EXPECT_EQ((std::vector<bool>{true, true}), logger.contexts);
    // After the call the caller's own module state must be current again, or the host would go on
    // working with the plug-in's.
    EXPECT_NE(&FwGetModuleState(), &GetPluginModuleState());
}
} // namespace
