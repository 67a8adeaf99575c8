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
