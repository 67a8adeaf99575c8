// On Linux dasim cannot check a terminal's folder (the terminal and its libraries are Windows'): it says
// where the check runs and refuses, without looking at the folder.
#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

TEST(SimInstallCheck, OnLinuxSaysThatTheCheckRunsInTheWindowsDasim)
{
    const CProcessResult process = RunProcess(DA_SIM_EXECUTABLE, {"--check-install", "."});
    EXPECT_EQ(2, process.nExit) << process.strOut;
    EXPECT_NE(std::string::npos,
              process.strErr.find("--check-install .: the check of a terminal's folder runs in "
                                  "the Windows dasim.exe"))
        << process.strErr;
}
