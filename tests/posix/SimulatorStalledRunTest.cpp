// A run stopped in the middle (SIGSTOP, as a debugger or a suspended terminal leaves it) still holds its
// store: a resume meanwhile is refused and names it, and once woken the first run goes on writing at the
// end of its journal, so every slice is in it once.
#include "support/SimRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

extern char** environ;

TEST(SimulatorStalledRun, HoldsItsStoreAndWritesOverNoLineWhenWoken)
{
    const std::string strStore = TempPath("store.json");
    RemoveStore(strStore);
    const std::vector<std::string> args = {
        DA_SIM_EXECUTABLE, "--volume", "3000000", "--slice", "1000", "--interval", "1",
        "--store",         strStore,   "--start", kStart};
    std::vector<char*> argv;
    for (const std::string& strArg : args)
        argv.push_back(const_cast<char*>(strArg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&actions);

    // Stopped once it has sent some slices.
    const std::string strJournal = strStore + ".exchange";
    for (int i = 0; i < 1000; ++i)
    {
        std::error_code error;
        if (std::filesystem::file_size(strJournal, error) > 2000 && !error)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(0, kill(pid, SIGSTOP));
    const CProcessResult second = RunProcess(DA_SIM_EXECUTABLE, {"--resume", strStore});
    EXPECT_EQ(2, second.nExit) << second.strErr;
    EXPECT_NE(std::string::npos, second.strErr.find("another dasim (process " + std::to_string(pid) + ")"))
        << second.strErr;
    ASSERT_EQ(0, kill(pid, SIGCONT));
    int nStatus = 0;
    ASSERT_EQ(pid, waitpid(pid, &nStatus, 0));
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << nStatus;

    const CJournal journal = ReadJournal(strStore);
    EXPECT_EQ(3000u, journal.accepted.size());
    EXPECT_EQ(0, journal.nRejected);
    for (const auto& [strID, nTimes] : journal.accepted)
        ASSERT_EQ(1, nTimes) << strID;
    RemoveStore(strStore);
}

TEST(SimulatorOutput, AStandardOutputThatCannotBeWrittenSaysWhy)
{
    const CProcessResult run =
        RunProcess("/bin/sh", {"-c", std::string("exec '") + DA_SIM_EXECUTABLE + "' --json >/dev/full"});
    EXPECT_EQ(1, run.nExit) << run.strErr;
    EXPECT_NE(std::string::npos,
              run.strErr.find("dasim: cannot write the standard output: No space left on device"))
        << run.strErr;
}
