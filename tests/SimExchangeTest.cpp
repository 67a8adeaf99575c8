// The simulated exchange on its own: the duplicates it rejects, in a run and from its journal, the numbers it
// holds of a task, a journal line cut by a crash, and a journal that is not its own; its book (fills by
// price, time and volume, on arrival and at later quotes), the book and the account its journal rebuilds, a
// quote replayed after a resume, and a journal of slice lines alone from before fills.
#include "exchange/SimExchange.h"
#include "support/SimRun.h"

#include <gtest/gtest.h>

#include <tuple>

using nlohmann::json;

namespace
{
CExchangeSlice Slice(long long nNumber, const char* pszTask = "task-a")
{
    CExchangeSlice slice;
    slice.strID = std::string(pszTask) + ":" + std::to_string(nNumber);
    slice.nTask = 1;
    slice.nNumber = nNumber;
    slice.strSide = "buy";
    slice.strProduct = "2330.TW";
    slice.nLots = 1;
    slice.fPrice = 1050.0;
    return slice;
}

bool Receive(CSimExchange& exchange, const CExchangeSlice& slice, CBookArrival* pArrival = nullptr)
{
    bool bAccepted = false;
    std::string strError;
    EXPECT_TRUE(exchange.Receive(slice, 0, "2024-03-05 09:00:00", &bAccepted, &strError, pArrival))
        << strError;
    return bAccepted;
}

// A slice of a task's order: side, lots, limit (a market-priced one with bMarket), condition.
CExchangeSlice Order(long long nNumber, bool bBuy, int nLots, double fPrice, int eCond = 'R',
                     bool bMarket = false, const char* pszTask = "task-a")
{
    CExchangeSlice slice = Slice(nNumber, pszTask);
    slice.strSide = bBuy ? "buy" : "sell";
    slice.nLots = nLots;
    slice.fPrice = fPrice;
    slice.eCond = eCond;
    slice.bMarket = bMarket;
    return slice;
}

// A fill as id, lots and price.
typedef std::tuple<std::string, long long, double> CFill;

std::vector<CFill> Quote(CSimExchange& exchange, long long nNumber, double fPrice, long long nVolume,
                         bool* pbMatched = nullptr, const char* pszProduct = "2330.TW")
{
    CBookQuote quote;
    quote.strProduct = pszProduct;
    quote.fPrice = fPrice;
    quote.nVolume = nVolume;
    quote.nNumber = nNumber;
    std::vector<CBookFill> fills;
    bool bMatched = false;
    std::string strError;
    EXPECT_TRUE(exchange.MatchQuote(quote, nNumber * 10, "2024-03-05 09:00:00", &fills, &bMatched, &strError))
        << strError;
    if (pbMatched != nullptr)
        *pbMatched = bMatched;
    std::vector<CFill> out;
    for (const CBookFill& fill : fills)
        out.emplace_back(fill.strID, fill.nLots, fill.fPrice);
    return out;
}

std::vector<CFill> Fills(const CBookArrival& arrival)
{
    std::vector<CFill> out;
    for (const CBookFill& fill : arrival.fills)
        out.emplace_back(fill.strID, fill.nLots, fill.fPrice);
    return out;
}

// The account's lots of a task: sent, filled, cancelled, and the value of the fills.
std::tuple<long long, long long, long long, double> AccountOf(const CSimExchange& exchange,
                                                              const char* pszTask)
{
    for (const CTaskAccount& task : exchange.Account().Tasks())
        if (task.strTaskID == pszTask)
            return {task.nSent, task.nFilled, task.nCancelled, task.fFillValue};
    return {};
}
} // namespace

TEST(SimExchange, RejectsAnIdItAcceptedBeforeInThisRunOrInItsJournal)
{
    const std::string strJournal = TempPath("journal");
    std::remove(strJournal.c_str());
    std::string strError;
    {
        CSimExchange exchange;
        ASSERT_TRUE(exchange.OpenJournal(strJournal, true, false, &strError)) << strError;
        EXPECT_TRUE(Receive(exchange, Slice(1)));
        EXPECT_TRUE(Receive(exchange, Slice(2)));
        EXPECT_FALSE(Receive(exchange, Slice(1)));
        EXPECT_TRUE(Receive(exchange, Slice(1, "task-b"))); // another task's first slice
        ASSERT_TRUE(exchange.Commit(&strError)) << strError;
    }
    const std::vector<json> lines = ReadJsonLines(strJournal);
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(false, lines[2]["accepted"]);
    EXPECT_EQ("duplicate", lines[2]["reason"]);
    EXPECT_EQ("task-a:1", lines[2]["id"]);
    // The journal read again: what it accepted is remembered, what it rejected is not counted.
    CSimExchange exchange;
    ASSERT_TRUE(exchange.OpenJournal(strJournal, false, false, &strError)) << strError;
    EXPECT_EQ(3, exchange.Accepted());
    EXPECT_EQ(1, exchange.Rejected());
    EXPECT_FALSE(Receive(exchange, Slice(2)));
    EXPECT_TRUE(Receive(exchange, Slice(3)));
    std::remove(strJournal.c_str());
}

