// Random but seeded sequences of host calls on one order: quotes, CheckSendOrder at a clock that advances,
// jumps back and crosses midnight, stop and start, cancel and re-time by batch id or all, the task list
// row, the status record, and restarts through the stored string on a new rule. After every call the task
// is compared with the reference model of the order (support/TaskHarness.h): no slice handed out twice,
// never more lots handed out and pending than the order has, counters equal to what the host received,
// and a restored task holding what was stored; after each sequence no symbol handle, window or font is
// left.
//
// A second suite drives the task through a host that calls back from inside every one of its services
// (support/HostCallModel.h). A failing sequence prints its seed. DA_MODEL_SEED=<seed> replays that one
// sequence (and prints its calls); DA_MODEL_SEQUENCES=<n> runs n sequences instead of the default. Every
// draw is a statement of its own, so a seed gives the same sequence under every compiler and on Windows:
// the trace of a few seeds is pinned by its digest, the same in every build.
#include "MarketStore.h"
#include "rule/PluginEntry.h"
#include "support/HostCallModel.h"
#include "support/OsObjects.h"
#include "support/TaskHarness.h"
#include "task/TaskCheckPrice.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
QuoteRecord MakeQuote(int nExchange, const char* pszSymbol, int nPrice)
{
    QuoteRecord quote;
    std::memset(&quote, 0, sizeof(quote));
    quote.m_nExchange = static_cast<std::int16_t>(nExchange);
    std::strncpy(quote.m_szSymbol, pszSymbol, sizeof(quote.m_szSymbol) - 1);
    quote.m_nPrice = nPrice;
    return quote;
}

// FNV-1a of a trace: the digest that pins a sequence in every build.
std::uint64_t Digest(const std::string& strTrace)
{
    std::uint64_t n = 0xcbf29ce484222325ULL;
    for (const char ch : strTrace)
    {
        n ^= static_cast<unsigned char>(ch);
        n *= 0x100000001b3ULL;
    }
    return n;
}

// A batch id the host passes: none (all slices), one of the task's in the letter case it was given or in
// upper case, or one no slice has. *pstrTrace says which, without the id itself (a GUID).
std::string PickBatchID(CChoices& choices, const CTaskHarness& harness, std::string* pstrTrace)
{
    const std::vector<std::string>& ids = harness.BatchIDs();
    const int nKind = choices.Below(10);
    if (nKind < 2 || ids.empty())
    {
        *pstrTrace = nKind == 9 ? "no such batch" : "all";
        return nKind == 9 ? "no-such-batch" : std::string();
    }
    const int nIndex = choices.Below(static_cast<int>(ids.size()));
    *pstrTrace = "batch " + std::to_string(nIndex) + (nKind < 4 ? " upper" : nKind == 9 ? " and more" : "");
    std::string strID = ids[static_cast<size_t>(nIndex)];
    if (nKind < 4)
        for (char& ch : strID)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch))); // ids match in any case
    if (nKind == 9)
        strID += "x";
    return strID;
}

struct SequenceResult
{
    bool bPassed = true;
    int nCalls = 0;
    std::string strMessage;
    std::string strTrace; // the calls and their arguments, the same wherever the seed runs
};

