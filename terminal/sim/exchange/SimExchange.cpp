/*
 * Takes the exchange's state forward in two ways that must agree: by live calls (Receive,
 * MatchQuote) and by a journal read back in OpenJournal. A live call moves the book and the
 * account and, with a journal open, appends one JSON line; on a resume ReadSliceLine and
 * ReadQuoteLine check such lines and apply them, so that book, account, accepted ids and
 * m_nLastQuote stand where the journal ends. Appended lines wait for Commit to be synced. A change
 * to what one side writes has to be matched in what the other reads.
 */
#include "exchange/SimExchange.h"

#include "disk/SimDisk.h"
#include "disk/SimFiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>

namespace
{
// The task identity and the number of an id "identity:number"; false for any other id.
bool SplitID(const std::string& strID, std::string* pTaskID, long long* pnNumber)
{
    // The last colon splits, so an identity may hold colons itself: "a:b:12" is task "a:b", number
    // 12. The length limit leaves at most 18 digits, which fit a long long without overflow.
    const size_t nColon = strID.rfind(':');
    if (nColon == std::string::npos || nColon + 1 >= strID.size() || strID.size() - nColon > 19)
        return false;
    long long n = 0;
    for (size_t i = nColon + 1; i < strID.size(); ++i)
    {
        if (strID[i] < '0' || strID[i] > '9')
            return false;
        n = n * 10 + (strID[i] - '0');
    }
    *pTaskID = strID.substr(0, nColon);
    *pnNumber = n;
    return true;
}

// The task an id is of: its identity, or the whole id when it is not of the form identity:number.
std::string TaskOf(const std::string& strID)
{
    std::string strTaskID;
    long long n = 0;
    return SplitID(strID, &strTaskID, &n) ? strTaskID : strID;
}

const char* CondName(int eCond)
{
    // ReadSliceLine turns these names back into 'I', 'F' and 'R', so both must change together.
    return eCond == 'I' ? "IOC" : eCond == 'F' ? "FOK" : "ROD";
}

// An optional member of a journal line: absent leaves *pValue as it is; present, it must be of the type
// and range, else false.
bool Whole(const nlohmann::json& line, const char* pszKey, long long nLowest, long long* pValue)
{
    // Absence passes, so a caller that needs the member tests contains itself or starts *pValue at
    // a value the range excludes, as the fill readers do with 0 lots.
    if (!line.contains(pszKey))
        return true;
    const nlohmann::json& value = line[pszKey];
    if (!value.is_number_integer() || value.get<long long>() < nLowest)
        return false;
    *pValue = value.get<long long>();
    return true;
}

bool Number(const nlohmann::json& line, const char* pszKey, double* pValue)
{
    if (!line.contains(pszKey))
        return true;
    if (!line[pszKey].is_number())
        return false;
    *pValue = line[pszKey].get<double>();
    return true;
}

bool Text(const nlohmann::json& line, const char* pszKey, std::string* pValue)
{
    if (!line.contains(pszKey))
        return true;
    if (!line[pszKey].is_string())
        return false;
    *pValue = line[pszKey].get<std::string>();
    return true;
}

nlohmann::json FillsField(const std::vector<CBookFill>& fills, bool bOfQuote)
{
    // A quote's line names the slices it filled; a slice's line names the quote it met, as its own
    // id stands at the top. ReadQuoteLine and ReadSliceLine expect these two shapes.
    nlohmann::json items = nlohmann::json::array();
    for (const CBookFill& fill : fills)
    {
        nlohmann::json item = nlohmann::json::object();
        if (bOfQuote)
            item["id"] = fill.strID;
        else
            item["quote"] = fill.nQuote;
        item["lots"] = fill.nLots;
        item["price"] = fill.fPrice;
        items.push_back(item);
    }
    return items;
}
} // namespace

bool CSimExchange::OpenJournal(const std::string& strPath, bool bFresh, bool bSync, std::string* pError)
{
    // A journal that does not exist yet is treated like a fresh one. Reading comes before writing,
    // because WriteJournal needs m_bDroppedCut and m_nCompleteBytes from ReadJournal.
    const bool bRead = !bFresh && SimDisk().KindOf(strPath) != ISimDisk::kNone;
    return (!bRead || ReadJournal(strPath, pError)) && WriteJournal(strPath, !bRead, bSync, pError);
}

bool CSimExchange::WriteJournal(const std::string& strPath, bool bFresh, bool bSync, std::string* pError)
{
    // A torn end is cut off after opening and before anything is appended; otherwise the next line
    // would run on from the remains of the broken one.
    if (!m_journal.Open(strPath, bSync, bFresh, "exchange journal", pError))
        return false;
    // Later lines go after the last complete one.
    return bFresh || !m_bDroppedCut || m_journal.Cut(m_nCompleteBytes, &m_counts, pError);
}

