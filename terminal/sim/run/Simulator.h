// The run part (run/): CSimulator holds the loop, the clock, the plug-in's rule and tasks, and owns the
// store object and, through it, the exchange; it never reads a command line and never includes the
// install check.
//
// The host simulator: plays the terminal around the plug-in. It owns the host services, the order
// records and the market data, loads the plug-in library through its factory, places orders, passes
// quotes, asks for due slices on its clock, shows the task list, stores each task's parameter string,
// stops, starts, cancels and re-times tasks, restarts the rule from the stored strings, and releases
// everything at the end.
//
// It hands each slice on exactly once across crashes: every slice has a number in its order and an id
// the exchange sees; inside SendOrders, before the exchange sees a batch, the host writes the store ahead
// (StoreFile.h); the simulated exchange journals what it accepts and rejects an id it has (SimExchange.h);
// a resume hands on the slices of the batch in flight that the journal lacks. The store exists from the
// start of the run: the orders still to place are in it before any task is.
//
// Its parts: Simulator.cpp the event loop (setup, the clock, the due checks, the end); SimStore.cpp the
// store, the exchange and what a resume finds in them; SimTaskActions.cpp what the host does to tasks
// (place, quote, stop and start, cancel and re-time, restart) and its hand-over of a batch;
// SimTaskTexts.cpp what it asks of a task and shows of it; SimPlan the slices it expects; SimOutput and
// its writers the timeline, the JSON stream and the chart.
#pragma once

#include "HostOrderRecord.h"
#include "OrderSender.h"
#include "RuleHost.h"
#include "SymbolInfo.h"
#include "TradeLogger.h"
#include "TradeServices.h"
#include "exchange/ScheduleCost.h"
#include "order/Scenario.h"
#include "output/SimOutput.h"
#include "output/SimPlan.h"
#include "platform/SimPlatform.h"
#include "store/SimStore.h"
#include "store/StoreFile.h"
#include "store/StoredProgress.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class ITradeTask;

enum : int
{
    kExitOk = 0,
    kExitFailure = 1,      // the plug-in or the system failed
    kExitBadInput = 2,     // the user's input was refused before anything was sent
    kExitEventFailed = 3,  // an event of the scenario could not be carried out during the run
    kExitInterrupted = 130 // SIGINT or SIGTERM ended the run after its current step
};

struct CSimOptions
{
    std::string strPlugin;
    bool bRealTime = false;
    std::optional<FwTime64> tStart;        // simulated clock only: where it starts
    bool bStartGiven = false;              // --start set it (a resumed clock goes on from the store else)
    std::string strStoreFile;              // keep the tasks here (and the exchange's journal beside it)
    bool bSync = true;                     // sync the store and the journal to the disk (--no-fsync: not)
    std::string strResumeFile;             // where resumed tasks came from
    bool bReplaceStore = false;            // strStoreFile is a finished store that a new one replaces
    CStore resumed;                        // tasks to re-create first, events still to come
    bool bAssumeNotSent = false;           // the journal is lost: hand the batch in flight on anyway
    std::string strLogFile;                // the plug-in's log lines
    std::int64_t nMaxTime = 7 * 24 * 3600; // a run never goes on past this market second
    std::vector<CSimEvent> events;         // orders and other events, in the order given
    std::set<std::string> dayProducts;     // the products a day of quotes (--quotes, --quotes-walk) quotes
};

// The pending slices of a plan from nFirst as the writers read them: each with the number it will carry
// when it is sent (the task sends in plan order, after the nSent slices it has sent), due in market
// seconds from tOrigin.
class CPlanRows : public ISimPlanRows
{
public:
    CPlanRows(const CSimPlan& plan, size_t nFirst, long long nSent, FwTime64 tOrigin)
        : m_plan(plan), m_nFirst(nFirst), m_nSent(nSent), m_tOrigin(tOrigin)
    {
    }
    size_t Count() const override { return m_plan.Size() > m_nFirst ? m_plan.Size() - m_nFirst : 0; }
    CSimPlanRow Row(size_t n) const override;
    // The number the slice at place nPlace of the plan will carry.
    static long long Number(long long nSent, size_t nPlace)
    {
        return nSent + static_cast<long long>(nPlace) + 1;
    }

private:
    const CSimPlan& m_plan;
    size_t m_nFirst;
    long long m_nSent;
    FwTime64 m_tOrigin;
};

