// Fills at the simulated exchange as a trader meets them: hand-made paths of quotes through dasim, each with
// the fills (task, slice, lots, price, second) and the lots the conditions cancel worked out by hand from the
// rules in docs/SIMULATOR.md; and the quotes a resume passes again, which the exchange does not match twice.
#include "support/JournalFills.h"
#include "support/SimRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using nlohmann::json;

namespace
{
// A fill: task, slice number, lots, price, market second.
typedef std::tuple<int, long long, long long, double, long long> CFill;
// Lots a condition cancelled: task, slice number, lots.
typedef std::tuple<int, long long, long long> CUnfilled;

struct CPath
{
    const char* pszName;
    const char* pszScenario;
    std::vector<CFill> fills;
    std::vector<CUnfilled> unfilled;
};

// One lot of 2330.TW every 30 s at the limit 1050 (slices at +0, +30, +60, +90) unless a row says
// otherwise.
const CPath kPaths[] = {
    {"AWalkAwayLeavesTheLaterSlicesResting",
     R"({"orders": [{"product": "2330.TW", "volume": 4000, "slice": 1000, "interval": 30, "price": 1050}],
         "events": [{"at": 0, "event": "quote", "product": "2330.TW", "price": 1050},
                    {"at": 10, "event": "quote", "product": "2330.TW", "price": 1055},
                    {"at": 40, "event": "quote", "product": "2330.TW", "price": 1060},
                    {"at": 70, "event": "quote", "product": "2330.TW", "price": 1065}]})",
     {{1, 1, 1, 1050.0, 0}},
     {}},
    {"APathThatComesBackFillsTheRestingSlicesAtTheirLimit",
     R"({"orders": [{"product": "2330.TW", "volume": 4000, "slice": 1000, "interval": 30, "price": 1050}],
         "events": [{"at": 0, "event": "quote", "product": "2330.TW", "price": 1050},
                    {"at": 10, "event": "quote", "product": "2330.TW", "price": 1055},
                    {"at": 40, "event": "quote", "product": "2330.TW", "price": 1060},
                    {"at": 100, "event": "quote", "product": "2330.TW", "price": 1045}]})",
     {{1, 1, 1, 1050.0, 0}, {1, 2, 1, 1050.0, 100}, {1, 3, 1, 1050.0, 100}, {1, 4, 1, 1050.0, 100}},
     {}},
    // A slice that crosses the current quote as it arrives fills at the quote's price.
    {"ASliceCrossingOnArrivalFillsAtTheQuote",
     R"({"orders": [{"product": "2330.TW", "volume": 2000, "slice": 1000, "interval": 30, "price": 1050}],
         "events": [{"at": 0, "event": "quote", "product": "2330.TW", "price": 1045},
                    {"at": 20, "event": "quote", "product": "2330.TW", "price": 1040}]})",
     {{1, 1, 1, 1045.0, 0}, {1, 2, 1, 1040.0, 30}},
     {}},
    // A sell limit fills at or above it: the first at +20 at its limit, the second on arrival at the quote.
    {"ASellFillsAtOrAboveItsLimit",
     R"({"orders": [{"product": "2317.TW", "side": "sell", "volume": 2000, "slice": 1000, "interval": 30,
                     "price": 150.5}],
         "events": [{"at": 0, "event": "quote", "product": "2317.TW", "price": 150},
                    {"at": 20, "event": "quote", "product": "2317.TW", "price": 151}]})",
     {{1, 1, 1, 150.5, 20}, {1, 2, 1, 151.0, 30}},
     {}},
    // IOC: what the current quote has now; slice 2 meets 1055, above its limit, and is cancelled whole.
    {"AnIocSliceTakesWhatIsThereNowAndTheRestIsCancelled",
     R"({"orders": [{"product": "2330.TW", "volume": 3000, "slice": 1000, "interval": 30, "price": 1050,
                     "cond": "IOC"}],
         "events": [{"at": 0, "event": "quote", "product": "2330.TW", "price": 1050},
                    {"at": 10, "event": "quote", "product": "2330.TW", "price": 1055},
                    {"at": 40, "event": "quote", "product": "2330.TW", "price": 1045}]})",
     {{1, 1, 1, 1050.0, 0}, {1, 3, 1, 1045.0, 60}},
     {{1, 2, 1}}},
    {"AnIocSliceTakesWhatTheQuotesVolumeHasLeft",
     R"({"orders": [{"product": "2330.TW", "volume": 3000, "slice": 3000, "interval": 30, "price": 1050,
                     "cond": "IOC"}],
         "events": [{"at": 0, "event": "quote", "product": "2330.TW", "price": 1050, "volume": 2}]})",
     {{1, 1, 2, 1050.0, 0}},
     {{1, 1, 1}}},
    // FOK: whole or nothing. The first order's 3 lots meet a quote of 2 and are cancelled whole; the second,
    // placed at +10, meets a quote of 5 and fills whole.
    {"AFokSliceFillsWholeOrIsCancelledWhole",
     R"({"orders": [{"product": "2330.TW", "volume": 3000, "slice": 3000, "interval": 30, "price": 1050,
                     "cond": "FOK"},
                    {"product": "2330.TW", "volume": 3000, "slice": 3000, "interval": 30, "price": 1050,
                     "cond": "FOK", "at": 10}],
         "events": [{"at": 0, "event": "quote", "product": "2330.TW", "price": 1050, "volume": 2},
                    {"at": 10, "event": "quote", "product": "2330.TW", "price": 1045, "volume": 5}]})",
     {{2, 1, 3, 1045.0, 10}},
     {{1, 1, 3}}},
    {"AnIocOrFokSliceWithNoQuoteYetIsCancelledWhole",
     R"({"orders": [{"product": "2330.TW", "volume": 2000, "slice": 2000, "interval": 30, "price": 1050,
                     "cond": "IOC"},
                    {"product": "2317.TW", "volume": 1000, "slice": 1000, "interval": 30, "price": 150,
                     "cond": "FOK"}]})",
     {},
     {{1, 1, 2}, {2, 1, 1}}},
    // Two slices of 2 lots: a quote of 1 lot fills half of the first; the second arrives at +30 against a
    // quote with nothing left and rests; a quote of 2 at +40 goes to the earlier slice first; the last lot
    // fills at +50.
    {"AVolumeLimitedFillLeavesTheRestWaitingForALaterQuote",
     R"({"orders": [{"product": "2330.TW", "volume": 4000, "slice": 2000, "interval": 30, "price": 1050}],
         "events": [{"at": 0, "event": "quote", "product": "2330.TW", "price": 1060},
                    {"at": 10, "event": "quote", "product": "2330.TW", "price": 1050, "volume": 1},
                    {"at": 40, "event": "quote", "product": "2330.TW", "price": 1045, "volume": 2},
                    {"at": 50, "event": "quote", "product": "2330.TW", "price": 1050}]})",
     {{1, 1, 1, 1050.0, 10}, {1, 1, 1, 1050.0, 40}, {1, 2, 1, 1050.0, 40}, {1, 2, 1, 1050.0, 50}},
     {}},
    // Priced by the market: each slice rests until the next quote and fills at its price.
    {"MarketPricedSlicesFillAtTheNextQuote",
     R"({"orders": [{"product": "2330.TW", "volume": 2000, "slice": 1000, "interval": 30,
                     "price-type": "market"}],
         "events": [{"at": 0, "event": "quote", "product": "2330.TW", "price": 1050},
                    {"at": 10, "event": "quote", "product": "2330.TW", "price": 1055},
                    {"at": 40, "event": "quote", "product": "2330.TW", "price": 1040},
                    {"at": 45, "event": "quote", "product": "2330.TW", "price": 1045}]})",
     {{1, 1, 1, 1055.0, 10}, {1, 2, 1, 1040.0, 40}},
     {}},
    // A market-priced IOC takes the current quote at once, within its volume.
    {"AMarketPricedIocTakesTheCurrentQuote",
     R"({"orders": [{"product": "2330.TW", "volume": 3000, "slice": 3000, "interval": 30,
                     "price-type": "market", "cond": "IOC"}],
         "events": [{"at": 0, "event": "quote", "product": "2330.TW", "price": 1055, "volume": 2}]})",
     {{1, 1, 2, 1055.0, 0}},
     {{1, 1, 1}}},
};

