// What a schedule cost, on an account fed by hand with a small day of quotes whose averages are computed by
// hand: the span of a task (from its first lot sent to its last fill, or to the end while lots rest), the
// time- and volume-weighted averages over it, the difference in ticks and in money for a buy and a sell,
// the lots left resting or cancelled at the span's last quote, and the total.
#include "exchange/ScheduleCost.h"

#include "MarketStore.h"
#include "PriceTicks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <optional>

namespace
{
// 2330.TW (ticks of 5 from 1000, 1000 units a lot): 1050 from +0, 1055 from +10, 1045 from +30, 1050 from
// +40, with volumes 20, 10, 30, 40; 2317.TW at 150.5 from +0 and 151 from +20 without volumes.
CSimAccount Day()
{
    CSimAccount account;
    account.AddQuote("2330.TW", 0, 1050.0, 20);
    account.AddQuote("2330.TW", 10, 1055.0, 10);
    account.AddQuote("2330.TW", 30, 1045.0, 30);
    account.AddQuote("2330.TW", 40, 1050.0, 40);
    account.AddQuote("2317.TW", 0, 150.5, 0);
    account.AddQuote("2317.TW", 20, 151.0, 0);
    return account;
}

CCostMarket Market()
{
    CCostMarket market;
    market.tickAt = [](const std::string& strProduct, double fPrice)
    {
        CTickGrid grid;
        return FindTickGrid(strProduct.c_str(), &grid) ? TickAt(grid, fPrice) : 0.0;
    };
    market.unitsPerLot = [](const std::string& strProduct) -> long long
    {
        const MdSymbol* pSymbol = CMarketStore::Get().FindSymbol(strProduct);
        return pSymbol != nullptr ? pSymbol->nLot : 1;
    };
    return market;
}

struct CFill
{
    std::int64_t nT;
    long long nLots;
    double fPrice;
};

struct CCostCase
{
    const char* pszName;
    const char* pszSide;
    const char* pszProduct;
    std::int64_t nSent;
    long long nLots;
    std::vector<CFill> fills;
    long long nCancelled;
    std::int64_t nEnd;
    // What the hand computes:
    std::int64_t nFrom, nTo;
    bool bToEnd;
    std::optional<double> fTwap, fVwap, fCost, fCostTicks, fCostMoney;
    // The lots left unfilled at the span's last quote, and the whole task:
    std::optional<double> fUnfilledCost, fUnfilledTicks, fUnfilledMoney, fTotalTicks, fTotalMoney;
};

const double kTwapResting = 63050.0 / 60, kTwapSellResting = 36825.0 / 35;

const CCostCase kCases[] = {
    // Filled at +35 (3 lots at 1050) and +40 (2 at 1045): average 5240 / 5 = 1048. Over +5 to +40 the
    // quotes were 1050 for 5 s, 1055 for 20 s, 1045 for 10 s: 36800 / 35 = 1051.428571; the quotes that
    // arrived in it, 10 at 1055, 30 at 1045, 40 at 1050: 83900 / 80 = 1048.75. A buy that paid 3.428571
    // below the average saved 0.685714 ticks of 5, 3.428571 x 5 lots x 1000 units. Nothing was left
    // unfilled: the total is the fills' cost.
    {"ABuyFromBetweenQuotesThatPaidBelowTheAverage",
     "buy",
     "2330.TW",
     5,
     5,
     {{35, 3, 1050.0}, {40, 2, 1045.0}},
     0,
     90,
     5,
     40,
     false,
     36800.0 / 35,
     83900.0 / 80,
     1048 - 36800.0 / 35,
     (1048 - 36800.0 / 35) / 5,
     (1048 - 36800.0 / 35) * 5 * 1000,
     0.0,
     0.0,
     0.0,
     (1048 - 36800.0 / 35) / 5,
     (1048 - 36800.0 / 35) * 5 * 1000},
    // The same fills of a sell got below the average: a cost.
    {"ASellThatGotBelowTheAverage",
     "sell",
     "2330.TW",
     5,
     5,
     {{35, 3, 1050.0}, {40, 2, 1045.0}},
     0,
     90,
     5,
     40,
     false,
     36800.0 / 35,
     83900.0 / 80,
     36800.0 / 35 - 1048,
     (36800.0 / 35 - 1048) / 5,
     (36800.0 / 35 - 1048) * 5 * 1000,
     0.0,
     0.0,
     0.0,
     (36800.0 / 35 - 1048) / 5,
     (36800.0 / 35 - 1048) * 5 * 1000},
    // 4 of 10 lots filled at 1055 at +10; 6 rest, so the span runs to the end, +60: (1050 x 10 + 1055 x 20
    // + 1045 x 10 + 1050 x 20) / 60 = 63050 / 60, and every quote with its volume, 104900 / 100. Paid 4.1667
    // above: 0.8333 ticks, 16666.67 for 4 lots. The 6 resting lots at the last quote, 1050, are 0.8333
    // below the average, a saving of 0.1667 ticks, 5000 for 6 lots: 11666.67 in all, 0.2333 ticks a unit of
    // the 10 lots.
    {"ABuyWithLotsRestingCountsToTheEnd",
     "buy",
     "2330.TW",
     0,
     10,
     {{10, 4, 1055.0}},
     0,
     60,
     0,
     60,
     true,
     kTwapResting,
     104900.0 / 100,
     1055 - kTwapResting,
     (1055 - kTwapResting) / 5,
     (1055 - kTwapResting) * 4 * 1000,
     1050 - kTwapResting,
     (1050 - kTwapResting) / 5,
     (1050 - kTwapResting) * 6 * 1000,
     ((1055 - kTwapResting) * 4 + (1050 - kTwapResting) * 6) / 10 / 5,
     ((1055 - kTwapResting) * 4 + (1050 - kTwapResting) * 6) * 1000},
    // A sell of 5 lots from +0 that got 1055 for 2 at +10 while 3 rest to the end, +35, when the market has
    // fallen away to 1045: (1050 x 10 + 1055 x 20 + 1045 x 5) / 35 = 36825 / 35 = 1052.142857, and the
    // quotes with volumes 20 at 1050, 10 at 1055, 30 at 1045: 62900 / 60. Got 2.857143 above the average, a
    // saving of 0.571429 ticks, 5714.29; the 3 lots left are worth 7.142857 less than the average, a cost
    // of 1.428571 ticks and 21428.57: a cost of 15714.29 in all, 0.628571 ticks a unit of the 5 lots.
    {"ASellWithLotsRestingWhoseMarketFellAway",
     "sell",
     "2330.TW",
     0,
     5,
     {{10, 2, 1055.0}},
     0,
     35,
     0,
     35,
     true,
     kTwapSellResting,
     62900.0 / 60,
     kTwapSellResting - 1055,
     (kTwapSellResting - 1055) / 5,
     (kTwapSellResting - 1055) * 2 * 1000,
     kTwapSellResting - 1045,
     (kTwapSellResting - 1045) / 5,
     (kTwapSellResting - 1045) * 3 * 1000,
     ((kTwapSellResting - 1055) * 2 + (kTwapSellResting - 1045) * 3) / 5 / 5,
     ((kTwapSellResting - 1055) * 2 + (kTwapSellResting - 1045) * 3) * 1000},
    // A buy of 3 lots at +0 that got one at 1055 at +10 as the market rose, the other 2 cancelled by the
    // order's condition: over +0 to +10 1050 time-weighted, the quotes with volumes (20 at 1050, 10 at
    // 1055) 31550 / 30. The fill cost a tick, 5000; the 2 cancelled lots at the last quote, 1055, cost a
    // tick each too, 10000: 15000 in all, a tick a unit of the 3 lots.
    {"ABuyWithLotsCancelledAsTheMarketRose",
     "buy",
     "2330.TW",
     0,
     3,
     {{10, 1, 1055.0}},
     2,
     90,
     0,
     10,
     false,
     1050.0,
     31550.0 / 30,
     5.0,
     1.0,
     5000.0,
     5.0,
     1.0,
     10000.0,
     1.0,
     15000.0},
    // Sent and filled in the second of the quote at 1045: the span has no length, the quote in force then
    // is its average, and a fill at it costs nothing.
    {"ASpanOfOneSecondTakesTheQuoteInForce",
     "buy",
     "2330.TW",
     30,
     2,
     {{30, 2, 1045.0}},
     0,
     90,
     30,
     30,
     false,
     1045.0,
     1045.0,
     0.0,
     0.0,
     0.0,
     0.0,
     0.0,
     0.0,
     0.0,
     0.0},
    // A future with no quote at all in the account: no average, nothing to hold the fills against, and no
    // total; nothing was left unfilled, which costs nothing even without a quote.
    {"ASpanWithNoQuoteHasNoCost",
     "buy",
     "TXF.TF",
     5,
     3,
     {{8, 3, 20000.0}},
     0,
     90,
     5,
     8,
     false,
     std::nullopt,
     std::nullopt,
     std::nullopt,
     std::nullopt,
     std::nullopt,
     0.0,
     0.0,
     0.0,
     std::nullopt,
     std::nullopt},
    // Without a quote, lots left resting have no price to be valued at either.
    {"LotsRestingWithNoQuoteHaveNoUnfilledCost",
     "buy",
     "TXF.TF",
     5,
     3,
     {{8, 1, 20000.0}},
     0,
     90,
     5,
     90,
     true,
     std::nullopt,
     std::nullopt,
     std::nullopt,
     std::nullopt,
     std::nullopt,
     std::nullopt,
     std::nullopt,
     std::nullopt,
     std::nullopt,
     std::nullopt},
    // A span that starts before the product's first quote counts only the seconds a quote was in force;
    // quotes without volumes give no volume-weighted average. 2317.TW from +0 to +30: 150.5 for 20 s, 151
    // for 10 s: 4520 / 30. A sell that got 151 got 0.3333 above it (a saving) in ticks of 0.5.
    {"QuotesWithoutVolumesHaveNoVolumeWeightedAverage",
     "sell",
     "2317.TW",
     0,
     2,
     {{30, 2, 151.0}},
     0,
     90,
     0,
     30,
     false,
     4520.0 / 30,
     std::nullopt,
     4520.0 / 30 - 151,
     (4520.0 / 30 - 151) / 0.5,
     (4520.0 / 30 - 151) * 2 * 1000,
     0.0,
     0.0,
     0.0,
     (4520.0 / 30 - 151) / 0.5,
     (4520.0 / 30 - 151) * 2 * 1000},
    // Every lot cancelled by its condition: nothing filled and no fills' cost; the span is the second it
    // was sent, whose quote is both its average and its last, so the cancelled lots cost nothing either.
    {"EveryLotCancelledHasNoCost",
     "buy",
     "2330.TW",
     20,
     3,
     {},
     3,
     90,
     20,
     20,
     false,
     1055.0,
     std::nullopt,
     std::nullopt,
     std::nullopt,
     std::nullopt,
     0.0,
     0.0,
     0.0,
     0.0,
     0.0},
};

void PrintTo(const CCostCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class ScheduleCost : public ::testing::TestWithParam<CCostCase>
{
protected:
    void SetUp() override { CMarketStore::Get().LoadDefault(); }
};

void ExpectNear(const std::optional<double>& fExpected, const std::optional<double>& fActual,
                const char* pszWhat)
{
    ASSERT_EQ(fExpected.has_value(), fActual.has_value()) << pszWhat;
    if (fExpected)
    {
        EXPECT_NEAR(*fExpected, *fActual, 1e-6 * std::max(1.0, std::fabs(*fExpected))) << pszWhat;
    }
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Cases, ScheduleCost, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CCostCase>& info)
                         { return std::string(info.param.pszName); });

TEST_P(ScheduleCost, MatchesTheHandsAccount)
{
    const CCostCase& c = GetParam();
    CSimAccount account = Day();
    account.AddSent("task-a", 1, c.pszSide, c.pszProduct, c.nSent, c.nLots);
    for (const CFill& fill : c.fills)
        account.AddFill("task-a", fill.nT, fill.nLots, fill.fPrice);
    if (c.nCancelled > 0)
        account.AddCancel("task-a", c.nCancelled);
    const std::vector<CScheduleCost> costs = ScheduleCosts(account, c.nEnd, Market());
    ASSERT_EQ(1u, costs.size());
    const CScheduleCost& cost = costs.front();
    EXPECT_EQ(c.nFrom, cost.nFrom);
    EXPECT_EQ(c.nTo, cost.nTo);
    EXPECT_EQ(c.bToEnd, cost.bToEnd);
    ExpectNear(c.fTwap,
               cost.averages.bTimeWeighted ? std::optional<double>(cost.averages.fTimeWeighted)
                                           : std::nullopt,
               "time-weighted average");
    ExpectNear(c.fVwap,
               cost.averages.bVolumeWeighted ? std::optional<double>(cost.averages.fVolumeWeighted)
                                             : std::nullopt,
               "volume-weighted average");
    ExpectNear(c.fCost, cost.fCost, "cost a unit");
    ExpectNear(c.fCostTicks, cost.fCostTicks, "cost in ticks");
    ExpectNear(c.fCostMoney, cost.fCost ? std::optional<double>(cost.fCostMoney) : std::nullopt,
               "cost in money");
    EXPECT_EQ(c.nLots - static_cast<long long>(std::accumulate(c.fills.begin(), c.fills.end(), 0LL,
                                                               [](long long n, const CFill& fill)
                                                               { return n + fill.nLots; })),
              cost.nUnfilled);
    ExpectNear(c.fUnfilledCost, cost.fUnfilledCost, "unfilled cost a unit");
    ExpectNear(c.fUnfilledTicks, cost.fUnfilledCostTicks, "unfilled cost in ticks");
    ExpectNear(c.fUnfilledMoney,
               cost.fUnfilledCost ? std::optional<double>(cost.fUnfilledCostMoney) : std::nullopt,
               "unfilled cost in money");
    ExpectNear(c.fTotalTicks, cost.fTotalCostTicks, "total cost in ticks");
    ExpectNear(c.fTotalMoney, cost.fTotalCostMoney, "total cost in money");
}

TEST(ScheduleCosts, ComeInTheOrderTheTasksFirstSent)
{
    CSimAccount account = Day();
    account.AddSent("task-b", 2, "sell", "2330.TW", 3, 1);
    account.AddSent("task-a", 1, "buy", "2330.TW", 7, 1);
    account.AddSent("task-b", 2, "sell", "2330.TW", 9, 1);
    const std::vector<CScheduleCost> costs = ScheduleCosts(account, 20, Market());
    ASSERT_EQ(2u, costs.size());
    EXPECT_EQ(2, costs[0].account.nTask);
    EXPECT_EQ(2, costs[0].account.nSent);
    EXPECT_EQ(3, costs[0].nFrom);
    EXPECT_EQ(1, costs[1].account.nTask);
}
