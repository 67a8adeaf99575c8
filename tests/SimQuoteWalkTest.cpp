// A made-up day of quotes: the same seed makes the same day (on Linux and under Wine: a pinned digest),
// another seed another; every quote on its product's tick grid, never below the table's lowest price, in time
// order inside the session, as many as asked; each product from its current quote; a day written out reads
// back as the same day, through dasim too.
#include "MarketStore.h"
#include "PriceTicks.h"
#include "order/QuoteDay.h"
#include "order/QuoteWalk.h"
#include "order/SimCalendar.h"
#include "support/SimRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using nlohmann::json;

namespace
{
// These tests make quote days from a seed and a list of start prices and check the events that
// come back. Walk makes a day through WalkQuoteDay, FieldsOf reduces its events to comparable
// tuples, and QuoteDayText turns them into text that is either hashed or parsed again.
// FindWalkStarts is tested by itself, as the step that works out start prices from a run's events.
// The tick grids come from the process-wide CMarketStore, so a symbol has to be loaded there
// before its walk. The last test goes through the simulator's command line instead of calling the
// functions.
class QuoteWalk : public ::testing::Test
{
protected:
    // The store is one object for the whole process and two tests load an extra symbol into it, so
    // the defaults are loaded both before and after each test.
    void SetUp() override { CMarketStore::Get().LoadDefault(); }
    void TearDown() override { CMarketStore::Get().LoadDefault(); }

