// The fake host of the tests and the benchmarks: every host service the plug-in calls, each recording its
// calls with their arguments, in order, into one journal; each object can be left out (null) to see what
// the plug-in does without it. Its texts and records are the host's own, in the host's string manager
// (support/HostStrings.h), as a terminal's are: every text it hands in or receives is copied, never shared
// with the plug-in. With recording stopped (the benchmarks) it does what a terminal does and no more: the
// sender copies each slice it is handed into records of its own, the logger counts the lines.
#pragma once

#include "host/HostServices.h"
#include "support/HostStrings.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What a terminal keeps of a slice it sends: its own copy of every field in texts of its own, since the
// slices are the task's again (and deleted) when SendOrders returns.
struct CHostSentOrder
{
    CHostSentOrder();
    std::int32_t m_eType = 0, m_eTT = 0, m_eBS = 0, m_eBS1 = 0, m_eBS2 = 0, m_eOT = 0, m_ePT = 0,
                 m_eOffset = 0, m_eCond = 0;
    CString m_strAccSSID, m_strTradeID, m_strAccUI, m_strTradeKEY, m_strProdID, m_strProdName, m_strProdID2,
        m_strProdName2;
    std::int32_t m_nOrderVol = 0;
    std::int64_t m_tSendTime = 0;
    double m_fOrderPrice = 0.0;
    CString m_strBatchID;
};

// What SendOrders received: a copy of every slice of a batch, taken during the call.
struct SentSlice
{
    const CZiridiOrder* pOrder; // identity only; the slice is gone once SendOrders returned
    int eType, eTT, eBS, eBS1, eBS2, eOT, ePT, eOffset, eCond;
    std::string strAccSSID, strTradeID, strAccUI, strTradeKEY, strProdID, strProdName, strProdID2,
        strProdName2;
    int nOrderVol;
    std::int64_t tSendTime;
    double fOrderPrice;
    std::string strBatchID;
};

// The batches SendOrders received, in order, each read as a span of its slices. Emptied with Clear, it
// keeps the room of the slices and of their texts for the batches to come (a fuzzer's host, kept from one
// input to the next, records without allocating once it has seen as many slices).
class CSentBatches
{
public:
    typedef std::span<const SentSlice> Batch;
    class const_iterator
    {
    public:
        const_iterator(const CSentBatches* pOwner, size_t nIndex) : m_pOwner(pOwner), m_nIndex(nIndex) {}
        Batch operator*() const { return (*m_pOwner)[m_nIndex]; }
        const_iterator& operator++()
        {
            ++m_nIndex;
            return *this;
        }
        bool operator!=(const const_iterator& other) const { return m_nIndex != other.m_nIndex; }

    private:
        const CSentBatches* m_pOwner;
        size_t m_nIndex;
    };
    size_t size() const { return m_places.size(); }
    bool empty() const { return m_places.empty(); }
    Batch operator[](size_t i) const
    {
        return Batch(m_slices.data() + m_places[i].nFirst, m_places[i].nCount);
    }
    Batch back() const { return (*this)[m_places.size() - 1]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_places.size()); }
    // A new last batch of nSlices slices, each to be written whole: the slots keep what an earlier batch
    // wrote into them, and their texts' room. The span holds until the next Add.
    std::span<SentSlice> Add(size_t nSlices);
    void Clear()
    {
        m_places.clear();
        m_nSlices = 0;
    }

private:
    struct Place
    {
        size_t nFirst, nCount;
    };
    std::vector<SentSlice> m_slices; // the first m_nSlices are the batches' slices; the rest kept room
    size_t m_nSlices = 0;
    std::vector<Place> m_places;
};