void PrintTo(const CPath& path, std::ostream* pOut)
{
    *pOut << path.pszName;
}

class SimulatorFills : public ::testing::TestWithParam<CPath>
{
};
} // namespace

TEST_P(SimulatorFills, GiveExactlyTheFillsWorkedOutByHand)
{
    const CPath& path = GetParam();
    const std::string strScenario = WriteFile("path.json", path.pszScenario);
    const CSimRun run = RunSim({"--scenario", strScenario});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    std::vector<CFill> fills;
    for (const json& fill : run.Of("fill"))
        fills.emplace_back(fill["task"].get<int>(), fill["number"].get<long long>(),
                           fill["lots"].get<long long>(), fill["price"].get<double>(),
                           fill["t"].get<long long>());
    std::vector<CUnfilled> unfilled;
    for (const json& event : run.Of("unfilled"))
        unfilled.emplace_back(event["task"].get<int>(), event["number"].get<long long>(),
                              event["lots"].get<long long>());
    EXPECT_EQ(path.fills, fills);
    EXPECT_EQ(path.unfilled, unfilled);
    std::remove(strScenario.c_str());
}

INSTANTIATE_TEST_SUITE_P(Paths, SimulatorFills, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<CPath>& info) { return info.param.pszName; });

TEST(SimulatorFillsResumed, AResumeGoesOnFromTheQuoteAfterItsLastBatchAtItsOwnSecond)
{
    // Quotes alone write no snapshot, but each batch record says how far the run got: killed after its
    // second batch (+30), the run leaves a store whose snapshot still has quotes 1 to 3 to come (quote 2
    // filled slice 1) and whose record has passed them. The resume goes on from quote 4 at +40, and the
    // whole day, the killed run to its second batch and the resume after it, is the day run without a kill,
    // quote for quote.
    const std::string strStore = TempPath("store.json");
    const std::string strScenario = WriteFile("path.json", R"({
        "orders": [{"product": "2330.TW", "volume": 4000, "slice": 1000, "interval": 30, "price": 1050}],
        "events": [{"at": 5, "event": "quote", "product": "2330.TW", "price": 1055, "volume": 1},
                   {"at": 10, "event": "quote", "product": "2330.TW", "price": 1045, "volume": 1},
                   {"at": 20, "event": "quote", "product": "2330.TW", "price": 1060},
                   {"at": 40, "event": "quote", "product": "2330.TW", "price": 1045, "volume": 1},
                   {"at": 100, "event": "quote", "product": "2330.TW", "price": 1040}]})");
    // The quotes of a run as the stream shows them: number, second, a replay.
    typedef std::tuple<long long, long long, bool> CSeen;
    const auto quotesOf = [](const CSimRun& run)
    {
        std::vector<CSeen> quotes;
        for (const json& event : run.Of("quote"))
            if (!event.contains("task"))
                quotes.emplace_back(event["number"].get<long long>(), event["t"].get<long long>(),
                                    event.value("replay", false));
        return quotes;
    };
    RemoveStore(strStore);
    const CSimRun whole = RunSim({"--scenario", strScenario, "--start", kStart});
    ASSERT_EQ(0, whole.process.nExit) << whole.process.strErr;
    const std::vector<CSeen> day = quotesOf(whole);
    ASSERT_EQ(5u, day.size());
    {
        const CScopedEnvironment crash("DASIM_CRASH_AT", "after-batch:2");
        ASSERT_TRUE(
            RunProcess(DA_SIM_EXECUTABLE, {"--scenario", strScenario, "--store", strStore, "--start", kStart})
                .bKilled);
    }
    const CSimRun resumed = RunSim({"--resume", strStore, "--store", strStore});
    ASSERT_EQ(0, resumed.process.nExit) << resumed.process.strErr;
    // The killed run passed quotes 1 to 3 before its second batch; the resume passes the rest, each once
    // and at its own second.
    EXPECT_EQ(std::vector<CSeen>(day.begin() + 3, day.end()), quotesOf(resumed));
    // Its fills are those of the whole day's quotes 4 and 5; none of the killed run is shown again.
    const auto fillsFrom = [](const CSimRun& run, long long nQuote)
    {
        std::vector<std::tuple<long long, long long>> fills; // slice, quote
        for (const json& fill : run.Of("fill"))
            if (fill["quote"].get<long long>() >= nQuote)
                fills.emplace_back(fill["number"].get<long long>(), fill["quote"].get<long long>());
        return fills;
    };
    EXPECT_EQ(fillsFrom(whole, 4), fillsFrom(resumed, 0));
    // The exchange matched each quote once over both runs, and its fills are those of its quotes.
    const std::vector<json> lines = ReadJsonLines(strStore + ".exchange");
    const CJournalFills fills = JudgeJournalFills(lines, 5);
    EXPECT_EQ("", fills.strWrong);
    EXPECT_EQ(4, fills.nFills);
    RemoveStore(strStore);
    std::remove(strScenario.c_str());
}