TEST(SimExchange, CountsTheNumbersItHoldsOfATask)
{
    CSimExchange exchange;
    for (long long n : {5, 1, 3, 2, 7, 6})
        EXPECT_TRUE(Receive(exchange, Slice(n)));
    EXPECT_EQ(6, exchange.CountAccepted("task-a", 1, 7));
    EXPECT_EQ(1, exchange.CountAccepted("task-a", 3, 4));
    EXPECT_EQ(3, exchange.CountAccepted("task-a", 4, 7));
    EXPECT_EQ(0, exchange.CountAccepted("task-a", 8, 100));
    EXPECT_EQ(7, exchange.HighestAccepted("task-a"));
    // The first number of a run that the exchange lacks: 4 after 1 to 3, none when it holds them all.
    EXPECT_EQ(4, exchange.FirstMissing("task-a", 1, 7));
    EXPECT_EQ(0, exchange.FirstMissing("task-a", 5, 7));
    EXPECT_EQ(8, exchange.FirstMissing("task-a", 5, 8));
    EXPECT_EQ(4, exchange.FirstMissing("task-a", 4, 7));
    EXPECT_EQ(1, exchange.FirstMissing("task-b", 1, 1));
    EXPECT_EQ(0, exchange.FirstMissing("task-b", 1, 0));
    EXPECT_TRUE(exchange.HasAccepted("task-a:6"));
    EXPECT_FALSE(exchange.HasAccepted("task-a:4"));
    EXPECT_EQ((std::vector<std::string>{"task-a"}), exchange.TaskIDs());
}

TEST(SimExchange, DropsALineCutByACrashAndWritesOnAfterTheLastWholeOne)
{
    const std::string strJournal =
        WriteFile("journal", "{\"id\":\"task-a:1\",\"accepted\":true}\n{\"id\":\"task-a:2\",\"acc");
    CSimExchange exchange;
    std::string strError;
    ASSERT_TRUE(exchange.OpenJournal(strJournal, false, false, &strError)) << strError;
    EXPECT_TRUE(exchange.DroppedCutLine());
    EXPECT_TRUE(exchange.HasAccepted("task-a:1"));
    EXPECT_FALSE(exchange.HasAccepted("task-a:2")); // never acknowledged
    EXPECT_TRUE(Receive(exchange, Slice(2)));
    ASSERT_TRUE(exchange.Commit(&strError));
    const std::vector<json> lines = ReadJsonLines(strJournal);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("task-a:2", lines[1]["id"]);
    std::remove(strJournal.c_str());
}

