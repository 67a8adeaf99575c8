// The host simulator: plays the terminal around the plug-in. It owns the host services, the order
// records and the market data, loads the plug-in library through its factory, places orders, passes
// quotes, asks for due slices on its clock, shows the task list, stores each task's parameter string,
// stops, starts, cancels and re-times tasks, restarts the rule from the stored strings, and releases
// everything at the end.
#pragma once

#include "HostOrderRecord.h"
#include "OrderSender.h"
#include "RuleHost.h"
#include "Scenario.h"
#include "SimOutput.h"
#include "SimPlatform.h"
#include "StoreFile.h"
#include "SymbolInfo.h"
#include "TradeLogger.h"
#include "TradeServices.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ITradeTask;

enum : int
{
    kExitOk = 0,
    kExitFailure = 1,  // the plug-in or the system failed
    kExitBadInput = 2, // the user's input was refused
};

struct CSimOptions
{
    std::string strPlugin;
    bool bRealTime = false;
    std::optional<FwTime64> tStart;        // simulated clock only
    std::optional<std::int64_t> nUntil;    // end the run at this market second
    std::string strStoreFile;              // keep the stored strings here
    std::string strResumeFile;             // re-create the tasks stored here first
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
    // A slice as the host expects it: from the task's progress list, timed by the host's knowledge of
    // the rule (the first due at the slicing or restore, each next one interval later).
    struct CPlanSlice
    {
        int nLots = 0;
        double fPrice = 0.0;
        FwTime64 tDue = 0;
        std::string strBatchID;
    };
    struct CTask
    {
        int nNumber = 0;
        CSimOrder order;
        CTerminalOrderRecord record;
        ITradeTask* pTask = nullptr;
        std::string strTaskID;
        std::string strParam; // the latest parameter string, code page 950
        int nStatus = -1;
        std::string strStatusText;         // UTF-8
        std::vector<std::string> batchIDs; // of each slicing, in order
        std::vector<CPlanSlice> plan;
        std::string strPlanBatch; // the batch id of slices that join the plan
        int nPendingInList = 0;   // pending slices of the latest progress list
        int nLotsSent = 0;        // by this run's batches
        int nSentVol = 0;         // the task's own count of lots sent, from its task list row
        int nSlicesSent = 0;
        int nBatches = 0;
        std::string strRow; // the latest task list row, UTF-8
    };

    bool Fail(int nExit, const std::string& strError);
    FwTime64 Now() const;
    bool Setup();
    void Teardown();
    bool LoadRule();
    void ReleaseRule();
    bool ProcessEvent(const CSimEvent& event);
    bool PlaceOrder(const CSimOrder& order, int nNumber, const std::string* pStoredParam);
    bool DeliverQuote(CTask& task, const std::string& strProduct, double fPrice, bool bSnapshot);
    bool SendQuote(const std::string& strProduct, double fPrice);
    bool StopStart(CTask& task, bool bStart);
    bool CancelOrReschedule(CTask& task, const CSimEvent& event);
    bool Restart(const char* pszWhy);
    bool CheckSendOrders();
    bool Refresh(CTask& task, bool bShowStatus);
    void ShowStatus(CTask& task, int nOldStatus, const std::string& strOldText);
    void ShowRow(CTask& task);
    void ShowPlan(CTask& task, size_t nFirst);
    void ShowProgress(CTask& task);
    void OnBatch(const CSentBatch& batch);
    void SyncPlan(CTask& task, const std::vector<std::pair<int, double>>& pending);
    void Retime(CTask& task, const std::string& strBatchID);
    bool Store();
    std::vector<std::string> WatchedSymbols(const CTask& task) const;
    std::optional<double> CurrentPrice(const CTask& task) const;
    FwTime64 NextWake(FwTime64 tNow, size_t nNextEvent) const;
    std::string LotsText(const std::string& strProduct, int nLots);
    std::string PriceText(const std::string& strProduct, double fPrice);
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
