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
