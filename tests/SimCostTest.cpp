// What the end of a run says a schedule cost, as a user reads it in the timeline and a program in the event
// stream, for a small day of quotes whose fills are worked out by hand.
#include "support/SimRun.h"

#include <gtest/gtest.h>

#include <string>

using nlohmann::json;

namespace
{
// A buy of 6 lots of 2330.TW in slices of 2 every 20 s at the limit 1050, over quotes of 1050 from +0, 1060
// from +20, 1045 from +40 and 1055 from +60. The first slice meets 1050 as it arrives and fills at it; the
// second, sent at +20 into 1060, rests until 1045 comes at +40 and fills at its limit, 1050; the third,
// sent at +40, meets 1045 and fills at it. 6290 / 6 = 1048.3333 on average, the last fill at +40; over +0
// to +40 the quotes were 1050 for 20 s and 1060 for 20 s, 1055 on average: the buy paid 6.6667 below it,
// 1.3333 ticks of 5 and 6.6667 x 6 lots x 1000 units = 40000 in money, a saving.
const char kDay[] = R"({"orders": [{"product": "2330.TW", "volume": 6000, "slice": 2000, "interval": 20,
                                    "price": 1050}],
    "events": [{"at": 0, "event": "quote", "product": "2330.TW", "price": 1050},
               {"at": 20, "event": "quote", "product": "2330.TW", "price": 1060},
               {"at": 40, "event": "quote", "product": "2330.TW", "price": 1045},
               {"at": 60, "event": "quote", "product": "2330.TW", "price": 1055}]})";
} // namespace

TEST(SimulatorCost, TheEndOfARunSaysWhatTheScheduleCost)
{
    const std::string strScenario = WriteFile("day.json", kDay);
    const CSimRun run = RunSim({"--scenario", strScenario});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    const std::vector<json> costs = run.Of("cost");
    ASSERT_EQ(1u, costs.size());
    const json& cost = costs.front();
    EXPECT_EQ(60, cost["t"]);
    EXPECT_EQ(1, cost["task"]);
    EXPECT_EQ("buy", cost["side"]);
    EXPECT_EQ("2330.TW", cost["product"]);
    EXPECT_EQ(6, cost["lotsSent"]);
    EXPECT_EQ(6, cost["lotsFilled"]);
    EXPECT_EQ(0, cost["lotsResting"]);
    EXPECT_EQ(0, cost["lotsCancelled"]);
    EXPECT_EQ(1000, cost["lot"]);
    EXPECT_NEAR(6290.0 / 6, cost["averageFill"].get<double>(), 1e-9);
    EXPECT_EQ(40, cost["lastFill"]);
    EXPECT_EQ(0, cost["from"]);
    EXPECT_EQ(40, cost["to"]);
    EXPECT_EQ(false, cost["toEnd"]);
    EXPECT_NEAR(1055.0, cost["twap"].get<double>(), 1e-9);
    EXPECT_FALSE(cost.contains("vwap")); // the day's quotes carry no volumes
    EXPECT_NEAR(6290.0 / 6 - 1055, cost["cost"].get<double>(), 1e-9);
    EXPECT_NEAR(5.0, cost["tick"].get<double>(), 1e-12);
    EXPECT_NEAR((6290.0 / 6 - 1055) / 5, cost["costTicks"].get<double>(), 1e-9);
    EXPECT_NEAR(-40000.0, cost["costMoney"].get<double>(), 1e-6);
    // Every lot filled: nothing left to value at the span's last quote, 1045, and the total is the fills'.
    EXPECT_NEAR(1045.0, cost["lastQuote"].get<double>(), 1e-9);
    EXPECT_EQ(0, cost["lotsUnfilled"]);
    EXPECT_EQ(0.0, cost["unfilledCost"].get<double>());
    EXPECT_EQ(0.0, cost["unfilledCostMoney"].get<double>());
    EXPECT_NEAR(-40000.0, cost["totalCostMoney"].get<double>(), 1e-6);
    EXPECT_NEAR((6290.0 / 6 - 1055) / 5, cost["totalCostTicks"].get<double>(), 1e-9);
    // The cost comes before the run's summary.
    ASSERT_FALSE(run.Of("end").empty());
    const auto at = [&](const char* pszEvent)
    {
        return std::find_if(run.events.begin(), run.events.end(),
                            [&](const json& event) { return event.value("event", "") == pszEvent; }) -
               run.events.begin();
    };
    EXPECT_LT(at("cost"), at("end"));

    const CSimRun timeline = RunSim({"--scenario", strScenario}, false);
    ASSERT_EQ(0, timeline.process.nExit) << timeline.process.strErr;
    for (const char* pszLine : {"[+60s 09:01:00] cost       #1 買 2330.TW: 6 lots sent, 6 filled, 0 resting; "
                                "average fill 1048.3333, "
                                "the last fill [+40s 09:00:40]\n",
                                "\n              quotes from +0s to +40s: 1055.00 time-weighted\n",
                                "\n              paid 6.6667 below the time-weighted average: a saving of "
                                "1.33 ticks (a tick 5.00 at the "
                                "average), 40000.00 in money for 6 lots of 1000 units\n"})
        EXPECT_NE(std::string::npos, timeline.process.strOut.find(pszLine)) << pszLine << "\n"
                                                                            << timeline.process.strOut;
    std::remove(strScenario.c_str());
}

