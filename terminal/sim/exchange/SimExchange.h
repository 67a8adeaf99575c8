// The exchange part (exchange/): the exchange keeps its journal and rejects duplicates; it never reads the
// host's store and knows nothing of tasks but the slices handed to it.
//
// The simulated exchange that the host hands each slice to. It is the only holder of what was sent: with a
// journal (beside the store, FILE.exchange) it writes every slice it receives as one JSON line, accepted or
// rejected; a slice whose id it accepted before, in this run or in the journal, is rejected as a duplicate.
// Without a journal it keeps the same account in memory for the run.
//
// It takes a batch (one SendOrders) as a whole: the batch's lines are synced in Commit, and the batch is
// acknowledged only when Commit returns. Until then none of it counts as handed on: the host's store still
// has it as the batch in flight, and a power cut before the sync may keep any first part of its lines (those
// slices the exchange has) or none (it never had them); a resume hands on what the journal lacks. A batch
// acknowledged is in the journal whole, whatever the power does later, so a resume refuses a journal that
// lacks a slice of one, or whose lines for a task are not one run of numbers.
//
// A journal line: {"id": "<task identity>:<number>", "task": 1, "number": 5, "side": "buy",
// "product": "2330.TW", "lots": 3, "price": 1050.0, "t": 120, "clock": "2024-03-05 09:02:00",
// "accepted": true}; a rejected slice has "accepted": false and "reason": "duplicate".
#pragma once

#include "disk/DurableFile.h"
#include "exchange/SimAccount.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct CExchangeSlice
{
    std::string strID; // the task's identity, a colon and the slice's number in its order
    int nTask = 0;     // the host's number of the task, for people reading the journal
    long long nNumber = 0;
    std::string strSide; // buy or sell
    std::string strProduct;
    int nLots = 0;
    double fPrice = 0.0;
};

class CSimExchange
{
public:
    // A journal at strPath: bFresh starts it empty, else it is read first (every line must be one of its
    // own; a last line cut short by a crash was never acknowledged and is dropped). False with one line
    // naming the file and what is wrong.
    bool OpenJournal(const std::string& strPath, bool bFresh, bool bSync, std::string* pError);
    // Reads a journal without writing to it (the run keeps what it receives in memory, unless WriteJournal
    // follows).
    bool ReadJournal(const std::string& strPath, std::string* pError);
    // Writes what it receives from now on at the end of strPath, the journal read (or a copy of it), or a
    // new one (bFresh); a cut last line that reading dropped is cut off first.
    bool WriteJournal(const std::string& strPath, bool bFresh, bool bSync, std::string* pError);
    // Whether the journal ended in a cut line that was dropped.
    bool DroppedCutLine() const { return m_bDroppedCut; }

    bool HasAccepted(const std::string& strID) const;
    // The task identities the exchange has accepted slices of, and how many of a task's numbers from nFrom to
    // nTo it holds.
    std::vector<std::string> TaskIDs() const;
    long long CountAccepted(const std::string& strTaskID, long long nFrom, long long nTo) const;
    long long HighestAccepted(const std::string& strTaskID) const;
    // The first of a task's numbers from nFrom to nTo that the exchange has not accepted; 0 when it holds
    // them all.
    long long FirstMissing(const std::string& strTaskID, long long nFrom, long long nTo) const;
    bool HasOtherIDs() const { return !m_otherIDs.empty(); }

    // Receives one slice at market second nT: accepted (journaled) or rejected as a duplicate. The lines
    // are durable once Commit returns; false when the journal cannot be written.
    bool Receive(const CExchangeSlice& slice, std::int64_t nT, const std::string& strClock, bool* pbAccepted,
                 std::string* pError);
    bool Commit(std::string* pError);

    const CDurableCounts& Counts() const { return m_counts; }
    long long Accepted() const { return m_nAccepted; }
    long long Rejected() const { return m_nRejected; }
    // What the slices it received came to, task by task.
    const CSimAccount& Account() const { return m_account; }

private:
    // The numbers of one task's slices accepted, as ranges (first to last), so that a long order costs a
    // few entries.
    typedef std::map<long long, long long> CRanges;

    void Remember(const std::string& strID);

    CAppendFile m_journal;
    bool m_bDroppedCut = false;
    std::int64_t m_nCompleteBytes = 0; // of the journal read: its whole lines
    std::unordered_map<std::string, CRanges> m_accepted;
    std::unordered_set<std::string> m_otherIDs; // ids not of the form identity:number
    CDurableCounts m_counts;
    long long m_nAccepted = 0;
    long long m_nRejected = 0;
    CSimAccount m_account;
};