class CFakeJournal
{
public:
    std::vector<std::string> calls;
    // False: the services' calls are not written down here (a fuzzer's host, where writing every call
    // down costs more than the plug-in's work); the logger still keeps its lines, and the services answer
    // and call back all the same.
    bool bServiceCalls = true;
    // False: nothing is recorded, nor anything made to be recorded (a benchmark's host): no call, no line of
    // the logger, no batch of the sender; the services answer and call back all the same.
    bool bRecording = true;
    // False: the logger keeps no lines (a fuzzer's host, whose checks ask only for the lines they watch
    // for, CFakeLogger::Watch); it still counts them and calls back all the same.
    bool bLogLines = true;
    bool WritesCalls() const { return bRecording && bServiceCalls; }
    bool KeepsLines() const { return bRecording && bLogLines; }
    void Add(const std::string& strCall)
    {
        if (bRecording)
            calls.push_back(strCall);
    }
    bool Contains(const std::string& strCall) const;
    int Count(const std::string& strPrefix) const; // calls that begin with strPrefix
};

class CFakeLogger : public ITradeLogger
{
public:
    explicit CFakeLogger(CFakeJournal& journal) : m_journal(journal) {}
    void WriteLog(int nLevel, const CString* pText) override;
    std::int64_t nLines = 0; // every line written, recorded or not
    std::vector<std::string> lines;
    std::vector<int> levels;
    // Lines of level 1 that begin with strPrefix.
    int CountLines(const std::string& strPrefix) const;
    // From now on nWatched counts the lines of level 1 that begin with strPrefix (bWholeLine: that are
    // strPrefix and nothing more; a task's own lines begin with its name, which a stored string sets) from
    // 0, the empty prefix stopping it, whether the lines are kept or not. The logger reads the caller's
    // text, which must stay as it is until the watch ends (no copy of it is made).
    void Watch(std::string_view strPrefix, bool bWholeLine = false)
    {
        m_strWatch = strPrefix;
        m_bWatchWhole = bWholeLine;
        nWatched = 0;
    }
    int nWatched = 0;
    // Called after a line is recorded: a host whose logger calls the plug-in back.
    std::function<void(const std::string&)> onWrite;
    // The same without the line's text (no text is made for it).
    std::function<void()> onLine;

private:
    CFakeJournal& m_journal;
    std::string_view m_strWatch;
    bool m_bWatchWhole = false;
};

class CFakeSymbolInfo : public ISymbolInfo
{
public:
    explicit CFakeSymbolInfo(CFakeJournal& journal) : m_journal(journal) {}
    int GetTradeUnit(int eType, int eTT, CStringArg strProdID) override;
    CString* GetUnitName(CString* pResult, int eType, int eTT, CStringArg strProdID, int nReserved) override;
    int nLot = 1000;
    std::string strUnit = "shares";
    // Called after a call is recorded, with the call's name, before it answers: a host whose lot size and
    // unit words call the plug-in back.
    std::function<void(const std::string&)> onCall;

private:
    CFakeJournal& m_journal;
    CString m_strUnitText; // strUnit as the host's text, made again when strUnit changes
};

class CFakeServices : public ITradeServices
{
public:
    explicit CFakeServices(CFakeJournal& journal) : m_journal(journal) {}
    ISymbolInfo* GetSymbolInfo() override;
    ITradeLogger* GetLogger() override;
    bool GetTriggerSymbol(CString* pProdID, CString* pProdID2, CString* pTrigger) override;
    double GetTickPrice(CStringArg strProdID, CStringArg strProdID2, int nUp, double fPrice) override;
    CString* FormatPrice(CString* pResult, double fPrice) override;
    int IsSamePrice(double fPrevious, double fStepped) override;

    ISymbolInfo* pSymbolInfo = nullptr;
    ITradeLogger* pLogger = nullptr;
    bool bTriggerResult = true;
    std::string strTrigger = "2330.TW";
    double fTick = 0.5;                              // the tick GetTickPrice steps by
    std::function<double(int, double)> tickFunction; // replaces the fixed tick when set
    // Called after a call is recorded, with the call's name, before it answers: a host whose price service
    // and price texts call the plug-in back.
    std::function<void(const std::string&)> onCall;

private:
    CFakeJournal& m_journal;
};

