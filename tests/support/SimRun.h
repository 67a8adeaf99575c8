// Runs the built dasim command as a user would and reads its timeline back from its JSON lines; the
// files a run reads or writes live in the test's temporary folder, named after the test.
#pragma once

#include "support/ProcessRunner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace SimRun
{
using nlohmann::json;

inline const char kStart[] = "2024-03-05 09:00:00";

struct CSimRun
{
    CProcessResult process;
    std::vector<json> events;

    std::vector<json> Of(const std::string& strEvent) const
    {
        std::vector<json> found;
        for (const json& event : events)
            if (event.value("event", "") == strEvent)
                found.push_back(event);
        return found;
    }
    // Each batch handed to SendOrders: its market second and the lots of its slices.
    std::vector<std::pair<long long, std::vector<int>>> Batches() const
    {
        std::vector<std::pair<long long, std::vector<int>>> batches;
        for (const json& send : Of("send"))
        {
            std::vector<int> lots;
            for (const json& slice : send["slices"])
                lots.push_back(slice["lots"].get<int>());
            batches.emplace_back(send["t"].get<long long>(), lots);
        }
        return batches;
    }
    std::string FinalStatusText() const
    {
        const std::vector<json> statuses = Of("status");
        return statuses.empty() ? std::string() : statuses.back()["statusText"].get<std::string>();
    }
};

// Runs dasim with args; the clock starts at kStart unless the arguments set it or resume a store, whose
// time it goes on from.
inline CSimRun RunSim(std::vector<std::string> args, bool bJson = true)
{
    if (std::find(args.begin(), args.end(), "--start") == args.end() &&
        std::find(args.begin(), args.end(), "--resume") == args.end())
    {
        args.push_back("--start");
        args.push_back(kStart);
    }
    if (bJson)
        args.push_back("--json");
    CSimRun run;
    run.process = RunProcess(DA_SIM_EXECUTABLE, args);
    if (bJson)
    {
        std::istringstream lines(run.process.strOut);
        std::string strLine;
        while (std::getline(lines, strLine))
        {
            json event = json::parse(strLine, nullptr, false);
            EXPECT_FALSE(event.is_discarded()) << strLine;
            if (!event.is_discarded())
                run.events.push_back(event);
        }
    }
    return run;
}

inline std::string TempPath(const std::string& strName)
{
    std::string strTest = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(strTest.begin(), strTest.end(), '/', '_');
    return ::testing::TempDir() + "dasim-" + strTest + "-" + strName;
}

inline std::string WriteFile(const std::string& strName, const std::string& strText)
{
    const std::string strPath = TempPath(strName);
    std::ofstream(strPath, std::ios::binary) << strText;
    return strPath;
}

inline std::string ReadFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace SimRun

using SimRun::CSimRun;
using SimRun::kStart;
using SimRun::ReadFile;
using SimRun::RunSim;
using SimRun::TempPath;
using SimRun::WriteFile;
