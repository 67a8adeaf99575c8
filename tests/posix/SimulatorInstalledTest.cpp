// dasim installed with cmake --install (while the build tree is still there) loads the plug-in installed
// beside it, the build tree's dasim the build tree's, and --plugin the one it names.
#include "support/SimRun.h"

#include <gtest/gtest.h>

#include <filesystem>

using nlohmann::json;

namespace
{
// The plug-in the run's first note says it loaded.
std::string LoadedPlugin(const CProcessResult& process)
{
    std::istringstream lines(process.strOut);
    for (std::string strLine; std::getline(lines, strLine);)
    {
        const json event = json::parse(strLine, nullptr, false);
        if (!event.is_discarded() && event.value("event", "") == "run")
            return event.value("plugin", "");
    }
    return std::string();
}
} // namespace

TEST(SimulatorInstalled, LoadsThePlugInInstalledBesideItUnlessToldOtherwise)
{
    const std::filesystem::path prefix = TempPath("prefix");
    std::filesystem::remove_all(prefix);
    const CProcessResult install =
        RunProcess(DA_CMAKE_COMMAND, {"--install", DA_BUILD_FOLDER, "--prefix", prefix.string()});
    ASSERT_EQ(0, install.nExit) << install.strOut << install.strErr;
    const std::filesystem::path installed = prefix / "bin" / "dasim";
    const std::string strPluginName = std::filesystem::path(DA_PLUGIN_LIBRARY).filename().string();
    const std::string strInstalledPlugin = (prefix / "lib" / strPluginName).string();
    ASSERT_TRUE(std::filesystem::exists(strInstalledPlugin)) << install.strOut;
    ASSERT_TRUE(std::filesystem::exists(DA_PLUGIN_LIBRARY)); // the build tree is there

    const CProcessResult fromPrefix = RunProcess(installed.string(), {"--start", kStart, "--json"});
    ASSERT_EQ(0, fromPrefix.nExit) << fromPrefix.strErr;
    EXPECT_EQ(strInstalledPlugin, LoadedPlugin(fromPrefix));

    const CProcessResult fromBuild = RunProcess(DA_SIM_EXECUTABLE, {"--start", kStart, "--json"});
    ASSERT_EQ(0, fromBuild.nExit) << fromBuild.strErr;
    EXPECT_EQ(std::string(DA_PLUGIN_LIBRARY), LoadedPlugin(fromBuild));

    const CProcessResult told =
        RunProcess(installed.string(), {"--plugin", DA_PLUGIN_LIBRARY, "--start", kStart, "--json"});
    ASSERT_EQ(0, told.nExit) << told.strErr;
    EXPECT_EQ(std::string(DA_PLUGIN_LIBRARY), LoadedPlugin(told));
    std::filesystem::remove_all(prefix);
}

// A slicing that fails says why, in the words of the plug-in's log line: here an order chasing the price
// in an installation without the symbol directory's library, whose quotes the plug-in cannot price.
TEST(SimulatorInstalled, ASlicingThatFailsSaysWhyAsThePlugInsLogDoes)
{
    const std::filesystem::path prefix = TempPath("prefix-no-directory");
    std::filesystem::remove_all(prefix);
    const CProcessResult install =
        RunProcess(DA_CMAKE_COMMAND, {"--install", DA_BUILD_FOLDER, "--prefix", prefix.string()});
    ASSERT_EQ(0, install.nExit) << install.strOut << install.strErr;
    ASSERT_TRUE(std::filesystem::remove(prefix / "lib" / "libdaSymbolCache.so"));
    const std::string strDasim = (prefix / "bin" / "dasim").string();
    const std::string strWhy = "quote symbol unknown to the symbol directory";
    const std::vector<std::string> args = {"--start", kStart, "--ticks", "2",
                                           "--quote", "1050", "--until", "5"};

    std::vector<std::string> jsonArgs = args;
    jsonArgs.push_back("--json");
    const CProcessResult stream = RunProcess(strDasim, jsonArgs);
    ASSERT_EQ(0, stream.nExit) << stream.strErr;
    json failed;
    std::istringstream lines(stream.strOut);
    for (std::string strLine; std::getline(lines, strLine);)
    {
        const json event = json::parse(strLine, nullptr, false);
        if (!event.is_discarded() && event.value("event", "") == "slicing")
            failed = event;
    }
    ASSERT_TRUE(failed.is_object()) << stream.strOut;
    EXPECT_EQ(0, failed["slices"]);
    EXPECT_EQ(strWhy, failed.value("why", "")) << failed.dump();

    const CProcessResult timeline = RunProcess(strDasim, args);
    ASSERT_EQ(0, timeline.nExit) << timeline.strErr;
    EXPECT_NE(std::string::npos,
              timeline.strOut.find("#1 could not slice the order (" + strWhy + "); no slice of it is sent"))
        << timeline.strOut;
    std::filesystem::remove_all(prefix);
}