bool CSimExchange::ReadJournal(const std::string& strPath, std::string* pError)
{
    std::string strText;
    if (!ReadWholeFile(strPath, "exchange journal", &strText, pError))
        return false;
    // Every whole line; a last one cut by a crash was never acknowledged.
    CJsonLines lines(strText);
    nlohmann::json line;
    while (lines.Next(&line))
    {
        const std::string strWhere = strPath + ": line " + std::to_string(lines.LineNumber());
        if (line.is_object() && line.contains("quote"))
        {
            if (!ReadQuoteLine(line, strWhere, pError))
                return false;
            continue;
        }
        if (!line.is_object() || !line.contains("id") || !line["id"].is_string() ||
            !line.contains("accepted") || !line["accepted"].is_boolean())
        {
            *pError = strWhere + " is not a slice line of the exchange (\"id\" and \"accepted\")";
            return false;
        }
        // A rejected line only raises the count: a duplicate changed neither book nor account when
        // it was written.
        if (!line["accepted"].get<bool>())
        {
            ++m_nRejected;
            continue;
        }
        const std::string strID = line["id"].get<std::string>();
        // Checked before ReadSliceLine, which would otherwise put the same lots into account and
        // book twice.
        if (HasAccepted(strID))
        {
            *pError = strWhere + " accepts the slice " + strID + " a second time";
            return false;
        }
        if (!ReadSliceLine(line, strWhere, pError))
            return false;
        Remember(strID);
        ++m_nAccepted;
    }
    m_bDroppedCut = lines.Cut();
    m_nCompleteBytes = static_cast<std::int64_t>(lines.WholeBytes());
    return true;
}

bool CSimExchange::ReadSliceLine(const nlohmann::json& line, const std::string& strWhere, std::string* pError)
{
    CBookSlice slice;
    slice.strID = line["id"].get<std::string>();
    slice.strTaskID = TaskOf(slice.strID);
    long long nTask = 0, nNumber = 0, nT = 0, nAfter = 0, nCancelled = 0;
    std::string strSide, strCond = "ROD";
    // A missing member keeps its default, so a line without "cond" is ROD. The INT_MAX bound on
    // the task keeps its value through the later cast to int.
    bool bGood = Whole(line, "task", 0, &nTask) && nTask <= INT_MAX && Whole(line, "number", 0, &nNumber) &&
                 Text(line, "side", &strSide) && Text(line, "product", &slice.strProduct) &&
                 Whole(line, "lots", 0, &slice.nLots) && slice.nLots <= INT_MAX &&
                 Number(line, "price", &slice.fPrice) && Whole(line, "t", LLONG_MIN, &nT) &&
                 Whole(line, "after", 0, &nAfter) && Whole(line, "cancelled", 0, &nCancelled) &&
                 Text(line, "cond", &strCond) && (!line.contains("market") || line["market"].is_boolean()) &&
                 (!line.contains("fills") || line["fills"].is_array()) &&
                 (strSide.empty() || strSide == "buy" || strSide == "sell") &&
                 (strCond == "ROD" || strCond == "IOC" || strCond == "FOK");
    if (!bGood)
    {
        *pError = strWhere + " is not a slice line of the exchange (a field of the wrong type or range)";
        return false;
    }
    // A line that says no product, side or lots is a slice the book never held (its fills unknown).
    if (strSide.empty() || slice.strProduct.empty() || !line.contains("lots"))
        return true;
    // The early return above still succeeds, so ReadJournal remembers the id and a repeat of that
    // slice is refused.
    slice.nTask = static_cast<int>(nTask);
    slice.nNumber = nNumber;
    slice.bBuy = strSide == "buy";
    slice.bMarket = line.value("market", false);
    slice.eCond = strCond == "IOC" ? 'I' : strCond == "FOK" ? 'F' : 'R';
    if (nAfter > m_nLastQuote)
    {
        *pError = strWhere + " says the slice " + slice.strID + " came after quote " +
                  std::to_string(nAfter) + ", which the journal does not hold before it";
        return false;
    }
    m_account.AddSent(slice.strTaskID, slice.nTask, strSide, slice.strProduct, nT, slice.nLots);
    // nLeft follows the slice through its line: 10 lots with a fill of 4 leave 6, which a ROD
    // slice may rest and an IOC slice must have cancelled.
    long long nLeft = slice.nLots;
    for (const nlohmann::json& item : line.value("fills", nlohmann::json::array()))
    {
        long long nQuote = 0, nLots = 0;
        double fPrice = 0.0;
        std::string strWhy;
        // A missing "quote" or "lots" keeps its starting 0 and is caught by the two tests for 0.
        // RestoreArrivalFill reports through strWhy, so a non-empty text is the sign of failure.
        if (!item.is_object() || !Whole(item, "quote", 1, &nQuote) || !Whole(item, "lots", 1, &nLots) ||
            !Number(item, "price", &fPrice) || nQuote == 0 || nLots == 0 || nLots > nLeft)
            strWhy = "has a fill on arrival that is no quote's number, lots up to the slice's and price";
        else
            m_book.RestoreArrivalFill(slice.strProduct, nQuote, nLots, &strWhy);
        if (!strWhy.empty())
        {
            *pError = strWhere + " (the slice " + slice.strID + ") " + strWhy;
            return false;
        }
        nLeft -= nLots;
        m_account.AddFill(slice.strTaskID, nT, nLots, fPrice);
    }
    // An IOC or FOK slice cannot rest, so its cancelled lots must equal what its fills left; a ROD
    // slice may cancel up to that.
    if (nCancelled > nLeft || (slice.eCond != 'R' && nCancelled != nLeft))
    {
        *pError = strWhere + " (the slice " + slice.strID + ") cancels " + std::to_string(nCancelled) +
                  " lots of the " + std::to_string(nLeft) + " its fills left, which its condition " +
                  CondName(slice.eCond) + " does not";
        return false;
    }
    nLeft -= nCancelled;
    if (nCancelled > 0)
        m_account.AddCancel(slice.strTaskID, nCancelled);
    // Restore ignores 0 lots, so a slice filled or cancelled whole stays out of the book. Going
    // line by line gives the others their old time priority back.
    m_book.Restore(slice, nLeft);
    return true;
}

