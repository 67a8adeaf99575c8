// The example scenarios of examples/ run as a user runs them (dasim --scenario examples/FILE) and end as
// their descriptions say: the batches at their moments, the lots sent, and each task's last status.
#include "support/SimRun.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
struct CTaskEnd
{
    int nTask;
    const char* pszStatus; // UTF-8
    int nLotsSent;
    int nLotsTotal;
};

struct CExample
{
    const char* pszFile;
    long long nEnd;                                              // the market second the run ends at
    std::vector<std::pair<long long, std::vector<int>>> batches; // moment and lots of each slice
    std::vector<CTaskEnd> tasks;
};

class SimulatorExample : public ::testing::TestWithParam<CExample>
{
};

const char kDone[] = "已完成";

INSTANTIATE_TEST_SUITE_P(
    Examples, SimulatorExample,
    ::testing::Values(
        // 10 lots in slices of 3 every 30 s: 3, 3, 3 and the last lot.
        CExample{"default-order.json", 90, {{0, {3}}, {30, {3}}, {60, {3}}, {90, {1}}}, {{1, kDone, 10, 10}}},
        // Stopped at +40 s, started at +70 s: the slice due at +60 s goes at the start, the last 30 s later.
        CExample{"stop-start.json", 100, {{0, {3}}, {30, {3}}, {70, {3}}, {100, {1}}}, {{1, kDone, 10, 10}}},
        // Slicing 1 re-timed at +45 s (its next slice goes at once), cancelled at +80 s with one slice left.
        CExample{
            "cancel-reschedule.json", 80, {{0, {2}}, {30, {2}}, {45, {2}}, {75, {2}}}, {{1, kDone, 8, 10}}},
        // A buy of 2330.TW from +0 s and a sell of 2317.TW from +15 s, each on its own interval.
        CExample{"two-orders.json",
                 95,
                 {{0, {2}}, {15, {1}}, {30, {2}}, {35, {1}}, {55, {1}}, {60, {2}}, {75, {1}}, {95, {1}}},
                 {{1, kDone, 6, 6}, {2, kDone, 5, 5}}},
        // The terminal restarts at +45 s: the restored slices are due from then on, 30 s apart.
        CExample{"restart.json", 75, {{0, {3}}, {30, {3}}, {45, {3}}, {75, {1}}}, {{1, kDone, 10, 10}}},
        // A market-priced order, sliced at the quote it is placed at.
        CExample{"market-price.json", 60, {{0, {2}}, {30, {2}}, {60, {1}}}, {{1, kDone, 5, 5}}},
        // A sell priced two ticks from the quote.
        CExample{"ticks.json", 60, {{0, {1}}, {20, {1}}, {40, {1}}, {60, {1}}}, {{1, kDone, 4, 4}}},
        // The recorded day of quotes (recorded-day.csv) with its order, 2 lots every 30 s at the first quote,
        // 1050, the last slice at +120 s; the day runs to +300 s. It is compared with other settings after
        // it.
        CExample{
            "sweep.json", 300, {{0, {2}}, {30, {2}}, {60, {2}}, {90, {2}}, {120, {2}}}, {{1, kDone, 10, 10}}},
        // Stop, start, restart, re-time every slice, cancel every slice: 14 of 20 lots.
        CExample{"all-acts.json",
                 120,
                 {{0, {2}}, {20, {2}}, {50, {2}}, {70, {2}}, {80, {2}}, {95, {2}}, {115, {2}}},
                 {{1, kDone, 14, 20}}}),
    [](const ::testing::TestParamInfo<CExample>& info)
    {
        std::string strName;
        for (const char* p = info.param.pszFile; *p != '.'; ++p)
            if (*p != '-')
                strName += *p;
        return strName;
    });
} // namespace

TEST_P(SimulatorExample, EndsAsItsDescriptionSays)
{
    const CExample& example = GetParam();
    const CSimRun run = RunSim({"--scenario", std::string(DA_EXAMPLES_DIR) + "/" + example.pszFile});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    EXPECT_EQ("", run.process.strErr);
    EXPECT_EQ(example.batches, run.Batches());

    const std::vector<SimRun::json> ends = run.Of("end");
    ASSERT_EQ(1u, ends.size());
    const SimRun::json& end = ends.front();
    EXPECT_EQ(example.nEnd, end["t"].get<long long>());
    EXPECT_EQ(static_cast<long long>(example.batches.size()), end["batches"].get<long long>());
    long long nLots = 0;
    for (const auto& batch : example.batches)
        for (const int n : batch.second)
            nLots += n;
    EXPECT_EQ(nLots, end["lots"].get<long long>());
    ASSERT_EQ(example.tasks.size(), end["states"].size());
    for (size_t i = 0; i < example.tasks.size(); ++i)
    {
        const SimRun::json& state = end["states"][i];
        EXPECT_EQ(example.tasks[i].nTask, state["task"].get<int>());
        EXPECT_EQ(example.tasks[i].pszStatus, state["statusText"].get<std::string>());
        EXPECT_EQ(example.tasks[i].nLotsSent, state["lotsSent"].get<int>());
        EXPECT_EQ(example.tasks[i].nLotsTotal, state["lotsTotal"].get<int>());
    }
}

// A chase order is priced from the quote at each slicing: a sell two ticks below 150.50.
TEST(SimulatorExamples, TheTicksExampleSellsTwoTicksBelowTheQuote)
{
    const CSimRun run = RunSim({"--scenario", std::string(DA_EXAMPLES_DIR) + "/ticks.json"});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    for (const SimRun::json& send : run.Of("send"))
        EXPECT_DOUBLE_EQ(149.5, send["slices"][0]["price"].get<double>());
}

