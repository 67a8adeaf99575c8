// A task driven through the host's calls with a small reference model of its order beside it. After every
// call the task's answer, its status, counters and pending slices, and what the host's order sender
// received are compared with the model; the first difference is kept as the failure, with the calls that
// led to it. The random call sequences, the extreme-input tests and the fuzzers share it.
#pragma once

#include "host/PluginInterfaces.h"
#include "support/FakeHost.h"
#include "support/TestSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CdaTradeRule_Orvel_PartTimeAndVolCheckPrice;

// The order the host prepares (in the product's units) and how its host answers.
struct HarnessOrder
{
    int nVol = 10000;
    int nDivide = 3000;
    int nInterval = 30;
    int nLot = 1000;         // what GetTradeUnit answers
    bool bSymbolInfo = true; // false: no ISymbolInfo (lot size 1; CheckTask does nothing)
    int eBS = 'B';
    int eWPT = 0; // 0: the order's own price; otherwise m_nSpread ticks from the quote's price
    int nSpread = 0;
    double fPrice = 101.5;
    std::string strProdID = "2330.TW";
};

// One pending slice as the model expects it.
struct ModelSlice
{
    int nVol = 0;
    double fPrice = 0.0;
    FwTime64 tSend = 0;
    std::string strBatchID;
};

// The host order record of the order: the typical order with the order's numbers, side, pricing and product.
void FillHarnessOrder(CHostOrderRecord& record, const HarnessOrder& order);

// The readers of the stored string as the model reads them (atoi-like with clamping; decimal prices).
int ModelReadInteger(std::string_view strText);
double ModelReadPrice(std::string_view strText, bool* pbTiny = nullptr);
// Every comma-terminated item after the first "_#F03="; false when the string has no such marker.
bool ModelProgressItems(const std::string& strParam, std::vector<std::string>& items);
// The same as places in strParam (which must outlive them).
bool ModelProgressItemViews(std::string_view strParam, std::vector<std::string_view>& items);

// Writes texts and integers one after the other at the end of strOut, with no text of their own: the
// journals of the harness and of the host-call model are written so.
void AppendPiece(std::string& strOut, std::string_view strPiece);
void AppendPiece(std::string& strOut, long long nPiece);
template <class... Pieces> void AppendPieces(std::string& strOut, const Pieces&... pieces)
{
    (AppendPiece(strOut, pieces), ...);
}

// A text of a host record that is used again, emptied with its buffer kept: what the task does not write
// reads empty, and what it writes fills the buffer of the write before.
void MarkUnwritten(CString& strText);

class CTaskHarness
{
public:
    // The clock is the plug-in's; hParent is the host window the rule windows are made in (may be null).
    CTaskHarness(CTestClock& clock, HWND hParent);
    // The room of a harness's model and journal, handed from one harness to the next (a fuzzer's, so that
    // an input allocates none of it once one as large ran): a harness takes it at its start, emptied, and
    // gives it back, emptied, at its end.
    struct Room;
    // The same on a host and a rule made once for many harnesses (a fuzzer's): host is as it was made and
    // pRule was made over it; the harness never releases pRule, and a restart re-creates the task on it.
    // The harness writes into the host's kept records (made ready for it, CHostKeptRecords::Reuse), its
    // room taken from pRoom (none: its own).
    CTaskHarness(CTestClock& clock, CFakeHost& host, ITradeRule* pRule, CHostKeptRecords& records,
                 Room* pRoom = nullptr);
    ~CTaskHarness();
    CTaskHarness(const CTaskHarness&) = delete;
    CTaskHarness& operator=(const CTaskHarness&) = delete;

    CFakeHost& Host() { return *m_pHost; }

    // MakeTask for a new order; false (with a failure) when the task does not come out as expected.
    bool Make(const HarnessOrder& order);
    // MakeTaskByParam with a stored string of any content: creation, refusal or the error raised, and the
    // restored progress, all as the model reads the string. *pbMade tells whether a task now exists.
    bool MakeFromParam(const HarnessOrder& order, const std::string& strParam, bool* pbMade);

    // CheckTask with a quote; pfRefPrice: the reference price the quote gives, or null when the model
    // does not know it (the slices then only have to agree with each other and be finite); bSymbolKnown:
    // whether the symbol directory knows the quote's symbol.
    bool Quote(const QuoteRecord& quote, const double* pfRefPrice, bool bSymbolKnown = true);
    // CheckSendOrder with the local date and time of day of tMoment (the plug-in's clock is not moved).
    bool Send(FwTime64 tMoment);
    bool Stop();
    bool Start(int nArgument);
    bool Cancel(const std::string& strBatchID);
    bool Reschedule(const std::string& strBatchID);
    bool Display();
    bool State();
    // GetDisplayInfo's parameter string, the task and its rule released, and a new rule re-creating the
    // task from the string.
    bool Restart();
    // Hands out every pending slice: CheckSendOrder at the send time of the earliest one, until none is
    // left or nMaxCalls calls were made. The plug-in's clock is moved to each moment.
    bool SendAll(int nMaxCalls);
    // The same for the first nSingles calls, then one CheckSendOrder at the latest send time for the rest
    // (one batch): a long list is handed out in calls that cost what it holds, not its square.
    bool SendAllInFew(int nSingles);
    // Releases the task and the rule and checks that no symbol handle stays open.
    bool Finish();