bool CSimExchange::ReadQuoteLine(const nlohmann::json& line, const std::string& strWhere, std::string* pError)
{
    CBookQuote quote;
    long long nT = 0;
    const bool bGood = Whole(line, "quote", 1, &quote.nNumber) && line.contains("product") &&
                       Text(line, "product", &quote.strProduct) && line.contains("price") &&
                       Number(line, "price", &quote.fPrice) && Whole(line, "volume", 0, &quote.nVolume) &&
                       Whole(line, "t", LLONG_MIN, &nT) && line.contains("fills") && line["fills"].is_array();
    if (!bGood)
    {
        *pError = strWhere + " is not a quote line of the exchange (\"quote\", \"product\", \"price\", "
                             "\"volume\", \"fills\")";
        return false;
    }
    // Numbers run across all products, since the exchange has one m_nLastQuote; gaps are allowed,
    // going back is not.
    if (quote.nNumber <= m_nLastQuote)
    {
        *pError = strWhere + " matches quote " + std::to_string(quote.nNumber) + " after quote " +
                  std::to_string(m_nLastQuote) + " (a quote matched twice, or out of order)";
        return false;
    }
    long long nFilled = 0;
    for (const nlohmann::json& item : line["fills"])
    {
        std::string strID, strWhy;
        long long nLots = 0;
        double fPrice = 0.0;
        if (!item.is_object() || !item.contains("id") || !Text(item, "id", &strID) ||
            !Whole(item, "lots", 1, &nLots) || nLots == 0 || nLots > INT_MAX ||
            !Number(item, "price", &fPrice))
            strWhy = "has a fill that is no slice's id, lots and price";
        else
            m_book.RestoreFill(strID, quote.strProduct, nLots, &strWhy);
        if (!strWhy.empty())
        {
            *pError = strWhere + " (quote " + std::to_string(quote.nNumber) + ") " + strWhy;
            return false;
        }
        nFilled += nLots;
        // RestoreFill takes no price, so the journal's price reaches the account here.
        m_account.AddFill(TaskOf(strID), nT, nLots, fPrice);
    }
    if (quote.nVolume > 0 && nFilled > quote.nVolume)
    {
        *pError = strWhere + " (quote " + std::to_string(quote.nNumber) + ") fills " +
                  std::to_string(nFilled) + " lots of a volume of " + std::to_string(quote.nVolume);
        return false;
    }
    // A volume of 10 with 7 lots filled leaves 3 for slices that arrive next, as Match would; the
    // 0 for a quote without volume is not read as a limit.
    m_book.RestoreQuote(quote, quote.nVolume > 0 ? quote.nVolume - nFilled : 0);
    m_account.AddQuote(quote.strProduct, nT, quote.fPrice, quote.nVolume);
    m_nLastQuote = quote.nNumber;
    return true;
}

