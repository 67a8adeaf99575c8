// The store against a power cut: the simulator runs its orders over a simulated disk that keeps every
// call of the store's files; a seed picks a run, a kind of write in it (the first store, a snapshot, a
// batch record, the exchange's journal, a resume's start), a call of that kind after which the power goes,
// and the fate of each change not synced by then (SimulatedDisk.h). The simulator then goes on from what
// the disk kept, as a user would (--resume, or the order placed again when no store was ever on the disk),
// to the end of its orders, and the exchange's journal must hold every slice of every order exactly once:
// none twice, none rejected as a duplicate, none lost, and no resume refused. The orders rest at the
// exchange and fill against quotes with volumes (partial fills among them), so the journal must also hold
// every quote matched once and every fill once: no slice filled beyond its lots, no quote beyond its volume,
// and the fills it holds those that the same quotes give the same slices in the order the exchange saw them.
// A correct store never leaves a state that must be refused; a refusal (exit 2, nothing sent) is the safe
// failure of a store that lost a sync, a second send the unsafe one, and the summary counts them apart.
//
// DA_POWER_CUT_STATES=N runs N seeds (default 10,000), DA_POWER_CUT_SECONDS=S as many as S seconds take,
// DA_POWER_CUT_SEED=S the one seed S with the simulator's timeline, to replay a failing state
// (scripts/run-crash --power-cut [SECONDS] runs it longer).
#include "SimulatedDisk.h"

#include "support/JournalFills.h"

#include "order/Scenario.h"
#include "order/SimCalendar.h"
#include "output/SimOutput.h"
#include "run/Simulator.h"
#include "store/StoreFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

using nlohmann::json;

namespace
{
const char kStore[] = "/sim/store.json";
const char kStart[] = "2024-03-05 09:00:00";

const char* const kKinds[] = {"first store", "snapshot", "batch record", "journal", "restart"};
enum EKind
{
    kFirstStore,
    kSnapshot,
    kBatchRecord,
    kJournal,
    kRestart,
    kKindCount
};

// A quote of the orders' day: second, product, price, lots (0: no volume given).
struct CQuote
{
    long long nAt;
    const char* pszProduct;
    double fPrice;
    long long nVolume;
};

// The orders of a run: a buy of nLotsA one-lot slices 20 s apart; a sell of nLotsB lots in slices of two
// at +10 that goes in one batch; with bActs, a stop and a start of the first and a restart of the terminal.
// bStored: no orders but a store of a task whose pending slices of one lot cannot be told apart, so that each
// batch is written ahead as a whole snapshot.
struct CVariant
{
    int nLotsA = 0;
    int nLotsB = 0;
    bool bActs = false;
    bool bStored = false;