// One sequence of host calls from a seed.
SequenceResult RunSequence(std::uint64_t nSeed, HWND hParent)
{
    SequenceResult result;
    CSeededChoices choices(nSeed);
    CMarketStore::Get().LoadDefault();
    CMarketStore::Get().ClearCalls();
    const OsObjectCounts before = CountOsObjects();
    CTestClock clock(ChooseStart(choices));
    const HarnessOrder order = ChooseOrder(choices);
    {
        CTaskHarness harness(clock, hParent);
        auto trace = [&](const std::string& strCall)
        { result.strTrace += strCall + " at " + std::to_string(clock.Now()) + "\n"; };
        auto run = [&](bool bOk)
        {
            ++result.nCalls;
            if (!bOk && result.bPassed)
            {
                result.bPassed = false;
                result.strMessage = harness.Failure() + "\ncalls:\n" + harness.Journal();
            }
            return bOk;
        };
        trace("MakeTask vol " + std::to_string(order.nVol) + " divide " + std::to_string(order.nDivide) +
              " interval " + std::to_string(order.nInterval) + " lot " + std::to_string(order.nLot));
        bool bOk = run(harness.Make(order));
        const int nSteps = static_cast<int>(choices.Between(20, 90));
        for (int i = 0; bOk && i < nSteps; ++i)
        {
            const int nAction = choices.Below(100);
            std::string strBatch;
            if (nAction < 14)
            {
                // A quote of the order's product (whole prices of the 100-tick band) or of an unknown one.
                if (choices.Chance(85))
                {
                    const int nPrice = static_cast<int>(choices.Between(500, 999)) * 100;
                    const double fRef = nPrice / 100;
                    trace("quote " + std::to_string(nPrice));
                    bOk = run(harness.Quote(MakeQuote(1, "2330", nPrice), &fRef));
                }
                else
                {
                    const double fRef = 0.0;
                    trace("quote of an unknown symbol");
                    bOk = run(harness.Quote(MakeQuote(1, "9999", 12345), &fRef, false));
                }
            }
            else if (nAction < 44)
            {
                FwTime64 tMoment = clock.Now();
                if (choices.Chance(15))
                    tMoment += choices.Between(-120, 120); // the host's clock is a little off
                trace("CheckSendOrder " + std::to_string(tMoment));
                bOk = run(harness.Send(tMoment));
            }
            else if (nAction < 62)
            {
                MoveClock(choices, clock, order.nInterval);
                trace("clock");
            }
            else if (nAction < 68)
            {
                trace("stop");
                bOk = run(harness.Stop());
            }
            else if (nAction < 74)
            {
                const int nStart = choices.Chance(85) ? 1 : 2;
                trace("start " + std::to_string(nStart));
                bOk = run(harness.Start(nStart));
            }
            else if (nAction < 79)
            {
                const std::string strID = PickBatchID(choices, harness, &strBatch);
                trace("cancel " + strBatch);
                bOk = run(harness.Cancel(strID));
            }
            else if (nAction < 85)
            {
                const std::string strID = PickBatchID(choices, harness, &strBatch);
                trace("reschedule " + strBatch);
                bOk = run(harness.Reschedule(strID));
            }
            else if (nAction < 91)
            {
                trace("row");
                bOk = run(harness.Display());
            }
            else if (nAction < 94)
            {
                trace("state");
                bOk = run(harness.State());
            }
            else
            {
                trace("restart");
                bOk = run(harness.Restart());
            }
        }
        run(harness.Finish());
    }
    const OsObjectCounts after = CountOsObjects();
    if (result.bPassed && (after.nWindows != before.nWindows || after.nFonts != before.nFonts))
    {
        result.bPassed = false;
        result.strMessage = "windows or fonts left after the sequence";
    }
    return result;
}

std::uint64_t ReadEnvironmentNumber(const char* pszName, bool* pbSet)
{
    const char* psz = std::getenv(pszName);
    *pbSet = psz != nullptr && *psz != '\0';
    return *pbSet ? std::strtoull(psz, nullptr, 0) : 0;
}

class ModelSequence : public ::testing::Test
{
protected:
    void SetUp() override { m_hParent = CreateHostWindow(); }
    void TearDown() override { DestroyHostWindow(m_hParent); }
    HWND m_hParent = nullptr;
};
} // namespace

TEST_F(ModelSequence, RandomHostCallsFollowTheModel)
{
    bool bReplay = false, bCountSet = false;
    const std::uint64_t nReplaySeed = ReadEnvironmentNumber("DA_MODEL_SEED", &bReplay);
    const std::uint64_t nCount = ReadEnvironmentNumber("DA_MODEL_SEQUENCES", &bCountSet);
    const std::uint64_t nSequences = bReplay ? 1 : bCountSet ? nCount : 2000;
    long long nCalls = 0;
    std::uint64_t nRun = 0;
    int nFailures = 0;
    for (std::uint64_t i = 0; i < nSequences && nFailures < 3; ++i, ++nRun)
    {
        const std::uint64_t nSeed = bReplay ? nReplaySeed : 0x5eed0000ULL + i;
        const SequenceResult result = RunSequence(nSeed, m_hParent);
        nCalls += result.nCalls;
        if (!result.bPassed)
        {
            ++nFailures;
            ADD_FAILURE() << "sequence with seed " << nSeed << " (replay with DA_MODEL_SEED=" << nSeed
                          << "):\n"
                          << result.strMessage;
        }
    }
    std::printf("[ model    ] %llu sequences, %lld calls checked\n",
                static_cast<unsigned long long>(nSequences), nCalls);
    RecordProperty("sequences", static_cast<int>(nSequences));
    RecordProperty("calls", static_cast<int>(nCalls));
}