void CSimExchange::Remember(const std::string& strID)
{
    std::string strTaskID;
    long long n = 0;
    if (!SplitID(strID, &strTaskID, &n))
    {
        m_otherIDs.insert(strID);
        return;
    }
    // Each task's numbers are kept as ranges, first to last, that neither overlap nor touch, so a
    // task accepted in sequence needs one entry however many slices it has.
    CRanges& ranges = m_accepted[strTaskID];
    // The range that ends just before n grows to it, and joins the one that starts just after it.
    auto itAfter = ranges.upper_bound(n);
    if (itAfter != ranges.begin())
    {
        auto itBefore = std::prev(itAfter);
        if (itBefore->second >= n)
            return;
        // With ranges 1-3 and 5-6, n = 4 stretches the first to 1-4, finds 5 next to it and ends
        // as the single range 1-6.
        if (itBefore->second == n - 1)
        {
            itBefore->second = n;
            if (itAfter != ranges.end() && itAfter->first == n + 1)
            {
                itBefore->second = itAfter->second;
                ranges.erase(itAfter);
            }
            return;
        }
    }
    if (itAfter != ranges.end() && itAfter->first == n + 1)
    {
        // A map key cannot be changed in place, so for n = 4 the range 5-6 is erased and set again
        // as 4-6; nLast is read first because erase ends the iterator.
        const long long nLast = itAfter->second;
        ranges.erase(itAfter);
        ranges[n] = nLast;
        return;
    }
    ranges[n] = n;
}

bool CSimExchange::HasAccepted(const std::string& strID) const
{
    std::string strTaskID;
    long long n = 0;
    if (!SplitID(strID, &strTaskID, &n))
        return m_otherIDs.count(strID) != 0;
    const auto itTask = m_accepted.find(strTaskID);
    if (itTask == m_accepted.end())
        return false;
    // The range that could hold n is the last one starting at or before it, just ahead of
    // upper_bound; begin() means that no range starts that early.
    auto it = itTask->second.upper_bound(n);
    return it != itTask->second.begin() && std::prev(it)->second >= n;
}

std::vector<std::string> CSimExchange::TaskIDs() const
{
    std::vector<std::string> ids;
    // Ids without the identity:number form sit in m_otherIDs and are not listed.
    for (const auto& entry : m_accepted)
        ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());
    return ids;
}

long long CSimExchange::CountAccepted(const std::string& strTaskID, long long nFrom, long long nTo) const
{
    const auto itTask = m_accepted.find(strTaskID);
    long long nCount = 0;
    if (itTask == m_accepted.end())
        return 0;
    // Each range adds its overlap with nFrom to nTo, both ends included: ranges 1-4 and 6-9 asked
    // for 3 to 7 give 2 + 2 = 4.
    for (const auto& [nFirst, nLast] : itTask->second)
        if (nLast >= nFrom && nFirst <= nTo)
            nCount += std::min(nLast, nTo) - std::max(nFirst, nFrom) + 1;
    return nCount;
}

long long CSimExchange::HighestAccepted(const std::string& strTaskID) const
{
    const auto itTask = m_accepted.find(strTaskID);
    return itTask == m_accepted.end() || itTask->second.empty() ? 0 : itTask->second.rbegin()->second;
}

long long CSimExchange::FirstMissing(const std::string& strTaskID, long long nFrom, long long nTo) const
{
    // The ranges are kept joined: the one that holds nFrom ends just before the first number missing.
    long long nFirst = nFrom;
    const auto itTask = m_accepted.find(strTaskID);
    if (itTask != m_accepted.end())
    {
        // With 1-4 accepted, asking from 2 to 9 gives 5; asking from 2 to 4 also reaches 5, which
        // is past nTo, so the answer is 0 for nothing missing.
        auto it = itTask->second.upper_bound(nFrom);
        if (it != itTask->second.begin() && std::prev(it)->second >= nFrom)
            nFirst = std::prev(it)->second + 1;
    }
    return nFirst <= nTo ? nFirst : 0;
}