    bool HasTask() const { return m_pTask != nullptr; }
    // Whether the string GetDisplayInfo composes can re-create the task: the part kept before the first
    // "_#F03" still names the identity and gives the same creation time (a stored string may carry that
    // marker, or a second set of fields, earlier).
    bool CanComeBack() const;
    const std::string& Failure() const { return m_strFailure; }
    // The calls made so far, one line each, for a failure message.
    std::string Journal() const;
    const std::vector<std::string>& BatchIDs() const { return m_batchIDs; }
    const std::vector<ModelSlice>& Pending() const { return m_pending; }
    int ModelStatus() const { return m_nStatus; }
    long long ReceivedSlices() const { return m_nReceivedSlices; }
    long long ReceivedLots() const { return m_nReceivedLots; }
    // The last parameter string GetDisplayInfo gave (empty before the first).
    const std::string& LastParam() const { return m_strLastParam; }
    CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* Task() { return m_pTask; }

private:
    // The order record and the host's lot size for an order about to be made.
    void UseOrder(const HarnessOrder& order);
    bool Fail(const std::string& strWhat);
    // One line of the journal, its pieces (texts and integers) written in turn into the one journal text:
    // a call costs no text of its own (the fuzzers make a journal for every input and read it only for a
    // failure).
    template <class... Pieces> void Note(const Pieces&... pieces)
    {
        m_strJournal += "  ";
        AppendPieces(m_strJournal, pieces...);
        m_strJournal += '\n';
    }
    bool NewRule();
    void ReleaseRule();
    void ReleaseTask();
    // GetTaskState into the harness's one status record, what it reads marked unwritten first.
    const TaskState& HostTaskState(ITradeTask* pTask);
    int ModelLot() const;
    // The model's state after a restore from strParam (status before it: a new task's).
    void ModelRestore(const std::string& strParam, const std::vector<std::string_view>& items);
    double ModelOrderPrice(double fRefPrice) const;
    // The parameter string GetDisplayInfo should give now; false when its stamp has no local time.
    bool ModelComposedParam(std::string* pParam) const;
    void RetimeMatching(const std::string& strBatchID, bool* pbAny);
    // The harness's lists and texts exchanged with those of m_pRoom (when it has one), both sides emptied.
    void SwapRoom();
    bool CheckAgainstModel(const char* pszAfter);
    bool CheckBatches(const std::vector<ModelSlice>& expected, const char* pszAfter);

    CTestClock& m_clock;
    HWND m_hParent;
    Room* m_pRoom = nullptr;
    std::unique_ptr<CFakeHost> m_pOwnHost;
    CFakeHost* m_pHost;
    ITradeRule* m_pSharedRule = nullptr;
    // The host's records the task reads and writes, for the harness's life or kept by the host from one
    // harness to the next, as a terminal keeps the records of its order window and its task list: the texts
    // a write fills keep their buffers for the next write.
    std::unique_ptr<CHostKeptRecords> m_pOwnRecords;
    CFakeOrderRecord& m_record;
    CHostTaskState& m_hostState;
    CHostDisplayInfo& m_hostInfo;
    HarnessOrder m_order;
    ITradeRule* m_pRule = nullptr;
    CdaTradeRule_Orvel_PartTimeAndVolCheckPrice* m_pTask = nullptr;

    // The model.
    int m_nStatus = 1;
    int m_nPrevStatus = 1;
    int m_nSentCount = 0;
    long long m_nSentVol = 0;
    std::vector<ModelSlice> m_pending;
    std::string m_strParam; // the string the task was initialised with
    FwTime64 m_tCreateTime = 0;
    bool m_bLotsBounded = true;      // every slice came from this order's own slicing
    long long m_nOrderLots = 0;      // the order's volume in lots, when the lot size is positive
    size_t m_nBatchesSeen = 0;       // batches of the fake sender already compared
    long long m_nReceivedSlices = 0; // every slice the host received (after a stored count)
    long long m_nReceivedLots = 0;
    std::vector<std::string> m_batchIDs;
    std::string m_strLastParam;

    std::string m_strJournal; // the calls so far, a line each
    std::string m_strFailure;
    // Scratch of single calls, kept for their room: the slices due and kept by a hand-out or a cancel, the
    // string GetDisplayInfo should give, and the slices of a batch with their places, sorted to find one
    // handed out twice.
    std::vector<ModelSlice> m_due, m_kept;
    std::string m_strExpected;
    std::vector<std::pair<const CZiridiOrder*, size_t>> m_seen;
};

struct CTaskHarness::Room
{
    std::vector<ModelSlice> pending, due, kept;
    std::vector<std::string> batchIDs;
    std::vector<std::pair<const CZiridiOrder*, size_t>> seen;
    std::string strJournal, strParam, strLastParam, strExpected;
};
