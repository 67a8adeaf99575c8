// Inputs at their limits: volumes, slice sizes, lot sizes and intervals at the ends of the 32-bit range,
// decimal places and tick tables at theirs, and a stored string of a million pending slices. Each gets its
// defined result and no undefined behaviour (the sanitizer build runs these too); where the arithmetic the
// order follows is defined, the reference model of the order (support/TaskHarness.h) says what it is.
// How the cost of the largest grows is the benchmarks' business, not timed here.
#include "MarketStore.h"
#include "support/OsObjects.h"
#include "support/TaskHarness.h"
#include "task/TaskCheckPrice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
QuoteRecord MakeQuote(int nExchange, const char* pszSymbol, int nPrice)
{
    QuoteRecord quote;
    std::memset(&quote, 0, sizeof(quote));
    quote.m_nExchange = static_cast<std::int16_t>(nExchange);
    std::strncpy(quote.m_szSymbol, pszSymbol, sizeof(quote.m_szSymbol) - 1);
    quote.m_nPrice = nPrice;
    return quote;
}

class ExtremeInputs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CMarketStore::Get().LoadDefault();
        CMarketStore::Get().ClearCalls();
        m_hParent = CreateHostWindow();
    }
    void TearDown() override
    {
        DestroyHostWindow(m_hParent);
        CMarketStore::Get().LoadDefault();
    }
    CTestClock m_clock{LocalSeconds(2024, 3, 5, 9, 30, 0)};
    HWND m_hParent = nullptr;
};

// ---- volumes, slice sizes, lot sizes and intervals ----

struct OrderCase
{
    const char* pszName;
    int nVol;
    int nDivide;
    int nLot;
    int nInterval;
};

std::ostream& operator<<(std::ostream& out, const OrderCase& c)
{
    return out << c.pszName;
}

const OrderCase kOrderCases[] = {
    {"VolumeAtTheLimitInOneSlice", INT_MAX, INT_MAX, 1, 30},
    {"VolumeAtTheLimitInTwoSlices", INT_MAX, INT_MAX - 1, 1, 30},
    {"VolumeAtTheLimitInManySlices", INT_MAX, 21474, 1, 0},
    {"SliceSizeAtTheLimit", 10000, INT_MAX, 1000, 30},
    {"SliceSizeMostNegative", 10000, INT_MIN, 1000, 30},
    {"SliceSizeMinusOne", 10000, -1, 1, 30},
    {"VolumeMostNegative", INT_MIN, 3000, 1000, 30},
    {"VolumeAndSliceSizeMostNegative", INT_MIN, INT_MIN, 1, 30},
    {"VolumeZero", 0, 3000, 1000, 30},
    {"LotAtTheLimit", 10000, 3000, INT_MAX, 30},
    {"LotZero", 10000, 3000, 0, 30},
    {"LotMinusOne", 10000, 3000, -1, 30},
    {"LotMostNegative", 10000, 3000, INT_MIN, 30},
    {"IntervalZero", 10000, 3000, 1000, 0},
    {"IntervalMinusOne", 10000, 3000, 1000, -1},
    {"IntervalAtTheLimit", 10000, 3000, 1000, INT_MAX},
    {"IntervalMostNegative", 10000, 3000, 1000, INT_MIN},
    {"IntervalAtTheLimitOneLotSlices", 10000, 1000, 1000, INT_MAX},
};

class ExtremeOrder : public ExtremeInputs, public ::testing::WithParamInterface<OrderCase>
{
};
} // namespace

TEST_P(ExtremeOrder, SlicesSendsAndComesBackAsTheModelSays)
{
    const OrderCase& c = GetParam();
    HarnessOrder order;
    order.nVol = c.nVol;
    order.nDivide = c.nDivide;
    order.nLot = c.nLot;
    order.nInterval = c.nInterval;
    CTaskHarness harness(m_clock, m_hParent);
    const double fRef = 600.0;
    ASSERT_TRUE(harness.Make(order)) << harness.Failure();
    ASSERT_TRUE(harness.Quote(MakeQuote(1, "2330", 60000), &fRef)) << harness.Failure() << harness.Journal();
    ASSERT_TRUE(harness.Display()) << harness.Failure() << harness.Journal();
    ASSERT_TRUE(harness.Restart()) << harness.Failure() << harness.Journal();
    ASSERT_TRUE(harness.SendAll(8)) << harness.Failure() << harness.Journal();
    ASSERT_TRUE(harness.Display()) << harness.Failure() << harness.Journal();
    ASSERT_TRUE(harness.Restart()) << harness.Failure() << harness.Journal();
    ASSERT_TRUE(harness.Finish()) << harness.Failure();
}

INSTANTIATE_TEST_SUITE_P(Limits, ExtremeOrder, ::testing::ValuesIn(kOrderCases),
                         [](const ::testing::TestParamInfo<OrderCase>& info)
                         { return std::string(info.param.pszName); });