    std::string Name() const
    {
        if (bStored)
            return "a stored task whose batches are written as snapshots";
        return "orders of " + std::to_string(nLotsA) + " and " + std::to_string(nLotsB) + " lots" +
               (bActs ? " with a stop, a start and a restart" : "");
    }
    std::string Key() const
    {
        return std::to_string(nLotsA) + "/" + std::to_string(nLotsB) + "/" + std::to_string(bActs) + "/" +
               std::to_string(bStored);
    }
    // The lots each task's order makes, by task number.
    std::map<int, int> Lots() const
    {
        if (bStored)
            return {{1, 4}};
        return {{1, nLotsA}, {2, nLotsB}};
    }
    CSimulatedDisk::CFiles InitialFiles() const
    {
        if (!bStored)
            return {};
        return {{kStore,
                 R"({"dasim-store": 3, "time": "2024-03-05 09:00:00", "origin": "2024-03-05 09:00:00",
        "market": 0, "sends": 0, "generation": 1, "quotes": {},
        "events": [{"at": 20, "event": "quote", "product": "2330.TW", "price": 1045, "volume": 2, "number": 1},
                   {"at": 50, "event": "quote", "product": "2330.TW", "price": 1050, "volume": 1, "number": 2},
                   {"at": 100, "event": "quote", "product": "2330.TW", "price": 1040, "number": 3}],
        "tasks": [{"task": 1, "stopped": false, "batches": 0, "journalFrom": 1, "slicings": [],
                   "order": {"product": "2330.TW", "volume": 4000, "slice": 1000, "interval": 30,
                             "price": 1050},
                   "param": "_#F00=1.00_#F01=2024-03-05 09:00:00_#F02=5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58_#F03=0,2024/03/05_09:00:00,1,1050.0000,2,1050.0000,1,1050.0000,"}]})"}};
    }
    // The buys at 1050 fill a lot or a few at a time and wait between; the sells at 150.50 the same; the
    // last quote of each product reaches whatever still rests. A stored task's quotes are in its store.
    std::vector<CQuote> Quotes() const
    {
        if (bStored)
            return {{20, "2330.TW", 1045, 2}, {50, "2330.TW", 1050, 1}, {100, "2330.TW", 1040, 0}};
        return {{5, "2330.TW", 1055, 2},   {12, "2317.TW", 151, 1},   {25, "2330.TW", 1045, 1},
                {30, "2317.TW", 150.5, 2}, {50, "2330.TW", 1050, 2},  {65, "2330.TW", 1060, 0},
                {80, "2317.TW", 150, 0},   {90, "2330.TW", 1040, 3},  {115, "2330.TW", 1050, 1},
                {120, "2317.TW", 151, 3},  {150, "2330.TW", 1045, 2}, {200, "2330.TW", 1050, 4},
                {300, "2330.TW", 1040, 0}, {310, "2317.TW", 151, 0}};
    }
    std::vector<CSimEvent> Events() const
    {
        json scenario = json::object();
        scenario["orders"] = json::array({{{"product", "2330.TW"},
                                           {"volume", nLotsA * 1000},
                                           {"slice", 1000},
                                           {"interval", 20},
                                           {"price", 1050}},
                                          {{"product", "2317.TW"},
                                           {"side", "sell"},
                                           {"volume", nLotsB * 1000},
                                           {"slice", 2000},
                                           {"interval", 0},
                                           {"price", 150.5},
                                           {"at", 10}}});
        scenario["events"] = json::array();
        if (bActs)
            scenario["events"] = json::array({{{"at", 45}, {"event", "stop"}, {"task", 1}},
                                              {{"at", 75}, {"event", "start"}, {"task", 1}},
                                              {{"at", 100}, {"event", "restart"}}});
        for (const CQuote& quote : Quotes())
        {
            json event = {{"at", quote.nAt},
                          {"event", "quote"},
                          {"product", quote.pszProduct},
                          {"price", quote.fPrice}};
            if (quote.nVolume > 0)
                event["volume"] = quote.nVolume;
            scenario["events"].push_back(event);
        }
        CScenario parsed;
        std::string strError;
        EXPECT_TRUE(ParseScenario(scenario.dump(), "power-cut scenario", &parsed, &strError)) << strError;
        return parsed.events;
    }
};

CVariant VariantOf(std::mt19937_64& rng)
{
    CVariant variant;
    variant.bStored = std::uniform_int_distribution<int>(0, 9)(rng) == 0;
    variant.nLotsA = std::uniform_int_distribution<int>(4, 14)(rng);
    variant.nLotsB = std::uniform_int_distribution<int>(2, 9)(rng);
    variant.bActs = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
    if (variant.bStored)
        variant.nLotsA = variant.nLotsB = 0, variant.bActs = false;
    return variant;
}

// Runs the simulator over disk as dasim runs it: a new store of the variant's orders, or (bResume) a resume
// of the store on the disk with --resume and --store of the same file. The exit code; the reason in *pError.
int RunOver(CSimulatedDisk& disk, const CVariant& variant, bool bResume, bool bVerbose, std::string* pError)
{
    CSimOptions options;
    options.strPlugin = DA_PLUGIN_LIBRARY;
    options.strStoreFile = kStore;
    FwTime64 tStart = 0;
    ParseLocalTime(kStart, &tStart);
    options.tStart = tStart;
    SimUseDisk(&disk);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pQuiet(std::fopen("/dev/null", "w"), &std::fclose);
    CSimOutput output(bVerbose ? stderr : pQuiet.get());
    if (bVerbose)
        output.AddWriter(MakeTimelineWriter(stdout), false);
    int nExit = kExitOk;
    if (bResume)
    {
        options.strResumeFile = kStore;
        if (!LoadStore(kStore, &options.resumed, pError))
            nExit = kExitBadInput;
        else if (options.resumed.tWritten)
            options.tStart = *options.resumed.tWritten;
    }
    else
        options.events = variant.Events();
    if (nExit == kExitOk)
    {
        CSimulator simulator(options, output);
        nExit = simulator.Run();
        *pError = simulator.GetError();
    }
    output.Finish(nullptr);
    SimUseDisk(nullptr);
    return nExit;
}

// A run of the simulator over a simulated disk, kept with every call it made, and the kind of write each
// call belongs to.
struct CRecording
{
    std::string strName;
    CSimulatedDisk disk;
    std::vector<EKind> kinds;
    std::vector<size_t> byKind[kKindCount]; // the calls of each kind
    explicit CRecording(const CSimulatedDisk::CFiles& files) : disk(files) {}
};

// The calls of a run's start, up to its first store written whole (the file renamed over the store and
// its folder synced), are the first store of a new run or the start of a resume; after that each call is
// of the file it writes.
void SortCalls(CRecording& recording, bool bResume)
{
    const std::vector<CSimulatedDisk::COp>& ops = recording.disk.Ops();
    bool bStarting = true;
    for (size_t i = 0; i < ops.size(); ++i)
    {
        const CSimulatedDisk::COp& op = ops[i];
        const std::string& strPath = op.eKind == CSimulatedDisk::kRename ? op.strTo : op.strPath;
        EKind eKind = kSnapshot;
        if (bStarting)
            eKind = bResume ? kRestart : kFirstStore;
        else if (strPath == JournalPathOf(kStore))
            eKind = kJournal;
        else if (strPath == BatchRecordsPathOf(kStore))
            eKind = kBatchRecord;
        if (bStarting && op.eKind == CSimulatedDisk::kRename && op.strTo == kStore &&
            (i + 1 >= ops.size() || ops[i + 1].eKind != CSimulatedDisk::kFolderSync))
            bStarting = false;
        if (bStarting && op.eKind == CSimulatedDisk::kFolderSync && i > 0 &&
            ops[i - 1].eKind == CSimulatedDisk::kRename && ops[i - 1].strTo == kStore)
            bStarting = false;
        recording.kinds.push_back(eKind);
        recording.byKind[eKind].push_back(i);
    }
}

enum EOutcome
{
    kOnce,
    kStoreLost, // no store, and the journal shows slices sent: refused, as it must be
    kRefused,
    kTwice,
    kRejected,
    kLost,
    kFillTwice,
    kFillLost,
    kFailed,
    kOutcomeCount
};
const char* const kOutcomes[] = {"exactly once", "refused for a store lost",
                                 "refused",      "sent twice",
                                 "rejected",     "lost",
                                 "filled twice", "fill lost",
                                 "failed"};

// What the journals judged held, over every state: quotes matched, fills, and slices filled in parts (by
// more than one fill), which only quotes with volumes make.
CJournalFills g_fillCounts;

// The quotes and fills of the journal against the variant's quotes (JournalFills.h).
EOutcome JudgeFills(const std::vector<json>& lines, const CVariant& variant, std::string* pWhy)
{
    const CJournalFills judged = JudgeJournalFills(lines, static_cast<long long>(variant.Quotes().size()));
    if (!judged.strWrong.empty())
    {
        *pWhy = judged.strWrong;
        return judged.bRepeated ? kFillTwice : kFillLost;
    }
    // No slice reached the exchange before a quote of the day that came before its second: a resume hands
    // on the batch in flight only after the quotes it followed are matched, so a cut gives the fills of a
    // kill. (A slice may come after later quotes: a resume whose store is older than the exchange's
    // journal sends from the store's moment, after what the exchange saw.)
    for (const json& line : lines)
    {
        if (!line.contains("accepted") || !line.contains("after") || !line.contains("t"))
            continue;
        const long long nAt = line["t"].get<long long>();
        const std::vector<CQuote> quotes = variant.Quotes();
        const long long nBefore = std::count_if(quotes.begin(), quotes.end(),
                                                [&](const CQuote& quote) { return quote.nAt <= nAt; });
        if (line["after"].get<long long>() < nBefore)
        {
            *pWhy = "slice " + line["id"].get<std::string>() + " at +" + std::to_string(nAt) +
                    " reached the exchange after quote " + std::to_string(line["after"].get<long long>()) +
                    ", before quote " + std::to_string(nBefore) + ", which came before it";
            return kFillLost;
        }
    }
    g_fillCounts.nQuotes += judged.nQuotes;
    g_fillCounts.nFills += judged.nFills;
    g_fillCounts.nInParts += judged.nInParts;
    return kOnce;
}

// What the exchange's journal on disk holds against the variant's orders.
EOutcome JudgeJournal(CSimulatedDisk& disk, const CVariant& variant, std::string* pWhy)
{
    std::string strText, strError;
    disk.Read(JournalPathOf(kStore), &strText, &strError);
    std::map<int, std::set<long long>> numbers;
    std::map<int, int> lots;
    std::set<std::string> ids;
    std::istringstream lines(strText);
    std::string strLine;
    std::vector<json> all;
    while (std::getline(lines, strLine))
    {
        const json line = json::parse(strLine, nullptr, false);
        if (!line.is_discarded())
            all.push_back(line);
        if (!line.is_discarded() && line.contains("quote"))
            continue;
        if (line.is_discarded() || !line.contains("accepted"))
        {
            *pWhy = "the journal holds a line that is no slice: " + strLine;
            return kFailed;
        }
        if (!line["accepted"].get<bool>())
        {
            *pWhy = "the exchange rejected " + line["id"].get<std::string>() + " as a duplicate";
            return kRejected;
        }
        if (!ids.insert(line["id"].get<std::string>()).second)
        {
            *pWhy = "the exchange accepted " + line["id"].get<std::string>() + " twice";
            return kTwice;
        }
        numbers[line["task"].get<int>()].insert(line["number"].get<long long>());
        lots[line["task"].get<int>()] += line["lots"].get<int>();
    }
    for (const auto& [nTask, nLots] : variant.Lots())
    {
        const std::set<long long>& sent = numbers[nTask];
        const bool bRun =
            sent.empty() || (*sent.begin() == 1 && *sent.rbegin() == static_cast<long long>(sent.size()));
        if (lots[nTask] > nLots)
        {
            *pWhy = "task #" + std::to_string(nTask) + " sent " + std::to_string(lots[nTask]) + " of " +
                    std::to_string(nLots) + " lots";
            return kTwice;
        }
        if (lots[nTask] < nLots || !bRun)
        {
            *pWhy = "task #" + std::to_string(nTask) + " sent " + std::to_string(lots[nTask]) + " of " +
                    std::to_string(nLots) + " lots in " + std::to_string(sent.size()) + " slices";
            return kLost;
        }
    }
    return JudgeFills(all, variant, pWhy);
}

CSimulatedDisk::CFiles WithoutProbes(CSimulatedDisk::CFiles files)
{
    for (auto it = files.begin(); it != files.end();)
        it = it->first.size() > 6 && it->first.compare(it->first.size() - 6, 6, ".probe") == 0
                 ? files.erase(it)
                 : std::next(it);
    return files;
}

// Goes on from the files a power cut left, as a user would, to the end of the orders.
EOutcome GoOn(const CSimulatedDisk::CFiles& files, const CVariant& variant, bool bVerbose, std::string* pWhy)
{
    CSimulatedDisk disk(files);
    bool bResume = true;
    bool bStoreLost = false;
    if (files.count(kStore) == 0)
    {
        // No store was ever on the disk: nothing was sent, unless the journal says otherwise (then the order
        // must not be placed again, and the resume is refused).
        const auto itJournal = files.find(JournalPathOf(kStore));
        const bool bSent =
            itJournal != files.end() && itJournal->second.find("\"accepted\":true") != std::string::npos;
        if (!bSent)
        {
            disk = CSimulatedDisk(variant.InitialFiles());
            bResume = variant.bStored;
        }
        bStoreLost = bSent;
    }
    std::string strError;
    const int nExit = RunOver(disk, variant, bResume, bVerbose, &strError);
    if (nExit == kExitBadInput)
    {
        // A refusal sends nothing; what it refused must still be on the disk as it was (but for the probe
        // files a check for room makes and deletes, which a power cut may bring back).
        *pWhy = "refused: " + strError;
        if (WithoutProbes(disk.Files()) != WithoutProbes(files) && bResume)
            return kFailed;
        return bStoreLost ? kStoreLost : kRefused;
    }
    const EOutcome eOutcome = JudgeJournal(disk, variant, pWhy);
    if (nExit != kExitOk && eOutcome == kOnce)
    {
        *pWhy = "exit " + std::to_string(nExit) + ": " + strError;
        return kFailed;
    }
    return eOutcome;
}

std::string Describe(const CSimulatedDisk::CFiles& files)
{
    std::string strText;
    for (const auto& [strPath, strData] : files)
        strText += "  " + strPath + ": " + std::to_string(strData.size()) + " bytes\n";
    return strText;
}

long long EnvNumber(const char* pszName, long long nDefault)
{
    const char* psz = std::getenv(pszName);
    return psz != nullptr && *psz != '\0' ? std::atoll(psz) : nDefault;
}

class CPowerCuts
{
public:
    // The state of one seed and what going on from it gave.
    struct CResult
    {
        EKind eKind = kSnapshot;
        EOutcome eOutcome = kOnce;
        bool bNew = true;    // the first seed that gave this state
        std::string strWhat; // the run, the call and the reason, for a failure
    };