// The recorded day (examples/recorded-day.csv, the order of examples/README.md on the command line) walks
// away from the limit after the first slice and comes back: every lot fills at 1050,
// the last at +150 s, against 1056 time-weighted over +0 to +150 s (1050 for 10 s, 1055 for 10, 1060 for
// 10, 1065 for 10, 1060 for 10, 1055 for 20, 1050 for 10, 1045 for 10, 1050 for 10, 1055 for 10, 1060 for
// 10, 1065 for 10, 1060 for 10, 1055 for 10: 158400 / 150): a saving of 1.2 ticks of 5. The sweep compares
// it with eight other settings; slices of 1000 every 30 s leave 4 lots resting when the market climbs away.
TEST(SimulatorExamples, TheRecordedDaysCostAndTheSweepsTable)
{
    const CSimRun day =
        RunSim({"--quotes", std::string(DA_EXAMPLES_DIR) + "/recorded-day.csv", "--slice", "2000"});
    ASSERT_EQ(0, day.process.nExit) << day.process.strErr;
    EXPECT_EQ((std::vector<std::pair<long long, std::vector<int>>>{
                  {0, {2}}, {30, {2}}, {60, {2}}, {90, {2}}, {120, {2}}}),
              day.Batches());
    ASSERT_EQ(1u, day.Of("cost").size());
    const SimRun::json cost = day.Of("cost").front();
    EXPECT_EQ(10, cost["lotsFilled"]);
    EXPECT_EQ(150, cost["lastFill"]);
    EXPECT_DOUBLE_EQ(1050.0, cost["averageFill"].get<double>());
    EXPECT_NEAR(158400.0 / 150, cost["twap"].get<double>(), 1e-9);
    EXPECT_NEAR(-1.2, cost["costTicks"].get<double>(), 1e-9);
    EXPECT_TRUE(day.Of("compare").empty());

    // The sweep's scenario holds the same day and order; --compare over the recorded day gives the same.
    const CSimRun sweep = RunSim({"--scenario", std::string(DA_EXAMPLES_DIR) + "/sweep.json"});
    ASSERT_EQ(0, sweep.process.nExit) << sweep.process.strErr;
    ASSERT_EQ(1u, sweep.Of("compare").size());
    const SimRun::json settings = sweep.Of("compare").front()["settings"];
    ASSERT_EQ(9u, settings.size());
    EXPECT_TRUE(settings[0]["asGiven"].get<bool>());
    EXPECT_EQ(cost["costTicks"], settings[0]["tasks"][0]["costTicks"]);
    EXPECT_EQ(1000, settings[2]["slice"]);
    EXPECT_EQ(30, settings[2]["interval"]);
    EXPECT_EQ(4, settings[2]["tasks"][0]["lotsResting"]);
    // Slices of 1000 every 60 s fill 3 lots at 1050 by +150 and leave 7 resting to the end, +540, as the
    // market climbs away to 1090 from +290: 580900 / 540 = 1075.7407 time-weighted. The fills alone are
    // the day's biggest saving, 25.7407 below the average; the 7 lots at 1090 cost 14.2593 each over it,
    // and the whole task 1000 x (3 x 1050 + 7 x 1090) - 10000 x 580900 / 540 = 22592.59, 0.4519 ticks a
    // unit of its 10 lots: a cost.
    const SimRun::json& walkedAway = settings[3]["tasks"][0];
    EXPECT_EQ(1000, settings[3]["slice"]);
    EXPECT_EQ(60, settings[3]["interval"]);
    EXPECT_EQ(3, walkedAway["lotsFilled"]);
    EXPECT_EQ(7, walkedAway["lotsUnfilled"]);
    EXPECT_EQ(1090.0, walkedAway["lastQuote"].get<double>());
    EXPECT_NEAR((1050 - 580900.0 / 540) / 5, walkedAway["costTicks"].get<double>(), 1e-9);
    EXPECT_NEAR((1090 - 580900.0 / 540) / 5, walkedAway["unfilledCostTicks"].get<double>(), 1e-9);
    EXPECT_NEAR((1090 - 580900.0 / 540) * 7000, walkedAway["unfilledCostMoney"].get<double>(), 1e-6);
    const double fTotal = 1000 * (3 * 1050 + 7 * 1090) - 10000 * 580900.0 / 540;
    EXPECT_NEAR(fTotal, walkedAway["totalCostMoney"].get<double>(), 1e-6);
    EXPECT_NEAR(fTotal / 10000 / 5, walkedAway["totalCostTicks"].get<double>(), 1e-9);
    const CSimRun compared =
        RunSim({"--quotes", std::string(DA_EXAMPLES_DIR) + "/recorded-day.csv", "--slice", "2000",
                "--compare", "slice=1000/2000/5000,interval=10/30/60"});
    ASSERT_EQ(0, compared.process.nExit) << compared.process.strErr;
    ASSERT_EQ(1u, compared.Of("compare").size());
    SimRun::json fromDay = compared.Of("compare").front()["settings"], fromScenario = settings;
    for (SimRun::json* pSettings : {&fromDay, &fromScenario})
        for (SimRun::json& setting : *pSettings)
            for (SimRun::json& task : setting["tasks"])
                task.erase("id");
    EXPECT_EQ(fromScenario, fromDay);
}
