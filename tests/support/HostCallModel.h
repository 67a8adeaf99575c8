// A host that calls the task back from inside every one of its services — the logger, the symbol
// information, the lot size, the unit words, the price service, the price texts, the order record, the
// quote proxy and the order sender — and drives one order through the host's calls: quotes, hand-outs at
// a clock that moves, stop and start, cancel and re-time, the task list row (now and then a restart from
// the string it gives), the status record, Release, and calls into a task released while one of its calls
// still runs. Every choice comes from a source of draws, one draw a statement, so that one seed gives one
// sequence under every compiler (the model test) and any bytes give a sequence (a fuzzer).
//
// After every call, the nested ones included: every lot of the order made, sent, cancelled, pending or
// left with a released task (none lost, none twice), never more received and pending than the order has,
// the sent count equal to the slices received, no slice handed out while it is in flight, a batch whole
// while the host holds it, a stored string listing exactly the pending slices, a stop never undone by the
// plug-in, a call into a released task neither carried out nor calling the host, and a released task
// gone (its symbol released) once its last running call returns.
#pragma once

#include "host/PluginInterfaces.h"
#include "support/FakeHost.h"
#include "support/ModelScript.h"
#include "support/TaskHarness.h"
#include "support/TestSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A source of draws. Each draw is one call, so that a caller that makes one draw a statement gets the
// same sequence under every compiler.
class CChoices
{
public:
    virtual ~CChoices() = default;
    virtual std::uint64_t Next() = 0;
    // The draws ran out (a fuzzer's input): a sequence ends at its next step.
    virtual bool Exhausted() const { return false; }

    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); } // 0 to n - 1
    long long Between(long long lo, long long hi) // lo to hi, both included
    {
        return lo + static_cast<long long>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    bool Chance(int nPercent) { return Below(100) < nPercent; }
    template <size_t N> int Pick(const int (&values)[N]) { return values[Below(static_cast<int>(N))]; }
};

// A small generator of our own (splitmix64), the same with every standard library.
class CSeededChoices : public CChoices
{
public:
    explicit CSeededChoices(std::uint64_t nSeed) : m_nState(nSeed) {}
    std::uint64_t Next() override;

private:
    std::uint64_t m_nState;
};

// Two bytes of an input a draw (little-endian); zeros once it has run out.
class CByteChoices : public CChoices
{
public:
    CByteChoices(const std::uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}
    std::uint64_t Next() override;
    bool Exhausted() const override { return m_nPos >= m_nSize; }

private:
    const std::uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

// An order of the kinds the host prepares: a few lots, a rest below one lot, nothing to send, slice sizes
// below one lot or negative, intervals from 0 to a day and negative, each side, own or chase price.
HarnessOrder ChooseOrder(CChoices& choices);
// A moment of 2024 in the test zone, now and then a little before midnight.
FwTime64 ChooseStart(CChoices& choices);
// The clock on to the next slice or so, hours or days later, set back, or to just before midnight.
void MoveClock(CChoices& choices, CTestClock& clock, int nInterval);

class CHostCallModel
{
public:
    // With a host and a rule of its own, the rule's windows in hParent.
    CHostCallModel(CChoices& choices, CTestClock& clock, HWND hParent);
    // The room of a model's trace and lists, handed from one model to the next (a fuzzer's, so that a
    // sequence allocates none of it once one as long ran): a model takes it at its start, emptied, and
    // gives it back, emptied, at its end.
    struct Room;
    // On a host and a rule made once for many sequences (a fuzzer's; the host as it was made), writing into
    // the host's kept records (made ready for it, CHostKeptRecords::Reuse); its room taken from room.
    CHostCallModel(CChoices& choices, CTestClock& clock, CFakeHost& host, ITradeRule* pRule,
                   CHostKeptRecords& records, Room& room);
    ~CHostCallModel();
    CHostCallModel(const CHostCallModel&) = delete;
    CHostCallModel& operator=(const CHostCallModel&) = delete;

    // MakeTask of the order, then up to nSteps host calls (fewer when the draws run out or the task is
    // released); false with a failure when the plug-in broke an invariant.
    bool Run(const HarnessOrder& order, int nSteps);
    int Calls() const { return m_nCalls; }
    // The calls made, one line each, indented by their depth; no address and no identity in it, so that
    // it is the same wherever the sequence runs.
    const std::string& Trace() const { return m_strTrace; }
    // From now on every call, service call and result goes into the script as well (support/ModelScript.h);
    // set before Run, the script alive until the model ends.
    void WriteScript(CModelScript* pScript) { m_pScript = pScript; }
    std::string Failure() const { return m_strFailure + "\ncalls:\n" + m_strTrace; }

private:
    // A task the model called: how many of its calls are running, and whether the host released it.
    struct TaskEntry
    {
        ITradeTask* pTask;
        int nRunning;
        bool bReleased;
    };
    // What the lots were when a call began, to tell its own change of the pending lots from its nested
    // calls' changes.
    struct LotsMark
    {
        ITradeTask* pTask;
        long long nPending, nReceived, nCancelled, nLeft, nMade;
    };