bool CSimExchange::Receive(const CExchangeSlice& slice, std::int64_t nT, const std::string& strClock,
                           bool* pbAccepted, std::string* pError, CBookArrival* pArrival)
{
    // A repeated id is an answer and not an error: the call can return true with *pbAccepted
    // false, and book and account stay untouched.
    const bool bAccepted = !HasAccepted(slice.strID);
    CBookArrival arrival;
    CBookSlice booked;
    if (bAccepted)
    {
        booked.strID = slice.strID;
        booked.strTaskID = TaskOf(slice.strID);
        booked.nTask = slice.nTask;
        booked.nNumber = slice.nNumber;
        booked.bBuy = slice.strSide == "buy";
        booked.strProduct = slice.strProduct;
        booked.fPrice = slice.fPrice;
        booked.bMarket = slice.bMarket;
        booked.eCond = slice.eCond;
        booked.nLots = slice.nLots;
    }
    const long long nAfter = m_nLastQuote;
    if (m_journal.IsOpen())
    {
        // A line that cannot be written ends the run: the book may go ahead of it.
        nlohmann::json line = nlohmann::json::object();
        line["id"] = slice.strID;
        line["task"] = slice.nTask;
        line["number"] = slice.nNumber;
        line["side"] = slice.strSide;
        line["product"] = slice.strProduct;
        line["lots"] = slice.nLots;
        line["price"] = slice.fPrice;
        line["market"] = slice.bMarket;
        line["cond"] = CondName(slice.eCond);
        line["t"] = nT;
        line["clock"] = strClock;
        line["accepted"] = bAccepted;
        if (!bAccepted)
            line["reason"] = "duplicate";
        else
        {
            arrival = m_book.Arrive(booked);
            // The slice meets the book before its line is written, because the line records the
            // outcome. ReadSliceLine checks "after" against the quotes read so far.
            line["after"] = nAfter;
            line["fills"] = FillsField(arrival.fills, false);
            line["cancelled"] = arrival.nCancelled;
        }
        if (!Write(line, pError))
            return false;
    }
    else if (bAccepted)
        arrival = m_book.Arrive(booked);
    // With a journal open this is reached once the line is written: after a failed write the book
    // has the slice, but the account and the accepted ids do not.
    if (bAccepted)
    {
        Remember(slice.strID);
        ++m_nAccepted;
        m_account.AddSent(booked.strTaskID, slice.nTask, slice.strSide, slice.strProduct, nT, slice.nLots);
        for (const CBookFill& fill : arrival.fills)
            m_account.AddFill(fill.strTaskID, nT, fill.nLots, fill.fPrice);
        if (arrival.nCancelled > 0)
            m_account.AddCancel(booked.strTaskID, arrival.nCancelled);
    }
    else
        ++m_nRejected;
    *pbAccepted = bAccepted;
    if (pArrival != nullptr)
        *pArrival = std::move(arrival);
    return true;
}

bool CSimExchange::MatchQuote(const CBookQuote& quote, std::int64_t nT, const std::string& strClock,
                              std::vector<CBookFill>* pFills, bool* pbMatched, std::string* pError)
{
    pFills->clear();
    *pbMatched = false;
    if (quote.nNumber < 1)
    {
        *pError = "the exchange was given a quote of " + quote.strProduct + " without its number in the day";
        return false;
    }
    // A quote seen before is skipped without error and *pbMatched stays false, so feeding the same
    // quotes again after a resume fills nothing twice.
    if (quote.nNumber <= m_nLastQuote)
        return true;
    *pFills = m_book.Match(quote);
    m_nLastQuote = quote.nNumber;
    *pbMatched = true;
    m_account.AddQuote(quote.strProduct, nT, quote.fPrice, quote.nVolume);
    for (const CBookFill& fill : *pFills)
        m_account.AddFill(fill.strTaskID, nT, fill.nLots, fill.fPrice);
    if (!m_journal.IsOpen())
        return true;
    nlohmann::json line = nlohmann::json::object();
    line["quote"] = quote.nNumber;
    line["product"] = quote.strProduct;
    line["price"] = quote.fPrice;
    line["volume"] = quote.nVolume;
    line["t"] = nT;
    line["clock"] = strClock;
    // Written even when nothing filled: ReadQuoteLine demands the array, and the quote must become
    // current again on a resume.
    line["fills"] = FillsField(*pFills, true);
    return Write(line, pError);
}

bool CSimExchange::Write(const nlohmann::json& line, std::string* pError)
{
    m_bUnsynced = true;
    // Without an indent the JSON has no line breaks, so one record is one line. The replace
    // handler substitutes invalid UTF-8 where the default would throw.
    return m_journal.AppendOnly(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
                                &m_counts, pError);
}

bool CSimExchange::Commit(std::string* pError)
{
    // One Commit after a group of calls syncs all their lines together; with nothing new it
    // returns without a sync.
    if (!m_journal.IsOpen() || !m_bUnsynced)
        return true;
    if (!m_journal.Sync(&m_counts, pError))
        return false;
    // Cleared only after success, so a failed sync is tried again by the next Commit.
    m_bUnsynced = false;
    return true;
}
