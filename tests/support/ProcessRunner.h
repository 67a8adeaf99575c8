// Runs a program as a user would, with arguments, and gives back its exit code and what it printed.
#pragma once

#include <string>
#include <vector>

struct CProcessResult
{
    int nExit = -1; // -1 when the program did not start or did not end normally
    std::string strOut;
    std::string strErr;
};

CProcessResult RunProcess(const std::string& strProgram, const std::vector<std::string>& args);