    CResult RunSeed(unsigned long long nSeed, bool bVerbose)
    {
        std::mt19937_64 rng(nSeed);
        const EKind eKind = static_cast<EKind>(nSeed % kKindCount);
        CVariant variant = VariantOf(rng);
        if (eKind == kFirstStore && variant.bStored)
            variant.bStored = false, variant.nLotsA = 6, variant.nLotsB = 3;
        const CRecording& fresh = Fresh(variant);
        const CRecording* pRecording = &fresh;
        // A resume's own writes: from what a kill left at one of fifteen points of the run after its start
        // (a resume near the end may write no batch: then the run's own writes).
        if (eKind == kRestart || (eKind != kFirstStore && std::uniform_int_distribution<int>(0, 2)(rng) == 0))
        {
            const size_t nStart = fresh.byKind[variant.bStored ? kRestart : kFirstStore].size();
            const size_t nPoint = std::uniform_int_distribution<size_t>(1, 15)(rng);
            pRecording = &Resumed(variant, fresh, nStart + (fresh.disk.Ops().size() - nStart) * nPoint / 16);
            if (pRecording->byKind[eKind].empty())
                pRecording = &fresh;
        }
        CResult result;
        result.eKind = eKind;
        const std::vector<size_t>& calls = pRecording->byKind[eKind];
        if (calls.empty())
        {
            result.eOutcome = kFailed;
            result.strWhat = pRecording->strName + " makes no write of the kind " + kKinds[eKind];
            return result;
        }
        const size_t nCall = calls[std::uniform_int_distribution<size_t>(0, calls.size() - 1)(rng)];
        const CSimulatedDisk::CFiles files = pRecording->disk.AfterPowerCut(nCall + 1, &rng);
        const CSimulatedDisk::COp& op = pRecording->disk.Ops()[nCall];
        result.strWhat = pRecording->strName + ", power cut after call " + std::to_string(nCall + 1) +
                         " of " + std::to_string(pRecording->disk.Ops().size()) + " (" + OpText(op) +
                         "), the disk:\n" + Describe(files);
        std::string strKey;
        for (const auto& [strPath, strData] : files)
            strKey += strPath + '\0' + std::to_string(strData.size()) + '\0' + strData + '\0';
        strKey += variant.Key();
        const auto itSeen = m_seen.find(strKey);
        std::string strWhy;
        if (itSeen != m_seen.end() && !bVerbose)
        {
            result.bNew = false;
            result.eOutcome = itSeen->second.first;
            strWhy = itSeen->second.second;
        }
        else
        {
            result.eOutcome = GoOn(files, variant, bVerbose, &strWhy);
            m_seen.emplace(strKey, std::make_pair(result.eOutcome, strWhy));
        }
        result.strWhat += "  going on: " + strWhy;
        return result;
    }
    size_t Distinct() const { return m_seen.size(); }

private:
    static std::string OpText(const CSimulatedDisk::COp& op)
    {
        static const char* const kNames[] = {"write",  "cut",    "sync",       "make",
                                             "rename", "delete", "folder sync"};
        std::string strText = std::string(kNames[op.eKind]) + " " + op.strPath;
        if (op.eKind == CSimulatedDisk::kRename)
            strText += " to " + op.strTo;
        if (op.eKind == CSimulatedDisk::kWrite)
            strText += ", " + std::to_string(op.strData.size()) + " bytes at " + std::to_string(op.nAt);
        return strText;
    }

