// Runs the built dasim command as a user would and reads its timeline back from its JSON lines; the
// files a run reads or writes live in the test's temporary folder, named after the test.
#pragma once

#include "support/ProcessRunner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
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
    // The quotes the market gave, in order: market second, product, price (without those a task got on
    // subscribing, and without those a resume passes again that the exchange matched before).
    std::vector<std::tuple<long long, std::string, double>> Quotes() const
    {
        std::vector<std::tuple<long long, std::string, double>> quotes;
        for (const json& quote : Of("quote"))
            if (!quote.value("snapshot", false) && !quote.value("replay", false))
                quotes.emplace_back(quote["t"].get<long long>(), quote["product"].get<std::string>(),
                                    quote["price"].get<double>());
        return quotes;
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
    const ::testing::TestInfo* pTest = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string strTest = std::string(pTest->test_suite_name()) + "." + pTest->name();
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

// The JSON lines of a file (the exchange's journal, the batch records); a line that is no JSON fails the
// test.
inline std::vector<json> ReadJsonLines(const std::string& strPath)
{
    std::vector<json> lines;
    std::istringstream text(ReadFile(strPath));
    for (std::string strLine; std::getline(text, strLine);)
    {
        json line = json::parse(strLine, nullptr, false);
        EXPECT_FALSE(line.is_discarded()) << strPath << ": " << strLine;
        if (!line.is_discarded())
            lines.push_back(line);
    }
    return lines;
}

// The slices the exchange accepted, by id, each with how many times; and the lines it rejected (its quote
// lines aside).
struct CJournal
{
    std::map<std::string, int> accepted;
    std::vector<json> acceptedLines;
    int nRejected = 0;
};

inline CJournal ReadJournal(const std::string& strStore)
{
    CJournal journal;
    for (const json& line : ReadJsonLines(strStore + ".exchange"))
    {
        if (line.contains("quote"))
            continue; // a quote the exchange matched
        if (line.value("accepted", false))
        {
            journal.accepted[line["id"].get<std::string>()] += 1;
            journal.acceptedLines.push_back(line);
        }
        else
            ++journal.nRejected;
    }
    return journal;
}

// The store's files beside strStore go with it.
inline void RemoveStore(const std::string& strStore)
{
    for (const char* pszEnd : {"", ".exchange", ".batches", ".tmp", ".lock", ".moved"})
        std::remove((strStore + pszEnd).c_str());
}

// A variable of the environment of the programs the test starts, for the test's life.
class CScopedEnvironment
{
public:
    CScopedEnvironment(const char* pszName, const std::string& strValue) : m_pszName(pszName)
    {
        SetChildEnvironment(pszName, strValue.c_str());
    }
    ~CScopedEnvironment() { SetChildEnvironment(m_pszName, nullptr); }
    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

private:
    const char* m_pszName;
};
} // namespace SimRun

using SimRun::CJournal;
using SimRun::CScopedEnvironment;
using SimRun::CSimRun;
using SimRun::kStart;
using SimRun::ReadFile;
using SimRun::ReadJournal;
using SimRun::ReadJsonLines;
using SimRun::RemoveStore;
using SimRun::RunSim;
using SimRun::TempPath;
using SimRun::WriteFile;
