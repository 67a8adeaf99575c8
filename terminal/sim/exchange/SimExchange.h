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
// The slices it accepts rest in its book and fill against the quotes that follow (SimBook.h). Every quote
// it matches is one line too, with the fills it made, and a slice's line holds what it filled on arrival and
// what its condition cancelled, so the journal read again rebuilds the book, the current quotes and the
// account. The quotes of a day are numbered in the order the run passes them; a quote numbered at or below
// the last one in the journal was matched before and is not matched again (a resumed run passes the quotes
// its store had still to come, some of which the exchange saw before the end of the last run). The host
// syncs the journal (Commit) before its store may count a quote as passed, so the journal never lacks a
// quote its store has done with.
//
// A slice line: {"id": "<task identity>:<number>", "task": 1, "number": 5, "side": "buy",
// "product": "2330.TW", "lots": 3, "price": 1050.0, "market": false, "cond": "ROD", "t": 120,
// "clock": "2024-03-05 09:02:00", "accepted": true, "after": 16, "fills": [{"quote": 16, "lots": 2,
// "price": 1049.0}], "cancelled": 0}; "after" is the number of the last quote the exchange had seen (0:
// none). A rejected slice has "accepted": false and "reason": "duplicate". A quote line: {"quote": 17,
// "product": "2330.TW", "price": 1050.0, "volume": 20, "t": 125, "clock": "...", "fills": [{"id": "...",
// "lots": 2, "price": 1050.0}]}; "volume" 0: none given. Journals of slice lines alone, without the fields
// of the book, are read too: their slices rest as limits of the rest of the day.
#pragma once

#include "disk/DurableFile.h"
#include "exchange/SimAccount.h"
#include "exchange/SimBook.h"

#include <nlohmann/json.hpp>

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
    bool bMarket = false; // priced by the exchange (any price type but limit)
    int eCond = 'R';      // 'R' rest of day, 'I' IOC, 'F' FOK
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

    // Receives one slice at market second nT: accepted (journaled, and booked: what it filled on arrival and
    // what its condition cancelled in *pArrival when given) or rejected as a duplicate. The lines are
    // durable once Commit returns; false when the journal cannot be written.
    bool Receive(const CExchangeSlice& slice, std::int64_t nT, const std::string& strClock, bool* pbAccepted,
                 std::string* pError, CBookArrival* pArrival = nullptr);
    // A quote of the day at market second nT, matched against the book (journaled): its fills in *pFills.
    // *pbMatched false: the quote's number is not above the last quote the exchange matched, which it has
    // matched before. False when the journal cannot be written or the quote has no number.
    bool MatchQuote(const CBookQuote& quote, std::int64_t nT, const std::string& strClock,
                    std::vector<CBookFill>* pFills, bool* pbMatched, std::string* pError);
    // Makes every line written so far durable.
    bool Commit(std::string* pError);
    // The number of the last quote matched, in this run or the journal; 0 before the first.
    long long LastQuote() const { return m_nLastQuote; }
    const CSimBook& Book() const { return m_book; }
    // What the trading came to, task by task, over the whole run (a resumed one's from its journal too).
    const CSimAccount& Account() const { return m_account; }

    const CDurableCounts& Counts() const { return m_counts; }
    long long Accepted() const { return m_nAccepted; }
    long long Rejected() const { return m_nRejected; }

private:
    // The numbers of one task's slices accepted, as ranges (first to last), so that a long order costs a
    // few entries.
    typedef std::map<long long, long long> CRanges;

    void Remember(const std::string& strID);
    // The journal's lines read back into the book and the account; false with the reason.
    bool ReadSliceLine(const nlohmann::json& line, const std::string& strWhere, std::string* pError);
    bool ReadQuoteLine(const nlohmann::json& line, const std::string& strWhere, std::string* pError);
    bool Write(const nlohmann::json& line, std::string* pError);

    CAppendFile m_journal;
    bool m_bDroppedCut = false;
    std::int64_t m_nCompleteBytes = 0; // of the journal read: its whole lines
    std::unordered_map<std::string, CRanges> m_accepted;
    std::unordered_set<std::string> m_otherIDs; // ids not of the form identity:number
    CDurableCounts m_counts;
    long long m_nAccepted = 0;
    long long m_nRejected = 0;
    CSimBook m_book;
    CSimAccount m_account;
    long long m_nLastQuote = 0;
    bool m_bUnsynced = false; // lines written since the last sync
};
