// Runs a program as a user would, with arguments, and gives back its exit code and what it printed.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct CProcessResult
{
    int nExit = -1;       // -1 when the program did not start or did not end normally
    bool bKilled = false; // it ended at once as a kill ends it (POSIX: SIGKILL; Windows: exit code 137)
    std::string strOut;
    std::string strErr;
};

// Sets (or, for a null value, removes) a variable of this process's environment, which the programs it
// starts inherit.
void SetChildEnvironment(const char* pszName, const char* pszValue);

CProcessResult RunProcess(const std::string& strProgram, const std::vector<std::string>& args);

// POSIX only (tests/posix): runs the program and sends it nSignal once fnReady, called every 20 ms with what
// it printed so far, says so; waits at most nTimeoutSeconds for its end, then kills it (nExit stays -1).
CProcessResult RunProcessAndSignal(const std::string& strProgram, const std::vector<std::string>& args,
                                   int nSignal, const std::function<bool(const std::string& strOut)>& fnReady,
                                   int nTimeoutSeconds);