TEST(SimulatorFillsResumed, AStoreWhoseRecordsSayNoPositionPassesItsQuotesAgain)
{
    // A store written before records said how far the run got: its quotes to come since the snapshot are
    // passed again at the resume's first second, and the exchange, whose journal has them, matches none
    // twice.
    const std::string strStore = TempPath("store.json");
    const std::string strScenario = WriteFile("path.json", R"({
        "orders": [{"product": "2330.TW", "volume": 4000, "slice": 1000, "interval": 30, "price": 1050}],
        "events": [{"at": 5, "event": "quote", "product": "2330.TW", "price": 1055, "volume": 1},
                   {"at": 10, "event": "quote", "product": "2330.TW", "price": 1045, "volume": 1},
                   {"at": 20, "event": "quote", "product": "2330.TW", "price": 1060},
                   {"at": 40, "event": "quote", "product": "2330.TW", "price": 1045, "volume": 1},
                   {"at": 100, "event": "quote", "product": "2330.TW", "price": 1040}]})");
    RemoveStore(strStore);
    {
        const CScopedEnvironment crash("DASIM_CRASH_AT", "after-batch:2");
        ASSERT_TRUE(
            RunProcess(DA_SIM_EXECUTABLE, {"--scenario", strScenario, "--store", strStore, "--start", kStart})
                .bKilled);
    }
    // The records as an older run wrote them.
    std::string strRecords;
    for (json record : ReadJsonLines(strStore + ".batches"))
    {
        ASSERT_TRUE(record.contains("passed")) << record.dump();
        record.erase("passed");
        strRecords += record.dump() + "\n";
    }
    std::ofstream(strStore + ".batches", std::ios::binary) << strRecords;
    const CSimRun resumed = RunSim({"--resume", strStore, "--store", strStore});
    ASSERT_EQ(0, resumed.process.nExit) << resumed.process.strErr;
    typedef std::tuple<long long, long long, bool> CQuote; // number (0: a send), second, a replay
    std::vector<CQuote> quotes;
    for (const json& event : resumed.events)
    {
        if (event["event"] == "send")
            quotes.emplace_back(0, event["t"].get<long long>(), false);
        if (event["event"] == "quote" && !event.contains("task"))
            quotes.emplace_back(event["number"].get<long long>(), event["t"].get<long long>(),
                                event.value("replay", false));
    }
    ASSERT_GE(quotes.size(), 4u);
    EXPECT_EQ((std::vector<CQuote>{{1, 30, true}, {2, 30, true}, {3, 30, true}, {0, 30, false}}),
              std::vector<CQuote>(quotes.begin(), quotes.begin() + 4));
    const CJournalFills fills = JudgeJournalFills(ReadJsonLines(strStore + ".exchange"), 5);
    EXPECT_EQ("", fills.strWrong);
    EXPECT_EQ(4, fills.nFills);
    for (const json& fill : resumed.Of("fill"))
        EXPECT_GE(fill["quote"].get<long long>(), 4) << fill.dump();
    RemoveStore(strStore);
    std::remove(strScenario.c_str());
}