TEST(SimExchange, RefusesAJournalThatIsNotItsOwn)
{
    const struct
    {
        const char* pszText;
        const char* pszWhy;
    } kCases[] = {
        {"{\"id\":\"a:1\",\"accepted\":true}\nnot json\n", "line 2 is not a slice line"},
        {"{\"accepted\":true}\n", "line 1 is not a slice line"},
        {"{\"id\":\"a:1\",\"accepted\":true}\n{\"id\":\"a:1\",\"accepted\":true}\n",
         "line 2 accepts the slice a:1 a second time"},
        // A quote that fills more than the slice has resting, or a slice it never had.
        {"{\"id\":\"a:1\",\"accepted\":true,\"side\":\"buy\",\"product\":\"P\",\"lots\":2,"
         "\"price\":10}\n{\"quote\":1,\"product\":\"P\",\"price\":9,\"volume\":0,\"fills\":[{\"id\":"
         "\"a:1\",\"lots\":3,\"price\":10}]}\n",
         "line 2 (quote 1) fills 3 lots of the slice a:1, which rests with 2"},
        {"{\"quote\":1,\"product\":\"P\",\"price\":9,\"volume\":0,\"fills\":[{\"id\":\"a:9\","
         "\"lots\":1,\"price\":10}]}\n",
         "line 1 (quote 1) fills the slice a:9, which does not rest"},
        // A quote matched twice, or fills beyond its volume.
        {"{\"quote\":2,\"product\":\"P\",\"price\":9,\"volume\":0,\"fills\":[]}\n{\"quote\":2,"
         "\"product\":\"P\",\"price\":9,\"volume\":0,\"fills\":[]}\n",
         "line 2 matches quote 2 after quote 2"},
        {"{\"id\":\"a:1\",\"accepted\":true,\"side\":\"buy\",\"product\":\"P\",\"lots\":2,"
         "\"price\":10}\n{\"quote\":1,\"product\":\"P\",\"price\":9,\"volume\":1,\"fills\":[{\"id\":"
         "\"a:1\",\"lots\":2,\"price\":10}]}\n",
         "line 2 (quote 1) fills 2 lots of a volume of 1"},
        // Lots no slice has, a fill that is no object.
        {"{\"id\":\"a:1\",\"accepted\":true,\"side\":\"buy\",\"product\":\"P\",\"lots\":"
         "4000000000,\"price\":10}\n",
         "line 1 is not a slice line of the exchange (a field of the wrong type or range)"},
        {"{\"quote\":1,\"product\":\"P\",\"price\":9,\"volume\":0,\"fills\":[7]}\n",
         "line 1 (quote 1) has a fill that is no slice's id, lots and price"},
        // A slice that says it came after a quote the journal does not hold before it.
        {"{\"id\":\"a:1\",\"accepted\":true,\"side\":\"buy\",\"product\":\"P\",\"lots\":2,"
         "\"price\":10,\"after\":4}\n",
         "line 1 says the slice a:1 came after quote 4"},
        // An IOC slice that rests, a FOK slice filled in part.
        {"{\"id\":\"a:1\",\"accepted\":true,\"side\":\"buy\",\"product\":\"P\",\"lots\":2,"
         "\"price\":10,\"cond\":\"IOC\",\"cancelled\":1}\n",
         "line 1 (the slice a:1) cancels 1 lots of the 2 its fills left"},
        {"{\"quote\":1,\"product\":\"P\",\"price\":9,\"volume\":0,\"fills\":[]}\n"
         "{\"id\":\"a:1\",\"accepted\":true,\"side\":\"buy\",\"product\":\"P\",\"lots\":2,"
         "\"price\":10,\"cond\":\"FOK\",\"after\":1,\"fills\":[{\"quote\":2,\"lots\":1,\"price\":9}]}\n",
         "line 2 (the slice a:1) fills on arrival at quote 2, which is not the current quote of P"}};
    for (const auto& c : kCases)
    {
        const std::string strJournal = WriteFile("journal", c.pszText);
        CSimExchange exchange;
        std::string strError;
        EXPECT_FALSE(exchange.OpenJournal(strJournal, false, false, &strError)) << c.pszText;
        EXPECT_NE(std::string::npos, strError.find(strJournal + ": " + c.pszWhy)) << strError;
        std::remove(strJournal.c_str());
    }
}

TEST(SimExchange, FillsRestingSlicesByPriceThenTimeWithinAQuotesVolume)
{
    CSimExchange exchange;
    Receive(exchange, Order(1, true, 2, 1050.0));
    Receive(exchange, Order(2, true, 1, 1055.0));
    Receive(exchange, Order(3, true, 2, 1050.0));
    Receive(exchange, Order(4, false, 1, 1060.0));
    // 3 lots at 1050: the best buy first, then the earlier of the two at 1050; the sell is not reached.
    EXPECT_EQ((std::vector<CFill>{{"task-a:2", 1, 1055.0}, {"task-a:1", 2, 1050.0}}),
              Quote(exchange, 1, 1050.0, 3));
    EXPECT_EQ(2, exchange.Book().Resting("task-a:3"));
    // Above the buys: only the sell, at its limit; then below them without a volume: the rest of the buy.
    EXPECT_EQ((std::vector<CFill>{{"task-a:4", 1, 1060.0}}), Quote(exchange, 2, 1065.0, 0));
    EXPECT_EQ((std::vector<CFill>{{"task-a:3", 2, 1050.0}}), Quote(exchange, 3, 1045.0, 2));
    EXPECT_EQ(0u, exchange.Book().RestingCount());
    // With nothing left of the current quote, what arrives rests. Market-priced slices go first, at the
    // quote's price; of a buy and a sell both reached, the one further through the quote; a volume used up
    // leaves the rest resting for the next quote.
    Receive(exchange, Order(5, false, 1, 1040.0));
    Receive(exchange, Order(6, true, 1, 1070.0));
    Receive(exchange, Order(7, true, 1, 0.0, 'R', true));
    EXPECT_EQ((std::vector<CFill>{{"task-a:7", 1, 1050.0}, {"task-a:6", 1, 1070.0}}),
              Quote(exchange, 4, 1050.0, 2));
    EXPECT_EQ(1, exchange.Book().Resting("task-a:5"));
    EXPECT_EQ(std::make_tuple(9LL, 8LL, 0LL, 1055.0 + 2 * 1050.0 + 1060.0 + 2 * 1050.0 + 1050.0 + 1070.0),
              AccountOf(exchange, "task-a"));
}