    const CRecording& Fresh(const CVariant& variant)
    {
        std::unique_ptr<CRecording>& pRecording = m_fresh[variant.Key()];
        if (pRecording == nullptr)
        {
            pRecording = std::make_unique<CRecording>(variant.InitialFiles());
            pRecording->strName = variant.Name();
            std::string strError;
            const int nExit = RunOver(pRecording->disk, variant, variant.bStored, false, &strError);
            EXPECT_EQ(kExitOk, nExit) << variant.Name() << ": " << strError;
            SortCalls(*pRecording, variant.bStored);
        }
        return *pRecording;
    }
    const CRecording& Resumed(const CVariant& variant, const CRecording& from, size_t nCalls)
    {
        std::unique_ptr<CRecording>& pRecording = m_resumed[variant.Key() + "@" + std::to_string(nCalls)];
        if (pRecording == nullptr)
        {
            pRecording = std::make_unique<CRecording>(from.disk.AfterPowerCut(nCalls, nullptr));
            pRecording->strName =
                "the resume of " + variant.Name() + " killed after call " + std::to_string(nCalls);
            std::string strError;
            const int nExit = RunOver(pRecording->disk, variant, true, false, &strError);
            EXPECT_EQ(kExitOk, nExit) << pRecording->strName << ": " << strError;
            SortCalls(*pRecording, true);
        }
        return *pRecording;
    }