// The same day every 40 s: 2 lots fill at 1050 at +0 and 2 at 1045 at +40; the third slice, sent at +80
// into 1055, rests, so the span runs to the end, +80, at 1052.5 time-weighted. The 2 resting lots at the
// last quote, 1055, are 2.5 above it: half a tick and 5000, against the fills' saving of 20000.
TEST(SimulatorCost, TheEndOfARunValuesTheLotsLeftUnfilled)
{
    std::string strDay = kDay;
    const std::string strGiven = "\"interval\": 20";
    strDay.replace(strDay.find(strGiven), strGiven.size(), "\"interval\": 40");
    const std::string strScenario = WriteFile("day.json", strDay);
    const CSimRun timeline = RunSim({"--scenario", strScenario}, false);
    ASSERT_EQ(0, timeline.process.nExit) << timeline.process.strErr;
    for (const char* pszLine :
         {"\n              quotes from +0s to +80s, the end of the run, as lots still rest: 1052.50 "
          "time-weighted\n",
          "\n              paid 5.00 below the time-weighted average: a saving of 1.00 ticks (a tick 5.00 at "
          "the average), 20000.00 in money for 4 lots of 1000 units\n",
          "\n              left unfilled: 2 lots (2 resting) at the span's last quote, 1055.00, 2.50 above "
          "the "
          "time-weighted average: a cost of 0.50 ticks, 5000.00 in money\n",
          "\n              in all, filled and unfilled: a saving of 0.50 ticks, 15000.00 in money for 6 lots "
          "sent (the ticks a unit of every lot sent)\n"})
        EXPECT_NE(std::string::npos, timeline.process.strOut.find(pszLine)) << pszLine << "\n"
                                                                            << timeline.process.strOut;
    std::remove(strScenario.c_str());
}

// A run ended at +40, after its last slice, and resumed gives the whole day's cost, as one run does: the
// exchange's journal brings back the fills and the quotes before the resume. (A resume in the middle of the
// order would re-time the restored slices from the restore on, another schedule.)
TEST(SimulatorCost, AResumedRunSaysTheWholeDaysCost)
{
    const std::string strScenario = WriteFile("day.json", kDay);
    const std::string strStore = TempPath("store.json");
    RemoveStore(strStore);
    const CSimRun whole = RunSim({"--scenario", strScenario});
    const CSimRun first = RunSim({"--scenario", strScenario, "--store", strStore, "--until", "40"});
    ASSERT_EQ(0, first.process.nExit) << first.process.strErr;
    const CSimRun resumed = RunSim({"--resume", strStore});
    ASSERT_EQ(0, resumed.process.nExit) << resumed.process.strErr;
    ASSERT_EQ(1u, whole.Of("cost").size());
    ASSERT_EQ(1u, resumed.Of("cost").size());
    json expected = whole.Of("cost").front(), actual = resumed.Of("cost").front();
    for (json* pCost : {&expected, &actual})
        for (const char* pszKey : {"id", "clock"})
            pCost->erase(pszKey);
    EXPECT_EQ(expected, actual);
    RemoveStore(strStore);
    std::remove(strScenario.c_str());
}