// Sequences the random ones found faults with, kept as short scripts: Q a quote, S CheckSendOrder now,
// A the clock one interval on, C cancel every slice, R restart through the stored string, E hand out
// everything left.
namespace
{
struct ScriptCase
{
    const char* pszName;
    int nVol, nDivide, nInterval, nLot;
    const char* pszScript;
};

std::ostream& operator<<(std::ostream& out, const ScriptCase& c)
{
    return out << c.pszName;
}

const ScriptCase kScripts[] = {
    // A slice size below one lot is one slice of the whole order; once sent, the restored task counted
    // a negative sent volume, watched again and cut the whole order a second time.
    {"WholeOrderSliceSentThenRestored", 10000, 500, 30, 1000, "QSRQE"},
    {"NegativeSliceSizeSentThenRestored", 17438, -2, 60, 1, "QSRQE"},
    // A task whose last slices were cancelled came back watching and cut the whole order again, the lots
    // already sent included.
    {"CancelledThenRestored", 6, 1, 30, 1, "QSACRQE"},
    {"CancelledRestTwiceRestored", 10000, 3000, 30, 1000, "QSAACRQSRQE"},
};

class ModelScript : public ModelSequence, public ::testing::WithParamInterface<ScriptCase>
{
};
} // namespace

TEST_P(ModelScript, FollowsTheModel)
{
    const ScriptCase& c = GetParam();
    CMarketStore::Get().LoadDefault();
    CTestClock clock(LocalSeconds(2024, 3, 5, 9, 30, 0));
    HarnessOrder order;
    order.nVol = c.nVol;
    order.nDivide = c.nDivide;
    order.nInterval = c.nInterval;
    order.nLot = c.nLot;
    CTaskHarness harness(clock, m_hParent);
    ASSERT_TRUE(harness.Make(order)) << harness.Failure();
    const double fRef = 600.0;
    for (const char* p = c.pszScript; *p != '\0'; ++p)
    {
        bool bOk = true;
        switch (*p)
        {
        case 'Q':
            bOk = harness.Quote(MakeQuote(1, "2330", 60000), &fRef);
            break;
        case 'S':
            bOk = harness.Send(clock.Now());
            break;
        case 'A':
            clock.Advance(c.nInterval);
            break;
        case 'C':
            bOk = harness.Cancel(std::string());
            break;
        case 'R':
            bOk = harness.Restart();
            break;
        case 'E':
            bOk = harness.SendAll(100);
            break;
        }
        ASSERT_TRUE(bOk) << harness.Failure() << "\ncalls:\n" << harness.Journal();
    }
    EXPECT_LE(harness.ReceivedLots(), c.nVol / c.nLot);
    ASSERT_TRUE(harness.Finish()) << harness.Failure();
}

INSTANTIATE_TEST_SUITE_P(Found, ModelScript, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<ScriptCase>& info)
                         { return std::string(info.param.pszName); });

// ---- a host that calls back from inside every one of its services
// ------------------------------------------
//
// Random but seeded sequences on one order, with a host that calls the task back from inside its logger,
// symbol information, lot size, unit words, price service, price texts, order record, quote proxy and
// order sender (support/HostCallModel.h): the ledger of lots, the hand-outs, the stored strings, the stops
// and the released tasks checked after every call, the nested ones included (the sanitizer legs catch
// anything freed under a running call).

