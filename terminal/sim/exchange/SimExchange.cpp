#include "exchange/SimExchange.h"

#include "disk/SimDisk.h"
#include "disk/SimFiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace
{
// The task identity and the number of an id "identity:number"; false for any other id.
bool SplitID(const std::string& strID, std::string* pTaskID, long long* pnNumber)
{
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
} // namespace

bool CSimExchange::OpenJournal(const std::string& strPath, bool bFresh, bool bSync, std::string* pError)
{
    const bool bRead = !bFresh && SimDisk().KindOf(strPath) != ISimDisk::kNone;
    return (!bRead || ReadJournal(strPath, pError)) && WriteJournal(strPath, !bRead, bSync, pError);
}

bool CSimExchange::WriteJournal(const std::string& strPath, bool bFresh, bool bSync, std::string* pError)
{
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
        if (!line.is_object() || !line.contains("id") || !line["id"].is_string() ||
            !line.contains("accepted") || !line["accepted"].is_boolean())
        {
            *pError = strWhere + " is not a slice line of the exchange (\"id\" and \"accepted\")";
            return false;
        }
        if (!line["accepted"].get<bool>())
        {
            ++m_nRejected;
            continue;
        }
        const std::string strID = line["id"].get<std::string>();
        if (HasAccepted(strID))
        {
            *pError = strWhere + " accepts the slice " + strID + " a second time";
            return false;
        }
        Remember(strID);
        ++m_nAccepted;
    }
    m_bDroppedCut = lines.Cut();
    m_nCompleteBytes = static_cast<std::int64_t>(lines.WholeBytes());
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
    CRanges& ranges = m_accepted[strTaskID];
    // The range that ends just before n grows to it, and joins the one that starts just after it.
    auto itAfter = ranges.upper_bound(n);
    if (itAfter != ranges.begin())
    {
        auto itBefore = std::prev(itAfter);
        if (itBefore->second >= n)
            return;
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
    auto it = itTask->second.upper_bound(n);
    return it != itTask->second.begin() && std::prev(it)->second >= n;
}

std::vector<std::string> CSimExchange::TaskIDs() const
{
    std::vector<std::string> ids;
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
        auto it = itTask->second.upper_bound(nFrom);
        if (it != itTask->second.begin() && std::prev(it)->second >= nFrom)
            nFirst = std::prev(it)->second + 1;
    }
    return nFirst <= nTo ? nFirst : 0;
}

bool CSimExchange::Receive(const CExchangeSlice& slice, std::int64_t nT, const std::string& strClock,
                           bool* pbAccepted, std::string* pError)
{
    const bool bAccepted = !HasAccepted(slice.strID);
    if (m_journal.IsOpen())
    {
        nlohmann::json line = nlohmann::json::object();
        line["id"] = slice.strID;
        line["task"] = slice.nTask;
        line["number"] = slice.nNumber;
        line["side"] = slice.strSide;
        line["product"] = slice.strProduct;
        line["lots"] = slice.nLots;
        line["price"] = slice.fPrice;
        line["t"] = nT;
        line["clock"] = strClock;
        line["accepted"] = bAccepted;
        if (!bAccepted)
            line["reason"] = "duplicate";
        if (!m_journal.AppendOnly(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
                                  &m_counts, pError))
            return false;
    }
    if (bAccepted)
    {
        Remember(slice.strID);
        ++m_nAccepted;
    }
    else
        ++m_nRejected;
    *pbAccepted = bAccepted;
    return true;
}

bool CSimExchange::Commit(std::string* pError)
{
    return !m_journal.IsOpen() || m_journal.Sync(&m_counts, pError);
}
