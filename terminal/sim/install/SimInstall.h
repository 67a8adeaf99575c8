// The install part (install/): the install check and the program-file reader it uses; it shares nothing
// with a run, and the run never includes it (only the command line calls it).
//
// What dasim tells of an installation (<backend>/SimInstall.cpp): the plug-in's version for --version, and
// the check of a terminal's folder, --check-install (with --rule-folder when the plug-in's DLL lies in a
// trade-rule folder of its own), which reads and loads what is there as the terminal
// would but writes nothing in it, creates no task and sends nothing.
#pragma once

#include <string>

// The version of the plug-in library at strPath, as a line's end: on Windows its version record's, on
// Linux (whose libraries carry none) that of the build dasim comes from; or why there is none.
std::string SimPluginVersionText(const std::string& strPath);

struct CInstallCheckOptions
{
    std::string strFolder;     // the terminal's program folder: its program and its libraries
    std::string strRuleFolder; // the folder the terminal keeps its trade rules in, when it is not strFolder
    std::string strProduct;    // a product the terminal knows, for the calls of the libraries; may be empty
    std::string strStep;       // dasim's own: one step of the check, run in a process of its own
};

// Runs the check and prints one line per finding and a verdict on stdout; the exit code: 0 everything the
// plug-in needs is there, 1 something is missing or wrong, 2 the folder cannot be checked.
int SimCheckInstall(const CInstallCheckOptions& options);