class CFakeOrderSender : public IOrderSender
{
public:
    explicit CFakeOrderSender(CFakeJournal& journal) : m_journal(journal) {}
    COLORREF GetColor(int nColor) override;
    int SendOrders(CZiridiOrderArray* pBatch) override;

    COLORREF crColor = RGB(10, 20, 30);
    std::int64_t nBatches = 0; // every batch and slice received, recorded or not
    std::int64_t nSlices = 0;
    // The host's copies of the last batch's slices, made afresh for each batch (the copies of the one
    // before are let go first, as a terminal lets go of what it sent before).
    std::vector<CHostSentOrder> lastBatch;
    // False: no such copies are made (a fuzzer's host, whose checks read the recorded batch, which reads
    // every text of every slice as well).
    bool bHostCopies = true;
    CSentBatches batches;
    // Called after a batch is recorded, while the plug-in waits in SendOrders: a host whose sender runs a
    // message loop and calls the plug-in back.
    std::function<void(CZiridiOrderArray*)> onSend;
    int TotalLots() const;

private:
    // The batch as the tests read it, in the journal and in batches.
    void RecordBatch(const CZiridiOrderArray* pBatch);
    CFakeJournal& m_journal;
};

class CFakeRuleHost : public IRuleHost
{
public:
    explicit CFakeRuleHost(CFakeJournal& journal) : m_journal(journal) {}
    ITradeServices* GetServices() override;
    IOrderSender* GetOrderSender() override;
    ITradeServices* pServices = nullptr;
    IOrderSender* pSender = nullptr;

private:
    CFakeJournal& m_journal;
};

// The host's order record, its texts the host's.
class CFakeOrderRecord : public CHostOrderRecord
{
public:
    explicit CFakeOrderRecord(CFakeJournal* pJournal = nullptr);
    CString* GetRecordText(CString* pResult) override;
    using CHostOrderRecord::GetRecordText;
    std::string strRecordText = "host order record";
    // Called before GetRecordText answers: a host whose order record calls the plug-in back.
    std::function<void()> onGetText;

private:
    CFakeJournal* m_pJournal;
    CString m_strText; // strRecordText as the host's text, made again when strRecordText changes
};

// The whole host, wired: services with symbol info and logger, order sender, rule host. Members can be
// unplugged by setting the pointers of the wired objects to null.
struct CFakeHost
{
    CFakeHost();
    // From now on nothing is recorded: the journal, the logger's lines and the sender's batches stay as
    // they are (the counts and the sender's last batch go on).
    void StopRecording() { journal.bRecording = false; }
    CFakeJournal journal;
    CFakeLogger logger{journal};
    CFakeSymbolInfo symbolInfo{journal};
    CFakeServices services{journal};
    CFakeOrderSender sender{journal};
    CFakeRuleHost ruleHost{journal};
};

// The records a terminal keeps and writes again from one order to the next: the order record its order
// window prepares orders in, and its task list's display and status records, one of each for a call of the
// host's own (depth 0) and one for a call from inside its services at each depth, so that no call writes
// into a record another running call is writing into.
struct CHostKeptRecords
{
    static constexpr int kDepths = 4;
    explicit CHostKeptRecords(CFakeJournal* pJournal = nullptr) : record(pJournal) {}
    // The task list's records as their constructors make them (their texts keep their buffers); the order
    // record is written whole by FillTypicalOrder.
    void Reuse();
    CFakeOrderRecord record;
    CHostDisplayInfo infos[kDepths];
    CHostTaskState states[kDepths];
};

// A buy of 10000 units in slices of 3000 every 30 seconds at a limit price of 101.5 on "2330.TW"; every
// field of the record is written, so a kept record holds nothing of the order before.
void FillTypicalOrder(CHostOrderRecord& record);