TEST(SimExchange, ASliceArrivingMeetsTheCurrentQuoteByItsCondition)
{
    CSimExchange exchange;
    CBookArrival arrival;
    // No quote yet: a limit rests, an IOC is cancelled whole.
    Receive(exchange, Order(1, true, 2, 1050.0), &arrival);
    EXPECT_EQ(2, arrival.nResting);
    Receive(exchange, Order(2, true, 2, 1050.0, 'I'), &arrival);
    EXPECT_EQ(2, arrival.nCancelled);
    EXPECT_TRUE(arrival.fills.empty());
    // A quote of 3 at 1045 fills the resting 2; what arrives next takes the 1 left, at the quote's price.
    Quote(exchange, 1, 1045.0, 3);
    Receive(exchange, Order(3, true, 2, 1050.0), &arrival);
    EXPECT_EQ((std::vector<CFill>{{"task-a:3", 1, 1045.0}}), Fills(arrival));
    EXPECT_EQ(1, arrival.nResting);
    // Nothing left of it: a FOK and an IOC are cancelled, a market-priced slice waits for the next quote.
    Receive(exchange, Order(4, true, 1, 1050.0, 'F'), &arrival);
    EXPECT_EQ(1, arrival.nCancelled);
    Receive(exchange, Order(5, true, 1, 0.0, 'R', true), &arrival);
    EXPECT_EQ(1, arrival.nResting);
    EXPECT_TRUE(arrival.fills.empty());
    // A quote without a volume: a FOK fills whole, a market IOC at the quote, a sell limit below it fills
    // at it, one above it rests.
    Quote(exchange, 2, 1040.0, 0);
    Receive(exchange, Order(6, true, 3, 1040.0, 'F'), &arrival);
    EXPECT_EQ((std::vector<CFill>{{"task-a:6", 3, 1040.0}}), Fills(arrival));
    Receive(exchange, Order(7, true, 2, 0.0, 'I', true), &arrival);
    EXPECT_EQ((std::vector<CFill>{{"task-a:7", 2, 1040.0}}), Fills(arrival));
    EXPECT_EQ(0, arrival.nCancelled);
    Receive(exchange, Order(8, false, 1, 1035.0), &arrival);
    EXPECT_EQ((std::vector<CFill>{{"task-a:8", 1, 1040.0}}), Fills(arrival));
    Receive(exchange, Order(9, false, 1, 1045.0), &arrival);
    EXPECT_EQ(1, arrival.nResting);
}

TEST(SimExchange, ItsJournalRebuildsTheBookAndAReplayedQuoteIsNotMatchedTwice)
{
    // The same slices and quotes to an exchange that runs through, and to one whose journal is read back
    // after every step by a new exchange (a resume), which is then given again the quote it had seen last.
    const std::string strJournal = TempPath("journal");
    std::remove(strJournal.c_str());
    struct CStep
    {
        bool bQuote;
        CExchangeSlice slice;
        long long nNumber;
        double fPrice;
        long long nVolume;
    };
    const CStep kSteps[] = {{false, Order(1, true, 3, 1050.0), 0, 0, 0},
                            {true, {}, 1, 1050.0, 2},
                            {false, Order(2, true, 2, 1050.0, 'I'), 0, 0, 0},
                            {false, Order(3, true, 1, 0.0, 'R', true), 0, 0, 0},
                            {false, Order(1, false, 2, 1040.0, 'R', false, "task-b"), 0, 0, 0},
                            {true, {}, 2, 1045.0, 3},
                            {true, {}, 3, 1055.0, 0},
                            {false, Order(4, true, 2, 1060.0), 0, 0, 0},
                            {true, {}, 4, 1050.0, 0}};
    CSimExchange through;
    std::vector<std::vector<CFill>> expected, got;
    std::string strError;
    long long nLastQuote = 0;
    for (const CStep& step : kSteps)
    {
        CBookArrival arrival;
        if (step.bQuote)
            expected.push_back(Quote(through, step.nNumber, step.fPrice, step.nVolume));
        else
        {
            Receive(through, step.slice, &arrival);
            expected.push_back(Fills(arrival));
        }
        CSimExchange resumed;
        ASSERT_TRUE(resumed.OpenJournal(strJournal, got.empty(), false, &strError)) << strError;
        if (nLastQuote > 0)
        {
            bool bMatched = true;
            EXPECT_TRUE(Quote(resumed, nLastQuote, 1000.0, 0, &bMatched).empty());
            EXPECT_FALSE(bMatched);
        }
        if (step.bQuote)
        {
            got.push_back(Quote(resumed, step.nNumber, step.fPrice, step.nVolume));
            nLastQuote = step.nNumber;
        }
        else
        {
            Receive(resumed, step.slice, &arrival);
            got.push_back(Fills(arrival));
        }
        ASSERT_TRUE(resumed.Commit(&strError)) << strError;
        for (const char* pszID : {"task-a:1", "task-a:3", "task-a:4", "task-b:1"})
            EXPECT_EQ(through.Book().Resting(pszID), resumed.Book().Resting(pszID)) << pszID;
        EXPECT_EQ(through.Book().Current("2330.TW"), resumed.Book().Current("2330.TW"));
        for (const char* pszTask : {"task-a", "task-b"})
            EXPECT_EQ(AccountOf(through, pszTask), AccountOf(resumed, pszTask)) << pszTask;
        EXPECT_EQ(through.Account().Averages("2330.TW", 0, 100).fTimeWeighted,
                  resumed.Account().Averages("2330.TW", 0, 100).fTimeWeighted);
    }
    EXPECT_EQ(expected, got);
    std::remove(strJournal.c_str());
}

