// The host simulator: plays the terminal around the plug-in. It owns the host services, the order
// records and the market data, loads the plug-in library through its factory, places orders, passes
// quotes, asks for due slices on its clock, shows the task list, stores each task's parameter string,
// stops, starts, cancels and re-times tasks, restarts the rule from the stored strings, and releases
// everything at the end.
//
// Its parts: Simulator.cpp the event loop (setup, the clock, the due checks, the store, the end);
// SimTaskActions.cpp what the host does to tasks (place, quote, stop and start, cancel and re-time,
// restart, receive a batch); SimTaskTexts.cpp what it asks of a task and shows of it; SimPlan the
// slices it expects; SimOutput and its writers the timeline, the JSON stream and the chart.
#pragma once

#include "HostOrderRecord.h"
#include "OrderSender.h"
#include "RuleHost.h"
#include "Scenario.h"
#include "SimOutput.h"
#include "SimPlan.h"
#include "SimPlatform.h"
#include "StoreFile.h"
#include "SymbolInfo.h"
#include "TradeLogger.h"
#include "TradeServices.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ITradeTask;

enum : int
{
    kExitOk = 0,
    kExitFailure = 1,      // the plug-in or the system failed
    kExitBadInput = 2,     // the user's input was refused
    kExitInterrupted = 130 // SIGINT or SIGTERM ended the run after its current step
};

struct CSimOptions
{
    std::string strPlugin;
    bool bRealTime = false;
    std::optional<FwTime64> tStart;        // simulated clock only
    std::optional<std::int64_t> nUntil;    // end the run at this market second
    std::string strStoreFile;              // keep the stored strings here
    std::string strResumeFile;             // where resumed tasks came from, for the timeline
    CStore resumed;                        // tasks to re-create first
    std::string strLogFile;                // the plug-in's log lines
    std::int64_t nMaxTime = 7 * 24 * 3600; // a run never goes on past this market second
    std::vector<CSimEvent> events;         // orders and other events, in the order given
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

private:
    struct CTask
    {
        int nNumber = 0;
        CSimOrder order;
        CTerminalOrderRecord record;
        ITradeTask* pTask = nullptr;
        std::string strTaskID;
        std::string strParam; // the latest parameter string, code page 950
        int nStatus = -1;
        std::string strStatusText;           // UTF-8
        std::vector<std::string> slicingIDs; // of each slicing, in order
        CSimPlan plan;
        std::string strPlanSlicing; // the id of slices that join the plan
        int nLotsSent = 0;          // by this run's batches
        int nSentVol = 0;           // the task's own count of lots sent
        int nBatches = 0;           // handed to the sender in this run
        int nLot = 1;               // units per lot
        bool bDirty = true;         // its parameter string may have changed since last asked
    };

    bool Fail(int nExit, const std::string& strError);
    FwTime64 Now() const;
    bool Setup();
    bool CheckInputs();
    void Teardown();
    bool LoadRule();
    void ReleaseRule();
    bool ProcessEvent(const CSimEvent& event);
    // strWhere: where the order was given, for messages (empty: the command line).
    bool PlaceOrder(const CSimOrder& order, int nNumber, const CStoredTask* pStored,
                    const std::string& strWhere = "");
    bool DeliverQuote(CTask& task, const std::string& strProduct, double fPrice, bool bSnapshot);
    bool SendQuote(const std::string& strProduct, double fPrice);
    bool StopStart(CTask& task, bool bStart);
    bool CancelOrReschedule(CTask& task, const CSimEvent& event);
    bool Restart(const char* pszWhy);
    bool CheckSendOrders();
    bool Finish();
    // GetDisplayInfo: the status, its text, the sent count and the parameter string, whose progress list
    // the plan follows; the task list row too when pRow is given.
    bool Refresh(CTask& task, std::string* pRow = nullptr);
    // GetTaskState: the status and the sent count, without the texts and the string.
    bool ReadState(CTask& task);
    void ShowStatus(CTask& task, int nOldStatus, const std::string& strOldText);
    bool ShowRow(CTask& task);
    void ShowPlan(CTask& task, size_t nFirst);
    nlohmann::json PlanFields(const CTask& task, size_t nFirst) const;
    void ShowProgress(CTask& task);
    void OnBatch(const CSentBatch& batch);
    // Writes the store when something in it changed, or always (bForce: the end of a run, a restart),
    // with the time of writing.
    bool Store(bool bForce = false);
    std::vector<std::string> WatchedSymbols(const CTask& task) const;
    std::optional<double> CurrentPrice(const CTask& task) const;
    FwTime64 NextWake(FwTime64 tNow, size_t nNextEvent) const;
    std::string LotsText(const CTask& task, long long nLots);
    std::string PriceText(const std::string& strProduct, double fPrice);
    std::string SlicingText(const CTask& task, const std::string& strSlicingID) const;
    std::string TaskName(const CTask& task) const { return "#" + std::to_string(task.nNumber); }
    CTask* FindTask(int nNumber);
    template <class F> bool CallRule(const char* pszWhat, F call);

    const CSimOptions& m_options;
    CSimOutput& m_output;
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
    FwTime64 m_tStart = 0;
    CTask* m_pSendingTask = nullptr;
    std::FILE* m_pLog = nullptr;
    std::string m_strStoredSignature; // of the stored strings last written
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