    // EXPECT is used here and in the other helpers that return a value, because a failed ASSERT
    // returns without one and compiles only in void functions.
    static FwTime64 At(const char* pszTime)
    {
        FwTime64 t = 0;
        EXPECT_TRUE(ParseLocalTime(pszTime, &t)) << pszTime;
        return t;
    }
    // nCount is the number of quotes for each product, so two starts and a count of 100 give 200
    // events. An event's nAt counts seconds from tStart, not from midnight.
    static std::vector<CSimEvent> Walk(std::uint64_t nSeed, long long nCount,
                                       const std::vector<CWalkStart>& starts,
                                       FwTime64 tStart = At(SimRun::kStart))
    {
        std::vector<CSimEvent> events;
        std::string strError;
        EXPECT_TRUE(WalkQuoteDay({nSeed, nCount}, starts, tStart, &events, &strError)) << strError;
        return events;
    }
};

using CQuoteFields = std::tuple<std::int64_t, std::string, double, long long>;

// Tuples give the tests equality and readable failures. Only time, product, price and volume are
// compared, and prices must match to the last bit, with no tolerance. Other members, such as
// strWhere, may differ between two days that count as the same.
std::vector<CQuoteFields> FieldsOf(const std::vector<CSimEvent>& events)
{
    std::vector<CQuoteFields> fields;
    for (const CSimEvent& event : events)
    {
        EXPECT_EQ(event.eKind, ESimEventKind::Quote);
        fields.emplace_back(event.nAt, event.strProduct, event.fPrice, event.nVolume);
    }
    return fields;
}

// This is the 64-bit FNV-1a hash: xor the byte in, then multiply, wrapping modulo 2 to the 64th.
// The cast to unsigned char matters because plain char is signed on some platforms, where a byte
// above 127 would be sign-extended and change the result.
std::uint64_t Digest(const std::string& strText)
{
    std::uint64_t nHash = 0xCBF29CE484222325ull;
    for (const char c : strText)
        nHash = (nHash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    return nHash;
}

const std::vector<CWalkStart> kTwoProducts = {{"2330.TW", 1050.0}, {"TXF.TF", 20000.0}};

TEST_F(QuoteWalk, TheSameSeedMakesTheSameDayAndAnotherSeedAnother)
{
    const std::vector<CSimEvent> day = Walk(7, 2000, kTwoProducts);
    EXPECT_EQ(FieldsOf(Walk(7, 2000, kTwoProducts)), FieldsOf(day));
    EXPECT_NE(FieldsOf(Walk(8, 2000, kTwoProducts)), FieldsOf(day));
    // A product walks the same whatever other products the run has.
    std::vector<CSimEvent> alone = Walk(7, 2000, {kTwoProducts[1]});
    // TXF.TF is second in the pair but first when alone, so equality here means that neither its
    // place in the list nor the draws made for 2330.TW shift its times, prices or volumes. One
    // random stream shared by the products would fail this.
    std::vector<CSimEvent> ofTwo;
    for (const CSimEvent& event : day)
        if (event.strProduct == "TXF.TF")
            ofTwo.push_back(event);
    EXPECT_EQ(FieldsOf(alone), FieldsOf(ofTwo));
}

TEST_F(QuoteWalk, IsTheSameDayOnEveryPlatform)
{
    // Pinned on Linux; the Windows build under Wine must make the very same text.
    const std::string strText = QuoteDayText(Walk(7, 500, kTwoProducts), At(SimRun::kStart));
    // The digest covers the text as well as the walk: a change to the draws, the rounding or the
    // written format gives another number. The first 400 characters are printed on failure because
    // the hash alone doesn't show what moved.
    EXPECT_EQ(Digest(strText), 1023123629747146275ull) << strText.substr(0, 400);
}

TEST_F(QuoteWalk, EveryQuoteOnTheGridInTimeOrderInsideTheSession)
{
    const FwTime64 tStart = At("2024-03-05 09:00:00");
    // 09:00:00 to 13:30:00 is 16200 seconds. The span holds only for the start time above and has
    // to change with it.
    const long long nSpan = 4 * 3600 + 30 * 60;
    // A count of 1 leaves just the opening quote, while 20000 is more than the 16200 seconds of
    // the session, so some quotes of a product must share a second. That is why the order check
    // below allows equal times.
    for (const long long nCount : {1LL, 3LL, 10000LL, 20000LL})
    {
        const std::vector<CSimEvent> day = Walk(11, nCount, kTwoProducts, tStart);
        std::map<std::string, long long> counts;
        std::map<std::string, const CSimEvent*> last;
        std::map<std::string, std::pair<double, double>> range;
        for (size_t i = 0; i < day.size(); ++i)
        {
            const CSimEvent& event = day[i];
            SCOPED_TRACE(event.strWhere);
            ASSERT_GE(event.nAt, i == 0 ? 0 : day[i - 1].nAt) << "in time order";
            ASSERT_LT(event.nAt, nSpan) << "before the close at 13:30:00";
            std::string strWhy;
            ASSERT_TRUE(CheckProductPrice(event.strProduct, event.fPrice, &strWhy))
                << event.fPrice << " " << strWhy;
            ASSERT_GE(event.nVolume, 1);
            ++counts[event.strProduct];
            // A reference to the map's own slot, which operator[] creates as null for a product
            // not met yet. Assigning to pLast later therefore updates the map. The stored pointers
            // stay valid because day isn't changed in the loop.
            const CSimEvent*& pLast = last[event.strProduct];
            if (pLast == nullptr)
            {
                EXPECT_EQ(event.nAt, 0) << "the first quote at the start";
                EXPECT_EQ(event.fPrice, event.strProduct == "2330.TW" ? 1050.0 : 20000.0)
                    << "at its start price";
                // The range has to begin at a real price: a pair made by operator[] holds zeros,
                // and a minimum of 0 would never rise again.
                range[event.strProduct] = {event.fPrice, event.fPrice};
            }
            else
            {
                // At most five ticks from the quote before.
                CTickGrid grid;
                ASSERT_TRUE(FindTickGrid(event.strProduct.c_str(), &grid));
                // Steps are counted upwards from the lower price whichever way the quote moved,
                // with the grid giving the size of each. From 1050 to 1040 the loop goes 1040,
                // 1045, 1050 and counts 2. The 1e-9 keeps a rounding error from adding a step, and
                // the loop gives up at 6, which is already enough to fail.
                double fFrom = std::min(pLast->fPrice, event.fPrice);
                int nTicks = 0;
                while (fFrom < std::max(pLast->fPrice, event.fPrice) - 1e-9 && nTicks <= 5)
                {
                    fFrom = StepTickPrice(grid, true, fFrom);
                    ++nTicks;
                }
                ASSERT_LE(nTicks, 5) << pLast->fPrice << " to " << event.fPrice;
            }
            // Moved on only after the comparison above, which needs the previous quote of the same
            // product.
            pLast = &event;
            range[event.strProduct].first = std::min(range[event.strProduct].first, event.fPrice);
            range[event.strProduct].second = std::max(range[event.strProduct].second, event.fPrice);
        }
        EXPECT_EQ(counts, (std::map<std::string, long long>{{"2330.TW", nCount}, {"TXF.TF", nCount}}));
        // Drawn back towards the start: a day stays within a tenth of it, as a day of these markets does.
        for (const auto& [strProduct, minMax] : range)
        {
            // For 2330.TW the bounds are 945 and 1155, for TXF.TF 18000 and 22000, both exclusive.
            const double fStart = strProduct == "2330.TW" ? 1050.0 : 20000.0;
            EXPECT_GT(minMax.first, fStart * 0.9) << strProduct << " " << nCount;
            EXPECT_LT(minMax.second, fStart * 1.1) << strProduct << " " << nCount;
        }
    }
}

TEST_F(QuoteWalk, ThePricesMoveButNeverBelowTheTablesLowestPrice)
{
    // A stock at its lowest price, 0.01: a step down has no price to go to.
    std::string strError;
    ASSERT_TRUE(CMarketStore::Get().LoadText("symbol 0001 TW 1 2 1 1000 張 低價\n", &strError)) << strError;
    std::map<double, int> seen;
    for (const CSimEvent& event : Walk(3, 10000, {{"0001.TW", 0.01}}))
    {
        ASSERT_GE(event.fPrice, 0.01);
        std::string strWhy;
        ASSERT_TRUE(CheckProductPrice("0001.TW", event.fPrice, &strWhy)) << strWhy;
        ++seen[event.fPrice];
    }
    // The size is checked before the lookup below, since seen[0.01] would insert the key if it
    // were absent and raise the count. The keys are exact doubles, so the walk's lowest price must
    // be the same double as the literal 0.01.
    EXPECT_GE(seen.size(), 2u) << "the walk moves";
    EXPECT_GT(seen[0.01], 0);
}

TEST_F(QuoteWalk, RefusesAStartAfterTheCloseAndAStartPriceOffTheGrid)
{
    std::vector<CSimEvent> events;
    std::string strError;
    // A start at the very second of the close is already too late.
    EXPECT_FALSE(WalkQuoteDay({1, 10}, kTwoProducts, At("2024-03-05 13:30:00"), &events, &strError));
    EXPECT_EQ(strError,
              "the run starts at 2024-03-05 13:30:00, not before the session closes at 13:30:00 of that "
              "day: give a --start before it");
    EXPECT_FALSE(WalkQuoteDay({1, 10}, {{"2330.TW", 1052.0}}, At(SimRun::kStart), &events, &strError));
    EXPECT_EQ(strError,
              "the walk of 2330.TW would start at 1052.00, which is not on the tick grid of 2330.TW; the "
              "nearest valid prices are 1050.00 and 1055.00");
    // Holds after both refusals: neither left any events behind.
    EXPECT_TRUE(events.empty());
    // A start late in the session spreads the quotes over what is left of it.
    const std::vector<CSimEvent> late = Walk(1, 100, kTwoProducts, At("2024-03-05 13:29:00"));
    ASSERT_EQ(late.size(), 200u);
    // One minute is left, so offsets run from 0 to 59. The events are in time order, so checking
    // the last one covers them all.
    EXPECT_LT(late.back().nAt, 60);
}

TEST(QuoteWalkText, SeedAndCount)
{
    struct CCase
    {
        const char* pszText;
        std::optional<std::pair<std::uint64_t, long long>> expected;
    };
    // A seed alone gets the count 10000. Both ends of the count are tried from each side: 1 and
    // 1000000 pass, 0 and 1000001 don't. A leading space or minus sign is refused, though the C
    // library's strtoull would take either.
    const CCase kCases[] = {
        {"7", std::make_pair(7ull, 10000LL)},
        {"0:1", std::make_pair(0ull, 1LL)},
        {"9223372036854775807:1000000", std::make_pair(9223372036854775807ull, 1000000LL)},
        {"", std::nullopt},
        {"x", std::nullopt},
        {"-1", std::nullopt},
        {" 7", std::nullopt},
        {"7:", std::nullopt},
        {"7:0", std::nullopt},
        {"7:1000001", std::nullopt},
        {"7:3:4", std::nullopt}};
    for (const CCase& c : kCases)
    {
        CQuoteWalk walk;
        std::string strError;
        EXPECT_EQ(ParseQuoteWalk(c.pszText, &walk, &strError), c.expected.has_value()) << c.pszText;
        if (c.expected)
            EXPECT_EQ(std::make_pair(walk.nSeed, walk.nCount), *c.expected) << c.pszText;
        else
            EXPECT_EQ(strError,
                      std::string("must be SEED or SEED:COUNT, SEED a whole number from 0 and COUNT the "
                                  "quotes of each product from 1 to 1000000, not '") +
                          c.pszText + "'");
    }
}

// Fields are set in the given order on top of a default order, whose product is 2330.TW; cases
// that name no product rely on that.
CSimEvent OrderEvent(std::vector<std::pair<std::string, std::string>> fields)
{
    CSimEvent event;
    event.eKind = ESimEventKind::Order;
    for (const auto& [strName, strValue] : fields)
        EXPECT_TRUE(SetOrderField(event.order, strName, strValue, nullptr)) << strName;
    return event;
}

CSimEvent QuoteEvent(std::int64_t nAt, const std::string& strProduct, double fPrice)
{
    CSimEvent event;
    event.eKind = ESimEventKind::Quote;
    event.nAt = nAt;
    event.strProduct = strProduct;
    event.fPrice = fPrice;
    return event;
}

TEST_F(QuoteWalk, EachProductStartsAtItsCurrentQuote)
{
    // 9999.TW has no opening quote in the simulator's market.
    std::string strError;
    // The symbol is added to the default market, as the cases below still need the opening quotes
    // of 2330.TW and 2317.TW.
    ASSERT_TRUE(CMarketStore::Get().LoadText("symbol 9999 TW 1 2 1 1000 張 測試\n", &strError)) << strError;
    struct CCase
    {
        const char* pszName;
        std::vector<CSimEvent> events;
        std::vector<std::pair<std::string, double>> expected; // empty: refused
    };
    // Together the cases fix which price wins: a quote event at +0, then the order's own quote,
    // then the opening quote, then the limit price. A later quote event serves when none of these
    // exists, and the earliest by time is taken, so 13.5 at +20 beats 13.0 at +30 although it is
    // listed after it. Starts come out with the orders' products first, then those named only by
    // quote events.
    const std::vector<CCase> kCases = {
        {"TheOpeningQuote", {OrderEvent({{"price", "1000"}})}, {{"2330.TW", 1050.0}}},
        {"ItsOwnQuote", {OrderEvent({{"quote", "1040"}, {"price", "1000"}})}, {{"2330.TW", 1040.0}}},
        {"AQuoteAtTheStartBeforeItsOwn",
         {QuoteEvent(5, "2330.TW", 1030.0), QuoteEvent(0, "2330.TW", 1035.0),
          OrderEvent({{"quote", "1040"}})},
         {{"2330.TW", 1035.0}}},
        {"ALimitWithoutAnOpeningQuote",
         {OrderEvent({{"product", "9999.TW"}, {"price", "12.5"}})},
         {{"9999.TW", 12.5}}},
        {"ALaterQuoteLast",
         {OrderEvent({{"product", "9999.TW"}, {"ticks", "1"}}), QuoteEvent(30, "9999.TW", 13.0),
          QuoteEvent(20, "9999.TW", 13.5)},
         {{"9999.TW", 13.5}}},
        {"BothProductsOfAPair",
         {OrderEvent({{"kind", "3"}, {"product2", "2317.TW"}}), QuoteEvent(0, "TXF.TF", 20010.0)},
         {{"2330.TW", 1050.0}, {"2317.TW", 150.5}, {"TXF.TF", 20010.0}}},
        // Kind 6 watches its trigger symbol: its own quote is the trigger's.
        {"TheTriggersQuoteOfKindSix",
         {OrderEvent({{"kind", "6"}, {"product2", "2317.TW"}, {"quote", "151"}})},
         {{"2330.TW", 1050.0}, {"2317.TW", 151.0}}},
        {"NoPriceToStartAt", {OrderEvent({{"product", "9999.TW"}, {"ticks", "1"}})}, {}},
        {"UnknownProductsLeftToTheOrdersCheck", {OrderEvent({{"product", "1234.TW"}})}, {}},
    };
    for (const CCase& c : kCases)
    {
        std::vector<CWalkStart> starts;
        const bool bFound = FindWalkStarts(c.events, &starts, &strError);
        EXPECT_EQ(bFound, !c.expected.empty()) << c.pszName << ": " << strError;
        std::vector<std::pair<std::string, double>> found;
        for (const CWalkStart& start : starts)
            found.emplace_back(start.strProduct, start.fPrice);
        // After a refusal only the return value counts; what is left in starts isn't checked.
        if (bFound)
        {
            EXPECT_EQ(found, c.expected) << c.pszName;
        }
    }
    std::vector<CWalkStart> starts;
    EXPECT_FALSE(FindWalkStarts({OrderEvent({{"product", "9999.TW"}, {"ticks", "1"}})}, &starts, &strError));
    EXPECT_EQ(strError,
              "no price to start the walk of 9999.TW at: give its order a quote or a price, or a quote "
              "event of it");
}

TEST_F(QuoteWalk, WrittenOutReadsBackAsTheSameDay)
{
    const FwTime64 tStart = At(SimRun::kStart);
    const std::vector<CSimEvent> day =
        Walk(5, 3000, {{"2884.TW", 28.55}, {"2330.TW", 1050.0}, {"TXF.TF", 20000.0}});
    std::vector<CSimEvent> events;
    std::string strError;
    // The text holds clock times, so the same tStart must be used to write and to read, or every
    // offset would shift. 28.55 brings in a price with decimals, which has to parse back to the
    // identical double.
    ASSERT_TRUE(ParseQuoteDay(QuoteDayText(day, tStart), "day.csv", tStart, &events, &strError)) << strError;
    EXPECT_EQ(FieldsOf(events), FieldsOf(day));
}

TEST(SimulatorQuoteWalk, ADayWrittenOutAndReadBackIsTheSameRun)
{
    const std::string strDay = SimRun::TempPath("walk.csv");
    // Seed 21 with 300 quotes for the order's one product. The limit of 150 differs from the
    // opening quote of 150.5, so the first quote shows which of them the walk began at.
    const SimRun::CSimRun walked = SimRun::RunSim(
        {"--quotes-walk", "21:300", "--quotes-out", strDay, "--product", "2317.TW", "--price", "150"});
    ASSERT_EQ(walked.process.nExit, 0) << walked.process.strErr;
    const std::vector<std::tuple<long long, std::string, double>> quotes = walked.Quotes();
    ASSERT_EQ(quotes.size(), 300u);
    EXPECT_EQ(quotes.front(), std::make_tuple(0LL, std::string("2317.TW"), 150.5))
        << "from its opening quote";
    // rfind with position 0 tests for a prefix. It stops before the first volume, which is left
    // open.
    EXPECT_EQ(SimRun::ReadFile(strDay).rfind("time,product,price,volume\n09:00:00,2317.TW,150.50,", 0), 0u);
    const SimRun::CSimRun replayed =
        SimRun::RunSim({"--quotes", strDay, "--product", "2317.TW", "--price", "150"});
    ASSERT_EQ(replayed.process.nExit, 0) << replayed.process.strErr;
    EXPECT_EQ(replayed.Quotes(), quotes);
    // Equal batches show that the order was sliced the same way from the file as from the walk,
    // beyond the quotes being equal.
    EXPECT_EQ(replayed.Batches(), walked.Batches());
}
} // namespace
