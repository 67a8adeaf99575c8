// The host simulator as a user runs it: the built dasim command with the built plug-in, its timeline read
// back from its JSON lines. The default order, a restart in its middle, a store resumed by a later run,
// stop and start, and bad input.
#include "support/ProcessRunner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

using nlohmann::json;

namespace
{
const char kStart[] = "2024-03-05 09:00:00";

struct CSimRun
{
    CProcessResult process;
    std::vector<json> events;

    std::vector<json> Of(const std::string& strEvent) const
    {
        std::vector<json> found;
        for (const json& event : events)
            if (event.value("event", "") == strEvent)
                found.push_back(event);
        return found;
    }
    // Each batch handed to SendOrders: its market second and the lots of its slices.
    std::vector<std::pair<long long, std::vector<int>>> Batches() const
    {
        std::vector<std::pair<long long, std::vector<int>>> batches;
        for (const json& send : Of("send"))
        {
            std::vector<int> lots;
            for (const json& slice : send["slices"])
                lots.push_back(slice["lots"].get<int>());
            batches.emplace_back(send["t"].get<long long>(), lots);
        }
        return batches;
    }
    std::string FinalStatusText() const
    {
        const std::vector<json> statuses = Of("status");
        return statuses.empty() ? std::string() : statuses.back()["statusText"].get<std::string>();
    }
};

CSimRun RunSim(std::vector<std::string> args, bool bJson = true)
{
    if (std::find(args.begin(), args.end(), "--start") == args.end())
    {
        args.push_back("--start");
        args.push_back(kStart);
    }
    if (bJson)
        args.push_back("--json");
    CSimRun run;
    run.process = RunProcess(DA_SIM_EXECUTABLE, args);
    if (bJson)
    {
        std::istringstream lines(run.process.strOut);
        std::string strLine;
        while (std::getline(lines, strLine))
        {
            json event = json::parse(strLine, nullptr, false);
            EXPECT_FALSE(event.is_discarded()) << strLine;
            if (!event.is_discarded())
                run.events.push_back(event);
        }
    }
    return run;
}

std::string TempPath(const std::string& strName)
{
    std::string strTest = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(strTest.begin(), strTest.end(), '/', '_');
    return ::testing::TempDir() + "dasim-" + strTest + "-" + strName;
}

std::string WriteFile(const std::string& strName, const std::string& strText)
{
    const std::string strPath = TempPath(strName);
    std::ofstream(strPath, std::ios::binary) << strText;
    return strPath;
}

std::string ReadFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::vector<std::pair<long long, std::vector<int>>> kDefaultBatches = {
    {0, {3}}, {30, {3}}, {60, {3}}, {90, {1}}};

std::vector<int> AllLots(const CSimRun& run)
{
    std::vector<int> lots;
    for (const auto& batch : run.Batches())
        lots.insert(lots.end(), batch.second.begin(), batch.second.end());
    return lots;
}
} // namespace

TEST(Simulator, TheDefaultOrderCompletesInFourBatches)
{
    const CSimRun run = RunSim({});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    EXPECT_EQ("", run.process.strErr);
    EXPECT_EQ(kDefaultBatches, run.Batches());
    for (const json& send : run.Of("send"))
    {
        const json& slice = send["slices"][0];
        EXPECT_EQ("B", slice["side"]);
        EXPECT_EQ("2330.TW", slice["product"]);
        EXPECT_EQ(1050.0, slice["price"].get<double>());
        EXPECT_EQ(slice["lots"].get<int>() * 1000, slice["units"].get<int>());
    }
    // The plan the task made at the first quote: every slice with its lots and due time.
    const std::vector<json> slicings = run.Of("slicing");
    ASSERT_EQ(1u, slicings.size());
    EXPECT_EQ(json::parse(R"([{"due":0,"lots":3,"price":1050.0},{"due":30,"lots":3,"price":1050.0},
                              {"due":60,"lots":3,"price":1050.0},{"due":90,"lots":1,"price":1050.0}])"),
              slicings[0]["plan"]);
    EXPECT_EQ("已完成", run.FinalStatusText());
    const std::vector<json> rows = run.Of("row");
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(std::string::npos, rows.back()["row"].get<std::string>().find("| 已完成 |"));
    EXPECT_NE(std::string::npos, rows.back()["row"].get<std::string>().find("sent 10 lots"));
    EXPECT_EQ(10, run.events.back()["lots"].get<int>());
}

TEST(Simulator, ThePlugInRunsOnTheSimulatedClock)
{
    // The creation time and the slices' send times are the plug-in's own readings of the clock.
    const CSimRun run = RunSim({});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    const std::vector<json> tasks = run.Of("task");
    ASSERT_EQ(1u, tasks.size());
    EXPECT_NE(std::string::npos,
              tasks[0]["param"].get<std::string>().find("_#F01=2024-03-05 09:00:00_#F02="));
    std::vector<long long> sendTimes;
    for (const json& send : run.Of("send"))
        sendTimes.push_back(send["slices"][0]["sendTime"].get<long long>());
    EXPECT_EQ((std::vector<long long>{0, 30, 60, 90}), sendTimes);
}

