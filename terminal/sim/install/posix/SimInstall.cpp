// What dasim tells of an installation on Linux: the plug-in's version is the build's, and a terminal's
// folder can be checked only by the Windows dasim.exe, where the terminal runs.
#include "install/SimInstall.h"

#include <cstdio>
#include <filesystem>

#ifndef DA_SIM_VERSION
#define DA_SIM_VERSION "0"
#endif

std::string SimPluginVersionText(const std::string& strPath)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(strPath, error))
        return "not found";
    return std::string(DA_SIM_VERSION) + " (the version of the build this dasim comes from; a Linux library "
                                         "carries no version record)";
}

int SimCheckInstall(const CInstallCheckOptions& options)
{
    std::fprintf(stderr,
                 "dasim: --check-install %s: the check of a terminal's folder runs in the Windows "
                 "dasim.exe (scripts/run-sim --windows --check-install FOLDER)\n",
                 options.strFolder.c_str());
    return 2;
}