namespace
{
struct ModelRun
{
    bool bPassed = false;
    int nCalls = 0;
    std::string strFailure;
    std::string strTrace;
};

// pScript, when given, receives the sequence's host-call script.
ModelRun RunHostCallModel(std::uint64_t nSeed, HWND hParent, CModelScript* pScript = nullptr)
{
    ModelRun run;
    CMarketStore::Get().LoadDefault();
    CMarketStore::Get().ClearCalls();
    const OsObjectCounts before = CountOsObjects();
    {
        CSeededChoices choices(nSeed);
        CTestClock clock(ChooseStart(choices));
        const HarnessOrder order = ChooseOrder(choices);
        const int nSteps = static_cast<int>(choices.Between(20, 90));
        CHostCallModel model(choices, clock, hParent);
        if (pScript != nullptr)
        {
            pScript->Begin(nSeed);
            model.WriteScript(pScript);
        }
        run.bPassed = model.Run(order, nSteps);
        run.nCalls = model.Calls();
        run.strTrace = model.Trace();
        if (!run.bPassed)
            run.strFailure = model.Failure();
    }
    if (pScript != nullptr)
        pScript->End();
    const OsObjectCounts after = CountOsObjects();
    if (run.bPassed && (after.nWindows != before.nWindows || CMarketStore::Get().OpenHandleCount() != 0))
    {
        run.bPassed = false;
        run.strFailure = "windows or symbol handles left after the sequence";
    }
    return run;
}
} // namespace

TEST_F(ModelSequence, HostCallingBackFromEveryServiceKeepsTheOrderWhole)
{
    bool bReplay = false, bCountSet = false;
    const std::uint64_t nReplaySeed = ReadEnvironmentNumber("DA_MODEL_SEED", &bReplay);
    const std::uint64_t nCount = ReadEnvironmentNumber("DA_MODEL_SEQUENCES", &bCountSet);
    const std::uint64_t nSequences = bReplay ? 1 : bCountSet ? nCount : 20000;
    const std::uint64_t nFirstSeed = bReplay ? nReplaySeed : 0x7e3e0000ULL;
    std::printf("[ reentry  ] seeds from %llu\n", static_cast<unsigned long long>(nFirstSeed));
    // DA_MODEL_SCRIPTS=<file>: the sequences' host-call scripts are written there, for the MSVC-ABI host to
    // replay through the Windows DLL (scripts/run-msvc-host).
    const char* pszScripts = std::getenv("DA_MODEL_SCRIPTS");
    std::FILE* pScriptFile =
        pszScripts != nullptr && *pszScripts != '\0' ? std::fopen(pszScripts, "wb") : nullptr;
    if (pszScripts != nullptr && *pszScripts != '\0')
    {
        ASSERT_NE(nullptr, pScriptFile) << "cannot write " << pszScripts;
    }
    std::optional<CModelScript> script;
    if (pScriptFile != nullptr)
        script.emplace(pScriptFile);
    long long nCalls = 0;
    int nFailures = 0;
    for (std::uint64_t i = 0; i < nSequences && nFailures < 3; ++i)
    {
        const std::uint64_t nSeed = nFirstSeed + i;
        const ModelRun run = RunHostCallModel(nSeed, m_hParent, script ? &*script : nullptr);
        nCalls += run.nCalls;
        if (bReplay)
            std::printf("%s", run.strTrace.c_str());
        if (!run.bPassed)
        {
            ++nFailures;
            ADD_FAILURE() << "sequence with seed " << nSeed << " (replay with DA_MODEL_SEED=" << nSeed
                          << "):\n"
                          << run.strFailure;
        }
    }
    std::printf("[ reentry  ] %llu sequences, %lld calls checked\n",
                static_cast<unsigned long long>(nSequences), nCalls);
    if (script)
    {
        script->Close();
        EXPECT_EQ(0, std::fclose(pScriptFile)) << pszScripts;
        std::printf("[ reentry  ] their scripts in %s (%lld lines)\n", pszScripts, script->Lines());
    }
}

