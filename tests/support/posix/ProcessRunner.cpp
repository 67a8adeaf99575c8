#include "support/ProcessRunner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace
{
std::string ReadAndRemove(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    std::remove(strPath.c_str());
    return text.str();
}
} // namespace

CProcessResult RunProcess(const std::string& strProgram, const std::vector<std::string>& args)
{
    static int s_nRun = 0;
    const std::string strBase =
        ::testing::TempDir() + "process-" + std::to_string(getpid()) + "-" + std::to_string(++s_nRun);
    const std::string strOutPath = strBase + ".out", strErrPath = strBase + ".err";

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(strProgram.c_str()));
    for (const std::string& strArg : args)
        argv.push_back(const_cast<char*>(strArg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, strOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, strErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int nSpawn = posix_spawn(&pid, strProgram.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    CProcessResult result;
    if (nSpawn == 0)
    {
        int nStatus = 0;
        if (waitpid(pid, &nStatus, 0) == pid && WIFEXITED(nStatus))
            result.nExit = WEXITSTATUS(nStatus);
    }
    result.strOut = ReadAndRemove(strOutPath);
    result.strErr = ReadAndRemove(strErrPath);
    return result;
}
