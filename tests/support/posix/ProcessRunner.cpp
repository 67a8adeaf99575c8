/*
 * Runs a program as a child process for a test and hands back its exit code, whether SIGKILL ended
 * it, and what it wrote to stdout and stderr. Both runners choose a fresh pair of output paths,
 * spawn the child onto them, wait for it, then read and delete the files. Output goes to files
 * rather than pipes, so a child that writes a lot cannot block while the parent only waits. The
 * signalling runner also rereads the stdout file while the child runs, to decide when to send its
 * signal.
 */
#include "support/ProcessRunner.h"

#include <atomic>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace
{
// A file that was never created, as after a failed spawn, reads as empty text.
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

namespace
{
// Starts the program with stdin from /dev/null and stdout and stderr into files; 0 when it cannot start.
pid_t Spawn(const std::string& strProgram, const std::vector<std::string>& args,
            const std::string& strOutPath, const std::string& strErrPath)
{
    // The pointers refer to the caller's strings, which must stay alive until posix_spawn returns;
    // the list must end in a null pointer.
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
    // posix_spawn returns an error number instead of setting errno. No child has pid 0, so callers
    // can test it as failure.
    return nSpawn == 0 ? pid : 0;
}

std::string OutputBase()
{
    // The pid separates test processes sharing the temp folder, the counter separates runs within
    // one: process 4242 gets process-4242-1, then process-4242-2.
    static std::atomic<int> s_nRun{0}; // processes may be started from several threads at once
    return ::testing::TempDir() + "process-" + std::to_string(getpid()) + "-" + std::to_string(++s_nRun);
}
} // namespace

CProcessResult RunProcess(const std::string& strProgram, const std::vector<std::string>& args)
{
    const std::string strBase = OutputBase();
    const std::string strOutPath = strBase + ".out", strErrPath = strBase + ".err";
    const pid_t pid = Spawn(strProgram, args, strOutPath, strErrPath);
    CProcessResult result;
    if (pid != 0)
    {
        // If waitpid fails, the zero status does not count as signalled, so bKilled becomes false
        // and nExit keeps its initial value.
        int nStatus = 0;
        if (waitpid(pid, &nStatus, 0) == pid && WIFEXITED(nStatus))
            result.nExit = WEXITSTATUS(nStatus);
        result.bKilled = WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == SIGKILL;
    }
    result.strOut = ReadAndRemove(strOutPath);
    result.strErr = ReadAndRemove(strErrPath);
    return result;
}

CProcessResult RunProcessAndSignal(const std::string& strProgram, const std::vector<std::string>& args,
                                   int nSignal, const std::function<bool(const std::string& strOut)>& fnReady,
                                   int nTimeoutSeconds)
{
    const std::string strBase = OutputBase();
    const std::string strOutPath = strBase + ".out", strErrPath = strBase + ".err";
    const pid_t pid = Spawn(strProgram, args, strOutPath, strErrPath);
    CProcessResult result;
    if (pid != 0)
    {
        const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(nTimeoutSeconds);
        bool bSignalled = false;
        int nStatus = 0;
        for (;;)
        {
            // WNOHANG makes waitpid return 0 while the child still runs. Until this call reaps the
            // child its pid cannot be reused, so the kill calls below reach no other process.
            if (waitpid(pid, &nStatus, WNOHANG) == pid)
            {
                if (WIFEXITED(nStatus))
                    result.nExit = WEXITSTATUS(nStatus);
                result.bKilled = WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == SIGKILL;
                break;
            }
            if (!bSignalled)
            {
                // fnReady gets the whole output so far on every round, not just the new part, and
                // is no longer asked once a signal was sent.
                std::ifstream in(strOutPath, std::ios::binary);
                std::ostringstream text;
                text << in.rdbuf();
                if (fnReady(text.str()))
                    bSignalled = kill(pid, nSignal) == 0;
            }
            if (std::chrono::steady_clock::now() > tGiveUp)
            {
                // The blocking wait reaps the child before its files are read. The status is not
                // examined here, so a timed-out run keeps the initial nExit and bKilled.
                kill(pid, SIGKILL);
                waitpid(pid, &nStatus, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    result.strOut = ReadAndRemove(strOutPath);
    result.strErr = ReadAndRemove(strErrPath);
    return result;
}

void SetChildEnvironment(const char* pszName, const char* pszValue)
{
    if (pszValue != nullptr)
        setenv(pszName, pszValue, 1);
    else
        unsetenv(pszName);
}
