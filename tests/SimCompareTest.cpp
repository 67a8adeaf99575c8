// dasim --compare (and a scenario's "compare") as a user runs it: settings that say no setting are refused
// before anything is sent, and a small day of quotes whose fills are worked out by hand gives the table's
// rows, the run as given first.
#include "support/SimRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nlohmann::json;

TEST(SimulatorCompare, RefusesSettingsThatSayNoSettingBeforeAnythingIsSent)
{
    const std::string strScenario =
        WriteFile("bad.json", R"({"orders": [{"price": 1050}], "compare": {"slice": [1000, 0]}})");
    const std::string strStore = TempPath("store.json");
    RemoveStore(strStore);
    const struct
    {
        std::vector<std::string> args;
        const char* pszError;
    } cases[] = {
        {{"--compare", "slice=0"}, "--compare: slice must be a whole number from 1"},
        {{"--compare", "speed=3"}, "--compare: unknown key 'speed'"},
        {{"--compare", "slice=1000,,interval=10"}, "--compare: 'slice=1000,,interval=10' has an empty part"},
        {{"--compare", "interval=10/10"}, "--compare: interval 10 is listed twice"},
        {{"--scenario", strScenario}, "bad.json: compare: slice must be a whole number from 1"},
        {{"--compare", "slice=1000", "--resume", strStore},
         "--compare: a comparison runs the whole day again"},
    };
    for (const auto& c : cases)
    {
        const CSimRun run = RunSim(c.args);
        EXPECT_EQ(2, run.process.nExit) << c.pszError;
        EXPECT_NE(std::string::npos, run.process.strErr.find(c.pszError)) << run.process.strErr;
        EXPECT_TRUE(run.Of("send").empty()) << c.pszError;
        EXPECT_TRUE(run.Of("compare").empty()) << c.pszError;
    }
    // On the computer's clock (without the test's --start; --until 0 keeps a run that got through short).
    const CProcessResult realTime =
        RunProcess(DA_SIM_EXECUTABLE, {"--compare", "slice=1000", "--real-time", "--until", "0"});
    EXPECT_EQ(2, realTime.nExit);
    EXPECT_NE(std::string::npos, realTime.strErr.find("--compare: a comparison on the computer's clock"))
        << realTime.strErr;
    std::remove(strScenario.c_str());
}

namespace
{
// The day of SimCostTest: a buy of 6 lots in slices of 2 every 20 s at the limit 1050 over quotes of 1050
// from +0, 1060 from +20, 1045 from +40 and 1055 from +60.
const char kDay[] = R"({"orders": [{"product": "2330.TW", "volume": 6000, "slice": 2000, "interval": 20,
                                    "price": 1050}],
    "events": [{"at": 0, "event": "quote", "product": "2330.TW", "price": 1050},
               {"at": 20, "event": "quote", "product": "2330.TW", "price": 1060},
               {"at": 40, "event": "quote", "product": "2330.TW", "price": 1045},
               {"at": 60, "event": "quote", "product": "2330.TW", "price": 1055}]})";
} // namespace

