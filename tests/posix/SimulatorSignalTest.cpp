// Ctrl-C and a request to end: dasim on the computer's clock, interrupted after a few slices went out,
// ends after its current step with exit code 130, its log flushed, its store written and its summary
// printed, so that a resumed run sends each remaining slice once.
#include "support/SimRun.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace
{
std::vector<nlohmann::json> Lines(const std::string& strOut)
{
    std::vector<nlohmann::json> events;
    std::istringstream lines(strOut);
    for (std::string strLine; std::getline(lines, strLine);)
        events.push_back(nlohmann::json::parse(strLine, nullptr, false));
    return events;
}

class SimulatorSignal : public ::testing::TestWithParam<int>
{
};
} // namespace

INSTANTIATE_TEST_SUITE_P(Signals, SimulatorSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM"); });

TEST_P(SimulatorSignal, EndsAfterTheStepWithLogStoreAndSummary)
{
    const std::string strLog = TempPath("plugin.log"), strStore = TempPath("store.json");
    RemoveStore(strStore);
    // One lot a second on the computer's clock; the signal comes once the second send is out (the
    // stream's lines up to it: run, note, order, task, row, quote, slicing, status, send, progress, send).
    const CProcessResult run = RunProcessAndSignal(
        DA_SIM_EXECUTABLE,
        {"--real-time", "--volume", "100000", "--slice", "1000", "--interval", "1", "--log", strLog,
         "--store", strStore, "--json"},
        GetParam(),
        [](const std::string& strOut) { return std::count(strOut.begin(), strOut.end(), '\n') >= 11; }, 20);
    EXPECT_EQ(130, run.nExit) << run.strErr;
    const std::vector<nlohmann::json> events = Lines(run.strOut);
    ASSERT_GE(events.size(), 4u);
    const nlohmann::json& end = events.back();
    EXPECT_EQ("end", end["event"]);
    EXPECT_EQ(130, end["exit"]);
    // Then the row, what the schedule cost, and the end.
    EXPECT_EQ("interrupt", events[events.size() - 4]["event"]) << run.strOut;
    EXPECT_EQ(GetParam(), events[events.size() - 4]["signal"]);
    EXPECT_EQ("row", events[events.size() - 3]["event"]) << run.strOut;
    EXPECT_EQ("cost", events[events.size() - 2]["event"]) << run.strOut;
    const int nLots = end["lots"].get<int>();
    EXPECT_GE(nLots, 2);
    EXPECT_NE(std::string::npos, ReadFile(strLog).find("CheckSendOrder")) << ReadFile(strLog);
    // The store holds what the summary says was sent: the sent count heads its progress list.
    const nlohmann::json store = nlohmann::json::parse(ReadFile(strStore), nullptr, false);
    ASSERT_FALSE(store.is_discarded());
    const std::string strParam = store["tasks"][0]["param"].get<std::string>();
    EXPECT_NE(std::string::npos, strParam.find("_#F03=" + std::to_string(nLots) + ",")) << strParam;
    std::remove(strLog.c_str());
    RemoveStore(strStore);
}