TEST(Simulator, TheTimelineReadsAsAPersonSeesIt)
{
    const CSimRun run = RunSim({}, false);
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    const std::string& strOut = run.process.strOut;
    for (const char* pszLine :
         {"[+0s 09:00:00] slicing   #1 at 1050.00: 4 slices, 10 張 (10000 units)",
          "slice 4: 1 張 (1000 units) at 1050.00, due [+90s 09:01:30]",
          "[+0s 09:00:00] status    #1 洗價中 -> 送單中",
          "[+30s 09:00:30] send      #1 batch 2 to the exchange: 1 slice, 3 lots",
          "買 2330.TW 3 張 (3000 units) at 1050.00, batch id ",
          "[+60s 09:01:00] progress  #1 9 of 10 lots sent in 3 batches; 1 pending, next due [+90s 09:01:30]",
          "[+90s 09:01:30] status    #1 送單中 -> 已完成",
          "| 已完成 | 台積電(2330) | 類別：現買ROD / 價格：限價 1050.00 / 委託：10 張 | -- | 間隔 30 秒送出 "
          "3 張 | sent 10 lots",
          "dasim: run ends at +90s: 1 task, 4 batches, 10 lots sent in this run; #1 已完成 10 of 10 lots"})
        EXPECT_NE(std::string::npos, strOut.find(pszLine)) << pszLine << "\n" << strOut;
}

class SimulatorRestart : public ::testing::TestWithParam<int>
{
};

INSTANTIATE_TEST_SUITE_P(Moments, SimulatorRestart, ::testing::Values(1, 30, 45, 60, 89, 90));

TEST_P(SimulatorRestart, FinishesTheOrderWithTheSameBatches)
{
    const CSimRun run = RunSim({"--restart-after", std::to_string(GetParam())});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    EXPECT_EQ(1u, run.Of("restart").size());
    const std::vector<json> restores = run.Of("restore");
    ASSERT_EQ(1u, restores.size());
    EXPECT_EQ(GetParam(), restores[0]["t"].get<int>());
    // No slice sent twice or lost: the four batches of the order, the first two before the restart.
    EXPECT_EQ((std::vector<int>{3, 3, 3, 1}), AllLots(run));
    EXPECT_EQ(4u, run.Batches().size());
    EXPECT_EQ("已完成", run.FinalStatusText());
    EXPECT_NE(std::string::npos, run.Of("row").back()["row"].get<std::string>().find("sent 10 lots"));
}

TEST(Simulator, ARestartAfterTheWholeOrderWentAsOneSliceSendsNothingMore)
{
    // A slice size below one lot sends the order as one slice; the restored task must not slice it again.
    const CSimRun run = RunSim({"--slice", "500", "--restart-after", "10"});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    EXPECT_EQ((std::vector<int>{10}), AllLots(run));
    EXPECT_EQ("已完成", run.FinalStatusText());
}

TEST(Simulator, AStoredTaskResumesInALaterRun)
{
    const std::string strStore = TempPath("store.json");
    const CSimRun first = RunSim({"--until", "45", "--store", strStore});
    ASSERT_EQ(0, first.process.nExit) << first.process.strErr;
    EXPECT_EQ((std::vector<int>{3, 3}), AllLots(first));
    EXPECT_NE(std::string::npos, ReadFile(strStore).find(",1050.0000,1,1050.0000,\""));

    const CSimRun second =
        RunSim({"--resume", strStore, "--store", strStore, "--start", "2024-03-05 13:00:00"});
    ASSERT_EQ(0, second.process.nExit) << second.process.strErr;
    EXPECT_EQ(0u, second.Of("order").size()); // no default order besides the stored task
    EXPECT_EQ((std::vector<std::pair<long long, std::vector<int>>>{{0, {3}}, {30, {1}}}), second.Batches());
    EXPECT_EQ("已完成", second.FinalStatusText());

    // A third run finds the order complete and sends nothing.
    const CSimRun third = RunSim({"--resume", strStore});
    ASSERT_EQ(0, third.process.nExit) << third.process.strErr;
    EXPECT_TRUE(third.Batches().empty());
    EXPECT_NE(std::string::npos, third.Of("row").back()["row"].get<std::string>().find("| 已完成 |"));
    std::remove(strStore.c_str());
}

TEST(Simulator, AStopHoldsTheSlicesAndAStartRetimesThem)
{
    const std::string strScenario = WriteFile("scenario.json", R"({
        "orders": [{"product": "2330.TW", "side": "buy", "volume": 10000, "slice": 3000, "interval": 30,
                    "price": 1050}],
        "events": [{"at": 20, "event": "start", "task": 1},
                   {"at": 40, "event": "stop", "task": 1},
                   {"at": 70, "event": "start", "task": 1}]})");
    const CSimRun run = RunSim({"--scenario", strScenario});
    ASSERT_EQ(0, run.process.nExit) << run.process.strErr;
    EXPECT_EQ(
        (std::vector<std::pair<long long, std::vector<int>>>{{0, {3}}, {30, {3}}, {70, {3}}, {100, {1}}}),
        run.Batches());
    const std::vector<json> starts = run.Of("start");
    ASSERT_EQ(2u, starts.size());
    EXPECT_TRUE(starts[0].value("ignored", false)); // a task that is not stopped is not started
    EXPECT_FALSE(starts[1].value("ignored", false));
    EXPECT_EQ("已完成", run.FinalStatusText());
    std::remove(strScenario.c_str());
}