    void Reserve();
    // The model's lists and trace exchanged with those of m_pRoom (none: the model's own).
    void SwapRoom();
    void InstallHooks();
    void RemoveHooks();
    bool Fail(const std::string& strWhat);
    // One line of the trace at its depth, its pieces (texts and integers) written in turn into the trace:
    // a call costs no text of its own.
    template <class... Pieces> void Note(int nDepth, const Pieces&... pieces)
    {
        ++m_nCalls;
        m_strTrace.append(2 + 4 * static_cast<size_t>(nDepth), ' ');
        const size_t nStart = m_strTrace.size();
        AppendPieces(m_strTrace, pieces...);
        if (m_pScript != nullptr)
            ScriptCall(nDepth, std::string_view(m_strTrace).substr(nStart));
        m_strTrace += '\n';
    }
    // The script's lines (none without a script): the services called since the last lines, then a call,
    // a line of its own, or a call's result.
    void ScriptServices(const char* pszUnrecorded = nullptr);
    void ScriptCall(int nDepth, std::string_view strCall);
    void ScriptLine(const std::string& strLine);
    void ScriptResult(int nDepth, const std::string& strResult);
    TaskEntry* Entry(ITradeTask* pTask);
    // Runs a call on pTask with its running count raised; a released task whose last call returned is gone.
    template <class F> void OnTask(ITradeTask* pTask, F&& call);
    void Forget(ITradeTask* pTask);
    long long ReceivedLots() const;
    long long ReceivedSlices() const;
    long long PendingLots() const;
    LotsMark Mark() const;
    // The pending lots the running call itself added (removed when negative); false when the task
    // changed or went meanwhile (a restart or a Release from inside it).
    bool OwnChange(const LotsMark& mark, long long* pnOwn) const;
    bool Check(const char* pszAfter);
    bool Act(int nDepth);
    bool Quote(int nDepth);
    bool Send(int nDepth);
    bool Cancel(int nDepth);
    bool Reschedule(int nDepth);
    bool StartStop(int nDepth);
    bool Display(int nDepth, bool bRestart);
    bool State(int nDepth);
    bool Release(int nDepth);
    bool CallReleased(int nDepth);
    // A host service was called: maybe the host calls the task back from inside it.
    void OnService(const char* pszUnrecorded = nullptr);
    void OnSend(CZiridiOrderArray* pBatch);

    CChoices& m_choices;
    Room* m_pRoom = nullptr;
    CTestClock& m_clock;
    HWND m_hParent;
    std::unique_ptr<CFakeHost> m_pOwnHost;
    CFakeHost& m_host;
    ITradeRule* m_pSharedRule;
    ITradeRule* m_pRule = nullptr;
    // The host's records, for the model's life or kept by the host from one sequence to the next, as a
    // terminal keeps the records of its order window and its task list: a call at each depth writes into
    // that depth's display and status records.
    std::unique_ptr<CHostKeptRecords> m_pOwnRecords;
    CHostKeptRecords& m_records;
    CFakeOrderRecord& m_record;
    HarnessOrder m_order;
    ITradeTask* m_pTask = nullptr; // the task the host has now (null once released)
    std::vector<TaskEntry> m_tasks;
    long long m_nOrderLots = 0;
    // The ledger of lots: made by slicing (or carried into a restored task), and where they went.
    long long m_nMade = 0;
    long long m_nCancelled = 0;
    long long m_nLeft = 0;        // pending in a task that was released
    long long m_nCountOffset = 0; // sent count less slices received, changed only by a held restore
    // The slices of the batches whose SendOrders has not returned, each batch after the one it runs inside
    // (a nested SendOrders takes its batch off before the outer one returns), with the volume each had
    // when handed over.
    struct HeldSlice
    {
        const CZiridiOrder* pOrder;
        int nVol;
    };
    std::vector<HeldSlice> m_held;
    // The progress items of the stored string a GetDisplayInfo gave, read before the next call of the task.
    std::vector<std::string_view> m_items;
    bool m_bStopStands = false; // the host stopped the task and gave no start or cancel since
    int m_nDepth = 0;           // the model's calls into the plug-in running now
    long long m_nHostCalls = 0; // calls of the host's services so far
    int m_nCalls = 0;
    std::string m_strTrace;
    std::string m_strHeld; // the log line a held restore writes, watched for during a restart
    std::string m_strFailure;
    CModelScript* m_pScript = nullptr;
    size_t m_nScriptedServices = 0;   // the host's journal entries in the script
    size_t m_nScriptedQuoteProxy = 0; // the quote proxy's calls in the script
};

struct CHostCallModel::Room
{
    std::vector<TaskEntry> tasks;
    std::vector<HeldSlice> held;
    std::vector<std::string_view> items;
    std::string strTrace;
    std::string strHeld;
};