TEST(SimExchange, AJournalOfSliceLinesAloneRestsItsSlicesAsLimitsOfTheDay)
{
    // As the exchange wrote its lines before it filled anything.
    const std::string strJournal =
        WriteFile("journal",
                  "{\"id\":\"task-a:1\",\"task\":1,\"number\":1,\"side\":\"buy\",\"product\":\"2330.TW\","
                  "\"lots\":3,\"price\":1050.0,\"t\":0,\"clock\":\"2024-03-05 09:00:00\",\"accepted\":true}\n"
                  "{\"id\":\"task-a:2\",\"task\":1,\"number\":2,\"side\":\"buy\",\"product\":\"2330.TW\","
                  "\"lots\":3,\"price\":1050.0,\"t\":30,\"clock\":\"2024-03-05 09:00:30\",\"accepted\":false,"
                  "\"reason\":\"duplicate\"}\n");
    CSimExchange exchange;
    std::string strError;
    ASSERT_TRUE(exchange.OpenJournal(strJournal, false, false, &strError)) << strError;
    EXPECT_EQ(3, exchange.Book().Resting("task-a:1"));
    EXPECT_EQ(0, exchange.LastQuote());
    EXPECT_EQ((std::vector<CFill>{{"task-a:1", 3, 1050.0}}), Quote(exchange, 1, 1045.0, 0));
    EXPECT_EQ(std::make_tuple(3LL, 3LL, 0LL, 3 * 1050.0), AccountOf(exchange, "task-a"));
    std::remove(strJournal.c_str());
}

TEST(SimExchange, ASliceFillsOnArrivalAtItsOwnProductsQuoteWhateverCameAfterIt)
{
    // Quote 1 of 2330.TW, then quote 2 of 2317.TW: a buy of 2330.TW came after quote 2 and fills at quote 1,
    // and the journal read back takes it so.
    const std::string strJournal = TempPath("journal");
    std::remove(strJournal.c_str());
    std::string strError;
    {
        CSimExchange exchange;
        ASSERT_TRUE(exchange.OpenJournal(strJournal, true, false, &strError)) << strError;
        Quote(exchange, 1, 1045.0, 3);
        Quote(exchange, 2, 150.0, 0, nullptr, "2317.TW");
        CBookArrival arrival;
        Receive(exchange, Order(1, true, 2, 1050.0), &arrival);
        EXPECT_EQ((std::vector<CFill>{{"task-a:1", 2, 1045.0}}), Fills(arrival));
        ASSERT_TRUE(exchange.Commit(&strError)) << strError;
    }
    const std::vector<json> lines = ReadJsonLines(strJournal);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(2, lines[2]["after"]);
    EXPECT_EQ(1, lines[2]["fills"][0]["quote"]);
    CSimExchange exchange;
    ASSERT_TRUE(exchange.OpenJournal(strJournal, false, false, &strError)) << strError;
    EXPECT_EQ(std::make_optional(std::make_pair(1LL, 1LL)), exchange.Book().Current("2330.TW"));
    EXPECT_EQ(2, exchange.LastQuote());
    std::remove(strJournal.c_str());
}
