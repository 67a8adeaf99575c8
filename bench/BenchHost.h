// A host for the benchmarks: the services the plug-in calls, doing as little as a host can (no journal,
// no copies), so that the time measured is the plug-in's. Lot size 1 throughout.
#pragma once

#include "host/HostServices.h"
#include "task/TaskCheckPrice.h"

#include <cstdint>

class CBenchLogger : public ITradeLogger
{
public:
    void WriteLog(int nLevel, const CString* pText) override;
    std::int64_t m_nLines = 0;
};

class CBenchSymbolInfo : public ISymbolInfo
{
public:
    int GetTradeUnit(int eType, int eTT, CStringArg strProdID) override;
    CString* GetUnitName(CString* pResult, int eType, int eTT, CStringArg strProdID, int nReserved) override;
};

class CBenchServices : public ITradeServices
{
public:
    ISymbolInfo* GetSymbolInfo() override { return &m_symbolInfo; }
    ITradeLogger* GetLogger() override { return &m_logger; }
    bool GetTriggerSymbol(CString* pProdID, CString* pProdID2, CString* pTrigger) override;
    double GetTickPrice(CStringArg strProdID, CStringArg strProdID2, int nUp, double fPrice) override;
    CString* FormatPrice(CString* pResult, double fPrice) override;
    int IsSamePrice(double fPrevious, double fStepped) override;

    CBenchSymbolInfo m_symbolInfo;
    CBenchLogger m_logger;
};

// Counts what it is handed; the slices are the task's again when SendOrders returns.
class CBenchSender : public IOrderSender
{
public:
    COLORREF GetColor(int nColor) override;
    int SendOrders(CZiridiOrderArray* pBatch) override;
    std::int64_t m_nBatches = 0;
    std::int64_t m_nSlices = 0;
};

class CBenchRuleHost : public IRuleHost
{
public:
    CBenchRuleHost(ITradeServices* pServices, IOrderSender* pSender)
        : m_pServices(pServices), m_pSender(pSender)
    {
    }
    ITradeServices* GetServices() override { return m_pServices; }
    IOrderSender* GetOrderSender() override { return m_pSender; }

private:
    ITradeServices* m_pServices;
    IOrderSender* m_pSender;
};

class CBenchOrderRecord : public CHostOrderRecord
{
public:
    CString* GetRecordText(CString* pResult) override;
};

struct CBenchHost
{
    CBenchServices services;
    CBenchSender sender;
    CBenchRuleHost ruleHost{&services, &sender};
};

// A limit buy of nVol units of "2330.TW" in slices of nVolDivide units, nInterval seconds apart.
void FillBenchOrder(CHostOrderRecord& record, int nVol, int nVolDivide, int nInterval);

// The plug-in's clock (statically linked code only) while the object lives; moves only when told.
class CBenchClock
{
public:
    explicit CBenchClock(FwTime64 tStart);
    ~CBenchClock();
    CBenchClock(const CBenchClock&) = delete;
    CBenchClock& operator=(const CBenchClock&) = delete;
    void Set(FwTime64 tNow);
};

// The host's side of CheckSendOrder: the local date (yyyymmdd) and time of day (hhmmss) of a moment.
struct LocalKey
{
    int nDate;
    int nTime;
};
LocalKey LocalKeyOf(FwTime64 tTime);

// A fixed moment on a trading day, local time: 2024-03-05 09:30:00.
FwTime64 BenchStartTime();

typedef CdaTradeRule_Orvel_PartTimeAndVolCheckPrice CBenchTask;

// A task bound to the host with the order copied in, as task creation leaves it before the first quote.
CBenchTask* MakeBenchTask(CBenchHost& host, int nVol, int nInterval);