TEST(SimulatorFillsStored, ADayOfQuotesWritesTheStoreOnlyWhenMoreThanAQuoteChanged)
{
    // 1,000 quotes over an order of 4 batches: the store is written at the start, at the order and at the
    // end, and each batch is a record; a snapshot for each quote would make the store's writing grow as the
    // square of the day.
    json scenario = json::parse(R"({"orders": [{"product": "2330.TW", "volume": 4000, "slice": 1000,
                                                "interval": 30, "price": 1050}], "events": []})");
    for (int i = 0; i < 1000; ++i)
        scenario["events"].push_back({{"at", i / 5},
                                      {"event", "quote"},
                                      {"product", "2330.TW"},
                                      {"price", i % 2 == 0 ? 1045 : 1055},
                                      {"volume", 1}});
    const std::string strScenario = WriteFile("day.json", scenario.dump());
    const std::string strStore = TempPath("store.json");
    RemoveStore(strStore);
    const CSimRun run = RunSim({"--scenario", strScenario, "--store", strStore, "--no-fsync"});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    const json& end = run.events.back();
    ASSERT_EQ("end", end["event"]);
    EXPECT_LE(end["store"]["snapshots"].get<long long>(), 4) << end.dump();
    EXPECT_EQ(4, end["store"]["records"].get<long long>()) << end.dump();
    EXPECT_EQ(4u, run.Of("fill").size());
    RemoveStore(strStore);
    std::remove(strScenario.c_str());
}