// As given (2000 every 20 s): every lot filled, 6290 / 6 on average against 1055 over +0 to +40. Every 40
// s: 2 lots fill at 1050 at +0 and 2 at 1045 at +40, and the third slice, sent at +80 into 1055, rests, so
// the span runs to +80: (1050 + 1060 + 1045 + 1055) x 20 / 80 = 1052.5, and 1047.5 paid is 5 below, one
// tick, 20000 for 4 lots; the 2 resting lots at the last quote, 1055, are 2.5 above it, half a tick and
// 5000: -15000 in all, half a tick a unit of the 6 lots. One slice of 6000 meets 1050 at +0: no cost,
// whatever the interval. 2000 every 20 s is the run as given and is not run again.
TEST(SimulatorCompare, TheTableHasARowPerSettingTheRunAsGivenFirst)
{
    const std::string strScenario = WriteFile("day.json", kDay);
    const std::vector<std::string> args = {"--scenario", strScenario, "--compare",
                                           "slice=2000/6000,interval=20/40"};
    const CSimRun run = RunSim(args);
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    const std::vector<json> compares = run.Of("compare");
    ASSERT_EQ(1u, compares.size());
    const json& settings = compares.front()["settings"];
    const struct
    {
        bool bGiven;
        int nSlice, nInterval; // 0: as given
        long long nSent, nFilled, nResting;
        double fAverage, fTwap, fTicks, fMoney;
        double fUnfilledTicks, fUnfilledMoney, fTotalTicks, fTotalMoney;
        long long nLastFill;
    } rows[] = {{true, 0, 0, 6, 6, 0, 6290.0 / 6, 1055.0, (6290.0 / 6 - 1055) / 5, -40000.0, 0.0, 0.0,
                 (6290.0 / 6 - 1055) / 5, -40000.0, 40},
                {false, 2000, 40, 6, 4, 2, 1047.5, 1052.5, -1.0, -20000.0, 0.5, 5000.0, -0.5, -15000.0, 40},
                {false, 6000, 20, 6, 6, 0, 1050.0, 1050.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0},
                {false, 6000, 40, 6, 6, 0, 1050.0, 1050.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0}};
    ASSERT_EQ(std::size(rows), settings.size()) << settings.dump();
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const json& setting = settings[i];
        EXPECT_EQ(rows[i].bGiven, setting["asGiven"].get<bool>()) << i;
        EXPECT_EQ(0, setting["exit"]) << i;
        if (rows[i].nSlice != 0)
        {
            EXPECT_EQ(rows[i].nSlice, setting["slice"]) << i;
            EXPECT_EQ(rows[i].nInterval, setting["interval"]) << i;
        }
        ASSERT_EQ(1u, setting["tasks"].size()) << i;
        const json& task = setting["tasks"][0];
        EXPECT_EQ(rows[i].nSent, task["lotsSent"]) << i;
        EXPECT_EQ(rows[i].nFilled, task["lotsFilled"]) << i;
        EXPECT_EQ(rows[i].nResting, task["lotsResting"]) << i;
        EXPECT_NEAR(rows[i].fAverage, task["averageFill"].get<double>(), 1e-9) << i;
        EXPECT_NEAR(rows[i].fTwap, task["twap"].get<double>(), 1e-9) << i;
        EXPECT_NEAR(rows[i].fTicks, task["costTicks"].get<double>(), 1e-9) << i;
        EXPECT_NEAR(rows[i].fMoney, task["costMoney"].get<double>(), 1e-6) << i;
        EXPECT_EQ(rows[i].nResting, task["lotsUnfilled"]) << i;
        EXPECT_NEAR(rows[i].fUnfilledTicks, task["unfilledCostTicks"].get<double>(), 1e-9) << i;
        EXPECT_NEAR(rows[i].fUnfilledMoney, task["unfilledCostMoney"].get<double>(), 1e-6) << i;
        EXPECT_NEAR(rows[i].fTotalTicks, task["totalCostTicks"].get<double>(), 1e-9) << i;
        EXPECT_NEAR(rows[i].fTotalMoney, task["totalCostMoney"].get<double>(), 1e-6) << i;
        EXPECT_EQ(rows[i].nLastFill, task["lastFill"]) << i;
    }

    // The table a person reads, under the run's own timeline.
    const CSimRun timeline = RunSim(args, false);
    ASSERT_EQ(0, timeline.process.nExit) << timeline.process.strErr;
    for (
        const char* pszLine :
        {"dasim: the same day with 3 other settings (--compare), the run as given first;",
         "              setting   slice  interval  sent  filled  resting  average fill  TWAP     cost ticks  "
         "cost money  unfilled ticks  total ticks  total money  last fill\n",
         "              as given  2000   20 s      6     6       0        1048.3333     1055.00  -1.33       "
         "-40000.00   0.00            -1.33        -40000.00    +40s 09:00:40\n",
         "              1         2000   40 s      6     4       2        1047.50       1052.50  -1.00       "
         "-20000.00   +0.50           -0.50        -15000.00    +40s 09:00:40\n",
         "              2         6000   20 s      6     6       0        1050.00       1050.00  0.00        "
         "0.00        0.00            0.00         0.00         +0s 09:00:00\n"})
        EXPECT_NE(std::string::npos, timeline.process.strOut.find(pszLine)) << pszLine << "\n"
                                                                            << timeline.process.strOut;
    std::remove(strScenario.c_str());
}