class CSimulator
{
public:
    CSimulator(const CSimOptions& options, CSimOutput& output);
    ~CSimulator();
    CSimulator(const CSimulator&) = delete;
    CSimulator& operator=(const CSimulator&) = delete;

    // Runs the whole timeline; the exit code. A failure's one-line reason is in GetError.
    int Run();
    const std::string& GetError() const { return m_strError; }
    // What each task's schedule cost, as the end of the run said it (empty before the end).
    const std::vector<CScheduleCost>& Costs() const { return m_costs; }

private:
    struct CTask
    {
        int nNumber = 0;
        CSimOrder order;
        CTerminalOrderRecord record;
        ITradeTask* pTask = nullptr;
        std::string strTaskID;
        std::string strParam; // the latest parameter string asked for, code page 950
        int nStatus = -1;
        std::string strStatusText;           // UTF-8
        std::vector<std::string> slicingIDs; // of each slicing, in order
        CSimPlan plan;
        std::string strPlanSlicing; // the id of slices that join the plan
        int nLotsSent = 0;          // by this run's batches
        int nSentVol = 0;           // the task's own count of lots sent
        int nSentCount = 0;         // the task's own count of slices sent
        int nBatches = 0;           // handed on over every run: the next batch is one more
        int nBatchesRun = 0;        // handed on in this run
        int nLot = 1;               // units per lot
        // Something besides a batch (a stop, a slicing, a cancel) may have changed its string or its stop:
        // the next snapshot asks it for its string.
        bool bDirty = true;
        CStoredProgress progress;   // its string as the store has it, batch by batch
        bool bRecorded = false;     // batch records follow it since the last snapshot
        long long nJournalFrom = 1; // the first slice number the exchange's journal holds for it
        std::string strShownRow;    // the row the timeline showed last
    };

    bool Fail(int nExit, const std::string& strError);
    FwTime64 Now() const;
    bool Setup();
    bool CheckInputs();
    void Teardown();
    bool LoadRule();
    void ReleaseRule();
    bool ProcessEvent(const CSimEvent& event);
    // A scenario event that could not be carried out: the run ends with kExitEventFailed, saying where
    // the event came from and what was sent before.
    bool EventFailed(const CSimEvent& event, const std::string& strWhat);
    // strWhere: where the order was given, for messages (empty: the command line).
    bool PlaceOrder(const CSimOrder& order, int nNumber, const CStoredTask* pStored,
                    const std::string& strWhere = "");
    bool DeliverQuote(CTask& task, const std::string& strProduct, double fPrice, bool bSnapshot);
    // A quote of the day: to the exchange, which fills what rests, and to the tasks that watch its product.
    bool SendQuote(const CSimEvent& event);
    void NumberQuotes();
    bool StopStart(CTask& task, bool bStart);
    bool CancelOrReschedule(CTask& task, const CSimEvent& event);
    bool Restart(const char* pszWhy);
    bool CheckSendOrders();
    bool Finish();
    // The end of a run: a "cost" event for each task the exchange received lots of (run/SimCost.cpp).
    void ShowCosts(FwTime64 tEnd);
    // GetDisplayInfo: the status, its text, the sent count and the parameter string, whose progress list
    // the plan and the store's copy follow; the task list row too when pRow is given.
    bool Refresh(CTask& task, std::string* pRow = nullptr);
    // GetTaskState: the status and the sent counts, without the texts and the string.
    bool ReadState(CTask& task);
    void ShowStatus(CTask& task, int nOldStatus, const std::string& strOldText);
    // bOnlyChanged: only a row that differs from the one the timeline showed last.
    bool ShowRow(CTask& task, bool bOnlyChanged = false);
    void ShowPlan(CTask& task, size_t nFirst);
    CPlanRows PlanRows(const CTask& task, size_t nFirst) const;
    void ShowProgress(CTask& task);
    void OnBatch(const CSentBatch& batch);
    // The store and the exchange of a run: opened (a resume's checked against each other), the store's
    // first snapshot written, the batch in flight reconciled.
    bool OpenStore();
    bool Reconcile();
    // A false of the store: the run ends with its reason.
    bool StoreFailed();
    // Writes the snapshot when something in it changed, the batch records have outgrown it, or always
    // (bForce: the end of a run, a restart).
    bool Store(bool bForce = false);
    bool WriteSnapshot(const CStoredBatch* pInFlight, const char* pszCrashPoint);
    // Inside SendOrders: the store written ahead of the batch (a record, or a snapshot when the record
    // cannot say it), then the batch to the exchange.
    bool WriteAhead(CTask& task, const CStoredBatch& batch);
    bool HandOn(int nTask, const CStoredBatch& batch);
    // GetDisplayInfo for the status, the sent volume and the string alone (the store's use, without the
    // plan); the record in pInfo, and whether the task gave it in pbGiven, when asked for.
    bool TakeParam(CTask& task, TaskDisplayInfo* pInfo = nullptr, bool* pbGiven = nullptr);
    void LoadProgress(CTask& task, const char* pszWhen);
    std::int64_t Market(FwTime64 tTime) const { return tTime - m_tOrigin; }
    std::vector<std::string> WatchedSymbols(const CTask& task) const;
    std::optional<double> CurrentPrice(const CTask& task) const;
    FwTime64 NextWake(FwTime64 tNow) const;
    std::string LotsText(const CTask& task, long long nLots);
    std::string PriceText(const std::string& strProduct, double fPrice);
    // How a slice of the task is priced: "at" its limit, or the exchange's price type with the price its
    // record carries.
    std::string SlicePriceText(const CTask& task, const std::string& strProduct, double fPrice);
    std::string SlicingText(const CTask& task, const std::string& strSlicingID) const;
    std::string TaskName(const CTask& task) const { return "#" + std::to_string(task.nNumber); }
    CTask* FindTask(int nNumber);
    template <class F> bool CallRule(const char* pszWhat, F call);