namespace
{
struct BadInputCase
{
    const char* pszName;
    std::vector<std::string> args; // "@" stands for the path of a file holding strFile
    std::string strFile;
    const char* pszMessage;
};

class SimulatorBadInput : public ::testing::TestWithParam<BadInputCase>
{
};

const char kStoredOrder[] =
    R"("order": {"product": "2330.TW", "volume": "10000", "slice": "3000", "interval": "30",
                                         "price": "1050"})";
std::string Store(const std::string& strParam)
{
    return std::string(R"({"dasim-store": 1, "tasks": [{"task": 1, )") + kStoredOrder + R"(, "param": ")" +
           strParam + R"("}]})";
}
const char kGoodHead[] = "_#F00=1.00_#F01=2024-03-05 09:00:00_#F02=5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58";
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatorBadInput,
    ::testing::Values(
        BadInputCase{"UnknownProduct", {"--product", "9999.TW"}, "", "unknown product '9999.TW'"},
        BadInputCase{"SliceZeroShowsTheRulesErrorBox", {"--slice", "0"}, "", "order #1: 「拆單」不得為零"},
        BadInputCase{"VolumeNotANumber", {"--volume", "10k"}, "", "volume must be a whole number"},
        BadInputCase{"UnknownOption", {"--colour", "red"}, "", "unknown option --colour"},
        BadInputCase{"TicksWithoutAQuote", {"--ticks", "2"}, "", "give --quote"},
        BadInputCase{"MissingScenarioFile",
                     {"--scenario", "/nonexistent/dasim.json"},
                     "",
                     "cannot read scenario file"},
        BadInputCase{"MalformedScenario", {"--scenario", "@"}, R"({"orders": [{"product": )", "parse error"},
        BadInputCase{"UnknownEvent",
                     {"--scenario", "@"},
                     R"({"events": [{"at": 1, "event": "jump"}]})",
                     "unknown event 'jump'"},
        BadInputCase{"EventOfATaskNotPlaced",
                     {"--scenario", "@"},
                     R"({"events": [{"at": 5, "event": "stop", "task": 2}]})",
                     "names task #2"},
        BadInputCase{"ScenarioOrderWithSliceZero",
                     {"--scenario", "@"},
                     R"({"orders": [{"product": "2330.TW", "volume": 5000, "slice": 0, "price": 500}]})",
                     "「拆單」不得為零"},
        BadInputCase{"StoreNotJson", {"--resume", "@"}, "tasks: 1", "parse error"},
        BadInputCase{"StoredProgressCutShort",
                     {"--resume", "@"},
                     Store(std::string(kGoodHead) + "_#F03=2,2024/03/05_09:01:00,3,1050.0000,1,1050.0000"),
                     "cut short"},
        BadInputCase{"StoredProgressUnpaired",
                     {"--resume", "@"},
                     Store(std::string(kGoodHead) + "_#F03=2,2024/03/05_09:01:00,3,"),
                     "pairs"},
        BadInputCase{"StoredCreationTimeNoCalendarTime",
                     {"--resume", "@"},
                     Store("_#F00=1.00_#F01=2024-13-05 09:00:00_#F02=abc"),
                     "creation time"},
        BadInputCase{"StoredStringWithoutIdentity",
                     {"--resume", "@"},
                     Store("_#F00=1.00_#F01=2024-03-05 09:00:00_#F02=_#F03=0,x,"),
                     "identity is empty"},
        BadInputCase{
            "StoredStringOfAnotherProgram", {"--resume", "@"}, R"({"tasks": []})", "not a store file"}),
    [](const ::testing::TestParamInfo<BadInputCase>& info) { return std::string(info.param.pszName); });

TEST_P(SimulatorBadInput, GivesAOneLineMessageAndFails)
{
    const BadInputCase& c = GetParam();
    std::vector<std::string> args = c.args;
    std::string strFile;
    for (std::string& strArg : args)
        if (strArg == "@")
            strArg = strFile = WriteFile("input.json", c.strFile);
    const CSimRun run = RunSim(args);
    if (!strFile.empty())
        std::remove(strFile.c_str());
    EXPECT_EQ(2, run.process.nExit);
    EXPECT_EQ(0, run.process.strErr.rfind("dasim: ", 0)) << run.process.strErr;
    EXPECT_EQ(1, std::count(run.process.strErr.begin(), run.process.strErr.end(), '\n'))
        << run.process.strErr;
    EXPECT_NE(std::string::npos, run.process.strErr.find(c.pszMessage)) << run.process.strErr;
    EXPECT_TRUE(run.Of("send").empty());
}