    std::map<std::string, std::unique_ptr<CRecording>> m_fresh;
    std::map<std::string, std::unique_ptr<CRecording>> m_resumed;
    std::unordered_map<std::string, std::pair<EOutcome, std::string>> m_seen;
};
} // namespace

TEST(PowerCut, EveryStateAPowerCutLeavesGoesOnToExactlyOnce)
{
    CPowerCuts cuts;
    const long long nOnly = EnvNumber("DA_POWER_CUT_SEED", 0);
    if (nOnly > 0)
    {
        const CPowerCuts::CResult result = cuts.RunSeed(static_cast<unsigned long long>(nOnly), true);
        std::cout << "seed " << nOnly << ", " << kKinds[result.eKind] << ": " << result.strWhat << "\n";
        EXPECT_EQ(kOnce, result.eOutcome) << kOutcomes[result.eOutcome];
        return;
    }
    // Seeds go on until the states they gave reach the number asked for (or the time is up); a state that
    // an earlier seed gave again is not counted twice.
    const long long nStates = EnvNumber("DA_POWER_CUT_STATES", 10000);
    const long long nSeconds = EnvNumber("DA_POWER_CUT_SECONDS", 0);
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(nSeconds);
    long long counts[kKindCount][kOutcomeCount] = {};
    long long byOutcome[kOutcomeCount] = {};
    std::vector<std::string> failures;
    unsigned long long nSeed = 1;
    for (; nSeconds > 0 ? std::chrono::steady_clock::now() < tEnd
                        : static_cast<long long>(cuts.Distinct()) < nStates && nSeed <= 20ull * nStates;
         ++nSeed)
    {
        const CPowerCuts::CResult result = cuts.RunSeed(nSeed, false);
        if (!result.bNew)
            continue;
        ++counts[result.eKind][result.eOutcome];
        // The first few failures, and the first of each outcome.
        if (result.eOutcome > kStoreLost && (failures.size() < 8 || ++byOutcome[result.eOutcome] == 1))
            failures.push_back("seed " + std::to_string(nSeed) + " (" + kKinds[result.eKind] +
                               "): " + kOutcomes[result.eOutcome] + ": " + result.strWhat +
                               "\n  replay: DA_POWER_CUT_SEED=" + std::to_string(nSeed) +
                               " daPowerCutTests --gtest_filter=PowerCut.*");
    }
    long long nFailed = 0;
    std::cout << "power cuts: " << cuts.Distinct() << " states from " << nSeed - 1
              << " seeds, by kind of write:\n";
    for (int eKind = 0; eKind < kKindCount; ++eKind)
    {
        std::cout << "  " << kKinds[eKind] << ":";
        for (int eOutcome = 0; eOutcome < kOutcomeCount; ++eOutcome)
        {
            std::cout << " " << counts[eKind][eOutcome] << " " << kOutcomes[eOutcome]
                      << (eOutcome + 1 < kOutcomeCount ? "," : "\n");
            if (eOutcome > kStoreLost)
                nFailed += counts[eKind][eOutcome];
        }
    }
    std::cout << "  fills: " << g_fillCounts.nQuotes << " quotes matched, " << g_fillCounts.nFills
              << " fills, " << g_fillCounts.nInParts
              << " slices filled in parts, in the journals of the states that went on "
              << "exactly once\n";
    for (const std::string& strFailure : failures)
        ADD_FAILURE() << strFailure;
    EXPECT_GE(static_cast<long long>(cuts.Distinct()), nSeconds > 0 ? 1 : nStates);
    EXPECT_EQ(0, nFailed);
}
