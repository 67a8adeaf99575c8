// Ctrl-C and a request to end: dasim on the computer's clock, interrupted after a few slices went out,
// ends after its current step with exit code 130, its log flushed, its store written and its summary
// printed, so that a resumed run sends each remaining slice once.
#include "support/SimRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace
{
// Runs dasim, sends it nSignal once its stdout has nLines lines, and waits at most 20 s for its end.
CProcessResult RunAndSignal(const std::vector<std::string>& args, int nSignal, size_t nLines)
{
    const std::string strOut = TempPath("out"), strErr = TempPath("err");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(DA_SIM_EXECUTABLE));
    for (const std::string& strArg : args)
        argv.push_back(const_cast<char*>(strArg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int nSpawn = posix_spawn(&pid, DA_SIM_EXECUTABLE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    CProcessResult result;
    if (nSpawn != 0)
        return result;
    const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool bSignalled = false;
    int nStatus = 0;
    for (;;)
    {
        if (waitpid(pid, &nStatus, WNOHANG) == pid)
            break;
        const std::string strSoFar = ReadFile(strOut);
        if (!bSignalled && static_cast<size_t>(std::count(strSoFar.begin(), strSoFar.end(), '\n')) >= nLines)
        {
            kill(pid, nSignal);
            bSignalled = true;
        }
        if (std::chrono::steady_clock::now() > tGiveUp)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &nStatus, 0);
            ADD_FAILURE() << "dasim did not end after the signal";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(nStatus))
        result.nExit = WEXITSTATUS(nStatus);
    result.strOut = ReadFile(strOut);
    result.strErr = ReadFile(strErr);
    std::remove(strOut.c_str());
    std::remove(strErr.c_str());
    return result;
}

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
    // One lot a second on the computer's clock; the signal comes once the second send is out (the
    // stream's lines up to it: run, note, order, task, row, quote, slicing, status, send, progress, send).
    const CProcessResult run =
        RunAndSignal({"--real-time", "--volume", "100000", "--slice", "1000", "--interval", "1", "--log",
                      strLog, "--store", strStore, "--json"},
                     GetParam(), 11);
    EXPECT_EQ(130, run.nExit) << run.strErr;
    const std::vector<nlohmann::json> events = Lines(run.strOut);
    ASSERT_GE(events.size(), 3u);
    const nlohmann::json& end = events.back();
    EXPECT_EQ("end", end["event"]);
    EXPECT_EQ(130, end["exit"]);
    EXPECT_EQ("interrupt", events[events.size() - 3]["event"]) << run.strOut; // then the row, then the end
    EXPECT_EQ(GetParam(), events[events.size() - 3]["signal"]);
    const int nLots = end["lots"].get<int>();
    EXPECT_GE(nLots, 2);
    EXPECT_NE(std::string::npos, ReadFile(strLog).find("CheckSendOrder")) << ReadFile(strLog);
    // The store holds what the summary says was sent: the sent count heads its progress list.
    const nlohmann::json store = nlohmann::json::parse(ReadFile(strStore), nullptr, false);
    ASSERT_FALSE(store.is_discarded());
    const std::string strParam = store["tasks"][0]["param"].get<std::string>();
    EXPECT_NE(std::string::npos, strParam.find("_#F03=" + std::to_string(nLots) + ",")) << strParam;
    std::remove(strLog.c_str());
    std::remove(strStore.c_str());
}