// A stored task comes back with its pending slices whatever lot size the host gives at that moment: the
// slices are in lots already, and a task that dropped them would lose them for good once the host stored
// its next string.
class StoredSlicesWithoutALot : public ExtremeInputs, public ::testing::WithParamInterface<int>
{
};

TEST_P(StoredSlicesWithoutALot, AreRestored)
{
    HarnessOrder order;
    order.nLot = GetParam();
    CTaskHarness harness(m_clock, m_hParent);
    bool bMade = false;
    ASSERT_TRUE(
        harness.MakeFromParam(order,
                              "_#F00=1.00_#F01=2024-03-05 09:30:00_#F02=5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58"
                              "_#F03=2,2024/03/05_09:31:00,3,101.5000,1,101.5000,",
                              &bMade))
        << harness.Failure();
    ASSERT_TRUE(bMade);
    EXPECT_EQ(2u, harness.Pending().size());
    ASSERT_TRUE(harness.Display()) << harness.Failure();
    ASSERT_TRUE(harness.Finish()) << harness.Failure();
}

INSTANTIATE_TEST_SUITE_P(LotSizes, StoredSlicesWithoutALot, ::testing::Values(0, -1, INT_MIN));

// ---- decimal places and tick tables ----

namespace
{
struct PriceCase
{
    const char* pszName;
    int nSymbType;
    int nDP;
    std::int16_t nTableDecimals;
    std::int16_t nFixedTick;
    int nBands; // 0: no table; -1: the exchange's table (bounds in hundredths); else that many copies of band
                // 0
    SpreadBand band0;
    int nRawPrice;
    double fExpected; // NaN: any finite price (scales too far apart for the tick arithmetic)
};

std::ostream& operator<<(std::ostream& out, const PriceCase& c)
{
    return out << c.pszName;
}

const double kAny = std::nan("");
const SpreadBand kNoBand = {0, 0, 0, 0};

const PriceCase kPriceCases[] = {
    {"HighestPriceInTheLastBand", 1, 2, 2, 0, -1, kNoBand, INT_MAX, 21474836.0},
    {"LowestPriceInTheLastBand", 1, 2, 2, 0, -1, kNoBand, INT_MIN, -21474836.0},
    {"NineDecimalPlaces", 1, 9, 0, 0, 0, kNoBand, INT_MAX, 2.1475},
    {"TenDecimalPlacesAreNotDivided", 1, 10, 0, 0, 0, kNoBand, 12345, 12345.0},
    {"NegativeDecimalPlacesAreNotDivided", 1, -1, 0, 0, 0, kNoBand, 12345, 12345.0},
    {"DecimalPlacesAtTheLimit", 1, INT_MAX, 2, 0, -1, kNoBand, 12345, kAny},
    {"DecimalPlacesMostNegative", 1, INT_MIN, 2, 0, -1, kNoBand, 12345, kAny},
    {"TableDecimalsAtTheLimit", 1, 2, SHRT_MAX, 0, -1, kNoBand, 12345, kAny},
    {"TableDecimalsMostNegative", 1, 2, SHRT_MIN, 0, -1, kNoBand, 12345, kAny},
    {"ScalesNinePlacesApart", 1, 9, 0, 0, 1, {INT_MIN, INT_MAX - 1, 10, 0}, INT_MAX, 2.0},
    {"FixedTickMostNegative", 1, 2, 2, SHRT_MIN, -1, kNoBand, 12345, 123.45},
    {"FixedTickAtTheLimit", 1, 2, 2, SHRT_MAX, -1, kNoBand, 12345, 123.45},
    {"FixedTickWiderThanTheDecimals", 1, 2, 2, 10000, -1, kNoBand, 12345, 123.0},
    {"SixteenBandsBelowThePrice", 1, 2, 2, 0, 16, {0, 10, 5, 0}, 12345, 123.45},
    {"BandWithTheWholeRange", 1, 2, 2, 0, 1, {INT_MIN, INT_MAX - 1, 100, 0}, INT_MIN, -21474836.0},
    {"TickZero", 1, 2, 2, 0, 1, {INT_MIN, INT_MAX, 0, 0}, 12345, 123.45},
    {"SymbolTypeZeroShowsNoDecimals", 0, 2, 2, 0, -1, kNoBand, 12345, 123.0},
};

class ExtremePrice : public ExtremeInputs, public ::testing::WithParamInterface<PriceCase>
{
};
} // namespace