// The script a sequence writes for the MSVC-ABI host's replay (support/ModelScript.h) leaves the sequence
// as it is, and shows every call of its trace, in order, at its depth, besides the host's own calls that the
// trace leaves out (the rule made and released, a restart's MakeTaskByParam, GetStatus after a stop, the
// last Release).
TEST_F(ModelSequence, WritingTheScriptLeavesTheSequenceAsItIs)
{
    const std::set<std::string> kScriptOnly = {"GetTradeRule", "ReleaseRule", "MakeTaskByParam", "GetStatus",
                                               "Release"};
    for (std::uint64_t nSeed = 0x7e3e0000ULL; nSeed < 0x7e3e0000ULL + 40; ++nSeed)
    {
        const ModelRun plain = RunHostCallModel(nSeed, m_hParent);
        std::FILE* pFile = std::tmpfile();
        ASSERT_NE(nullptr, pFile);
        CModelScript script(pFile);
        const ModelRun scripted = RunHostCallModel(nSeed, m_hParent, &script);
        ASSERT_TRUE(plain.bPassed) << plain.strFailure;
        ASSERT_EQ(plain.strTrace, scripted.strTrace) << "seed " << nSeed;

        std::rewind(pFile);
        std::string strScript;
        for (int ch; (ch = std::fgetc(pFile)) != EOF;)
            strScript += static_cast<char>(ch);
        std::fclose(pFile);
        std::vector<std::string> traced;
        std::istringstream traceLines(plain.strTrace);
        for (std::string strLine; std::getline(traceLines, strLine);)
        {
            const size_t nText = strLine.find_first_not_of(' ');
            traced.push_back("C " + std::to_string((nText - 2) / 4) + " " + strLine.substr(nText));
        }
        size_t nMatched = 0;
        std::istringstream scriptLines(strScript);
        for (std::string strLine; std::getline(scriptLines, strLine);)
        {
            if (strLine.rfind("C ", 0) != 0)
                continue;
            if (nMatched < traced.size() && strLine == traced[nMatched])
                ++nMatched;
            else
                EXPECT_TRUE(kScriptOnly.count(strLine.substr(strLine.find(' ', 2) + 1)) == 1)
                    << "seed " << nSeed << ": a call the trace does not have: " << strLine;
        }
        EXPECT_EQ(traced.size(), nMatched) << "seed " << nSeed << ": the script lacks trace lines";
        EXPECT_EQ(0u, strScript.rfind("sequence " + std::to_string(nSeed) + "\n", 0));
        EXPECT_EQ("D ", strScript.substr(strScript.rfind('\n', strScript.size() - 2) + 1, 2));
    }
}

// The printed seed replays in any build: the traces of a few seeds, the calls and their arguments, are
// the same in the debug, sanitizer and Windows builds (their digests are pinned here).
TEST_F(ModelSequence, SeedsGiveTheSameSequenceInEveryBuild)
{
    struct Pinned
    {
        std::uint64_t nSeed;
        std::uint64_t nSequenceDigest; // RunSequence
        std::uint64_t nModelDigest;    // the host calling back
    };
    const Pinned kPinned[] = {
        {0x5eed0000ULL, 0xfe83e812f67cb14aULL, 0x47a4ffa581cb19fcULL},
        {2117992448ULL, 0xa6cf150db8fa50e3ULL, 0xa42470b31ea2f2dfULL},
        {0x7e3e0007ULL, 0xc512861bc976aa9fULL, 0x7b0bb78c0d105ccbULL},
    };
    for (const Pinned& p : kPinned)
    {
        const SequenceResult sequence = RunSequence(p.nSeed, m_hParent);
        const ModelRun model = RunHostCallModel(p.nSeed, m_hParent);
        EXPECT_TRUE(sequence.bPassed) << sequence.strMessage;
        EXPECT_TRUE(model.bPassed) << model.strFailure;
        EXPECT_EQ(p.nSequenceDigest, Digest(sequence.strTrace))
            << std::hex << "seed " << p.nSeed << ": the sequence's trace has another digest\n"
            << sequence.strTrace;
        EXPECT_EQ(p.nModelDigest, Digest(model.strTrace))
            << std::hex << "seed " << p.nSeed << ": the model's trace has another digest\n"
            << model.strTrace;
    }
}