    const CSimOptions& m_options;
    CSimOutput& m_output;
    CSimStore m_store{m_output};
    bool m_bStoreDirty = true;   // the events to come, the quotes or the task list changed
    long long m_nSends = 0;      // batches handed on over every run
    long long m_nParamBytes = 0; // bytes of parameter strings the host asked the tasks for, for the store
    CSymbolInfo m_symbolInfo;
    CTradeLogger m_logger;
    CTradeServices m_services{&m_symbolInfo, &m_logger};
    COrderSender m_sender;
    CRuleHost m_ruleHost{&m_services, &m_sender};
    CPluginLibrary m_library;
    HWND m_hWnd = nullptr;
    ITradeRule* m_pRule = nullptr;
    std::vector<std::unique_ptr<CTask>> m_tasks;
    std::map<std::string, double> m_quotes;
    std::vector<CSimEvent> m_events; // by time, stably
    size_t m_nNext = 0;              // the first event not carried out yet
    // The events carried out since the last snapshot, and whether all of them were quotes (a batch record
    // then says how far the run got).
    long long m_nPassed = 0;
    bool m_bPassedCounted = true;
    FwTime64 m_tStart = 0;  // the clock's start in this run
    FwTime64 m_tOrigin = 0; // the moment market second 0 stands for (a resume's original start)
    CTask* m_pSendingTask = nullptr;
    std::FILE* m_pLog = nullptr;
    // What the plug-in last logged as a reason (the text of a log line after its operation's name, UTF-8),
    // for the line of a slicing that failed; cleared before each price check.
    std::string m_strRuleReason;
    std::vector<CScheduleCost> m_costs;
    std::string m_strError;
    int m_nExit = kExitOk;
};

// Every call into the rule goes through here: an exception that leaves the plug-in ends the run as its
// failure, never the host.
template <class F> bool CSimulator::CallRule(const char* pszWhat, F call)
{
    try
    {
        call();
        return true;
    }
    catch (const std::exception& e)
    {
        return Fail(kExitFailure, std::string("the rule failed in ") + pszWhat + ": " + e.what());
    }
    catch (...)
    {
        return Fail(kExitFailure, std::string("the rule failed in ") + pszWhat + " with an unknown error");
    }
}