TEST_P(ExtremePrice, GivesADefinedReferencePrice)
{
    const PriceCase& c = GetParam();
    CMarketStore& store = CMarketStore::Get();
    MdSymbol symbol;
    symbol.strCode = "9001";
    symbol.strExchange = "TW";
    symbol.nSymbType = c.nSymbType;
    symbol.nDP = c.nDP;
    symbol.nSpreadType = c.nBands == 0 ? 0 : 9;
    store.AddSymbol(symbol);
    SpreadInfo table;
    std::memset(&table, 0, sizeof(table));
    table.m_nDecimals = c.nTableDecimals;
    table.m_nFixedTick = c.nFixedTick;
    if (c.nBands == -1)
    {
        table = *store.FindSpread(1); // the exchange's bands
        table.m_nDecimals = c.nTableDecimals;
        table.m_nFixedTick = c.nFixedTick;
    }
    else
    {
        for (int k = 0; k < c.nBands && k < 16; ++k)
            table.m_aBands[k] = c.band0;
    }
    store.AddSpread(9, table);

    // Slices priced from the quote, no ticks away: each slice carries the reference price.
    HarnessOrder order;
    order.eWPT = 1;
    order.nSpread = 0;
    CTaskHarness harness(m_clock, m_hParent);
    ASSERT_TRUE(harness.Make(order)) << harness.Failure();
    const bool bKnown = !std::isnan(c.fExpected);
    ASSERT_TRUE(harness.Quote(MakeQuote(1, "9001", c.nRawPrice), bKnown ? &c.fExpected : nullptr))
        << harness.Failure() << harness.Journal();
    ASSERT_FALSE(harness.Pending().empty());
    EXPECT_TRUE(std::isfinite(harness.Pending().front().fPrice));
    ASSERT_TRUE(harness.Finish()) << harness.Failure();
}

INSTANTIATE_TEST_SUITE_P(Limits, ExtremePrice, ::testing::ValuesIn(kPriceCases),
                         [](const ::testing::TestParamInfo<PriceCase>& info)
                         { return std::string(info.param.pszName); });

// ---- ticks away from the quote's price ----

// A chase price of the most ticks either way: the steps end where the host's price stops moving (here at
// 0 and at 1000), and the count of ticks is taken whole, the most negative one included.
class ExtremeTicks : public ExtremeInputs, public ::testing::WithParamInterface<std::pair<int, int>>
{
};

TEST_P(ExtremeTicks, StopWhereThePriceStopsMoving)
{
    HarnessOrder order;
    order.eBS = GetParam().first;
    order.nSpread = GetParam().second;
    order.eWPT = 1;
    CTaskHarness harness(m_clock, m_hParent);
    harness.Host().services.tickFunction = [](int nUp, double fPrice)
    { return nUp ? std::min(fPrice + 0.5, 1000.0) : std::max(fPrice - 0.5, 0.0); };
    ASSERT_TRUE(harness.Make(order)) << harness.Failure();
    const double fRef = 600.0;
    ASSERT_TRUE(harness.Quote(MakeQuote(1, "2330", 60000), &fRef)) << harness.Failure();
    ASSERT_FALSE(harness.Pending().empty());
    const double fExpected =
        order.eBS == 'B' ? (order.nSpread < 0 ? 0.0 : 1000.0) : (order.nSpread < 0 ? 1000.0 : 0.0);
    EXPECT_EQ(fExpected, harness.Pending().front().fPrice);
    ASSERT_TRUE(harness.Finish()) << harness.Failure();
}

INSTANTIATE_TEST_SUITE_P(Limits, ExtremeTicks,
                         ::testing::Values(std::make_pair('B', INT_MIN), std::make_pair('B', INT_MAX),
                                           std::make_pair('S', INT_MIN), std::make_pair('S', INT_MAX)));

// ---- a million pending slices ----

TEST_F(ExtremeInputs, AMillionPendingSlicesAreRestoredAndComposed)
{
    const int kSlices = 1000000;
    std::string strParam = "_#F00=1.00_#F01=2024-03-05 09:30:00_#F02=5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58"
                           "_#F03=7,2024/03/05_09:33:30,";
    strParam.reserve(strParam.size() + 16 * kSlices);
    for (int i = 0; i < kSlices; ++i)
        strParam += i % 2 == 0 ? "3,101.5000," : "1,99.2500,";
    HarnessOrder order;
    order.nVol = INT_MAX;
    order.nDivide = 3000;
    CTaskHarness harness(m_clock, m_hParent);
    bool bMade = false;
    ASSERT_TRUE(harness.MakeFromParam(order, strParam, &bMade)) << harness.Failure();
    ASSERT_TRUE(bMade);
    ASSERT_EQ(static_cast<size_t>(kSlices), harness.Pending().size());
    ASSERT_TRUE(harness.Display()) << harness.Failure().substr(0, 300);
    EXPECT_EQ(strParam.size(), harness.LastParam().size());
    ASSERT_TRUE(harness.Send(m_clock.Now())) << harness.Failure().substr(0, 300); // the first one is due
    EXPECT_EQ(8, harness.ReceivedSlices());
    m_clock.Advance(60);
    ASSERT_TRUE(harness.Reschedule(std::string())) << harness.Failure().substr(0, 300);
    ASSERT_TRUE(harness.Cancel("no-such-batch")) << harness.Failure().substr(0, 300);
    ASSERT_TRUE(harness.Cancel(std::string())) << harness.Failure().substr(0, 300);
    EXPECT_EQ(8, harness.ModelStatus());
    ASSERT_TRUE(harness.Finish()) << harness.Failure();
}
