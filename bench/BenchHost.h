// A host for the benchmarks: the services the plug-in calls, doing as little as a host can (no journal,
// no copies), so that the time measured is the plug-in's. Lot size 1 throughout.
#pragma once

#include "host/HostServices.h"
#include "task/TaskCheckPrice.h"

#include <cstdint>
#include <string>
#include <vector>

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

// What a host keeps of a slice it sends: its own copy of every field, since the slices are the task's
// again (and deleted) when SendOrders returns.
struct BenchSentOrder
{
    std::int32_t m_eType, m_eTT, m_eBS, m_eBS1, m_eBS2, m_eOT, m_ePT, m_eOffset, m_eCond;
    CString m_strAccSSID, m_strTradeID, m_strAccUI, m_strTradeKEY, m_strProdID, m_strProdName, m_strProdID2,
        m_strProdName2;
    std::int32_t m_nOrderVol;
    std::int64_t m_tSendTime;
    double m_fOrderPrice;
    CString m_strBatchID;
};

// Copies every slice it is handed into records of its own, as a host must, and counts them. The copies
// of the last batch are kept until the next one.
class CBenchSender : public IOrderSender
{
public:
    COLORREF GetColor(int nColor) override;
    int SendOrders(CZiridiOrderArray* pBatch) override;
    std::int64_t m_nBatches = 0;
    std::int64_t m_nSlices = 0;
    std::vector<BenchSentOrder> m_lastBatch;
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

// Gives the free memory of the C run-time's heap back to the system, so that what is allocated next
// starts on a cold heap, as a host's first slicing of an order does (called outside the time measured).
void BenchColdHeap();

// A fixed moment on a trading day, local time: 2024-03-05 09:30:00.
FwTime64 BenchStartTime();

// The stored fields (F00 to F02) of the benchmarks' stored task, created 2024-03-05 09:30:00.
inline constexpr char kBenchStoredBase[] =
    "_#F00=1.00_#F01=2024-03-05 09:30:00_#F02=5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58";
// The length of the parameter string that GetDisplayInfo hands out for that task with nothing sent and N
// pending slices of one lot at 101.5.
size_t BenchParamLength(int nSize);

// N progress items of distinct pending slices as a stored progress list writes them ("%d,%.4f,"): each
// volume and each price differs from the slice's before it.
std::string DistinctPairs(int nSize);
// The lots of those N slices together: an order of that volume (lot size 1) holds them all.
int DistinctPairsVolume(int nSize);

typedef CdaTradeRule_Orvel_PartTimeAndVolCheckPrice CBenchTask;

// A task bound to the host with the order copied in, as task creation leaves it before the first quote.
CBenchTask* MakeBenchTask(CBenchHost& host, int nVol, int nInterval);
