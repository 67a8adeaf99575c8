/*
 * Splits a stored parameter string into a base, a sent count, a stamp and runs of equal items,
 * takes items out as slices go, and joins the parts into a string again. Load has to succeed
 * before TakeSent can; one failed TakeSent clears the loaded mark, so later ones fail too.
 * TakeSent leaves the sent count alone: the caller sets it with SetSentCount before Compose, which
 * also derives the stamp from it.
 */
#include "store/StoredProgress.h"

#include "order/SimCalendar.h"
#include "output/SimOutput.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// The most runs a sent slice is looked for in.
const size_t kMostRuns = 64;
} // namespace

// Items are compared as text, so prices that print alike to four decimals count as equal.
std::string CStoredProgress::ItemOf(int nLots, double fPrice)
{
    char szItem[64];
    std::snprintf(szItem, sizeof(szItem), "%d,%.4f,", nLots, fPrice);
    return szItem;
}

bool CStoredProgress::Unusable()
{
    m_bLoaded = false;
    return false;
}

bool CStoredProgress::Load(const std::string& strParam)
{
    *this = CStoredProgress();
    const size_t nList = strParam.find("_#F03=");
    if (nList == std::string::npos || strParam.find("_#F03") != nList)
        return false;
    m_strBase = strParam.substr(0, nList);
    // The sent count and the stamp, then pairs of items.
    size_t nFrom = nList + 6;
    const size_t nCount = strParam.find(',', nFrom);
    // A missing comma is passed on as npos, since npos + 1 would wrap to 0 and search from the
    // start of the string.
    const size_t nStamp = nCount == std::string::npos ? nCount : strParam.find(',', nCount + 1);
    if (nStamp == std::string::npos)
        return false;
    m_nSentCount = std::atoi(strParam.substr(nFrom, nCount - nFrom).c_str());
    m_strStamp = strParam.substr(nCount + 1, nStamp - nCount - 1);
    nFrom = nStamp + 1;
    // A list with nothing after the stamp is valid: it loads with no runs and none pending.
    while (nFrom < strParam.size())
    {
        const size_t nLots = strParam.find(',', nFrom);
        const size_t nPrice = nLots == std::string::npos ? nLots : strParam.find(',', nLots + 1);
        if (nPrice == std::string::npos)
            return false; // an item without its partner or its comma
        const std::string strItem = strParam.substr(nFrom, nPrice + 1 - nFrom);
        // Only the last run can grow, which keeps list order: items A, A, B, A become A x2, B x1,
        // A x1.
        if (!m_runs.empty() && m_runs.back().strItem == strItem)
            m_runs.back().nCount += 1;
        else
            m_runs.push_back(CRun{strItem, 1});
        m_nPending += 1;
        nFrom = nPrice + 1;
    }
    m_bLoaded = true;
    return true;
}

bool CStoredProgress::TakeSent(int nLots, double fPrice)
{
    // A list of many runs (prices that alternate) is not searched: the host takes the task's string.
    if (!m_bLoaded || m_runs.size() > kMostRuns)
        return Unusable();
    const std::string strItem = ItemOf(nLots, fPrice);
    size_t nFound = m_runs.size();
    for (size_t i = 0; i < m_runs.size(); ++i)
    {
        // The scan goes on past a match to prove it is the only one: taking A from A, B, A could
        // leave B, A or A, B.
        if (m_runs[i].strItem != strItem)
            continue;
        if (nFound != m_runs.size())
            return Unusable(); // a second run of the same item: which of them lost one is unknown
        nFound = i;
    }
    if (nFound == m_runs.size())
        return Unusable();
    m_nPending -= 1;
    if (--m_runs[nFound].nCount == 0)
    {
        m_runs.erase(m_runs.begin() + static_cast<std::ptrdiff_t>(nFound));
        // The neighbours of the run that went may now be alike.
        if (nFound > 0 && nFound < m_runs.size() && m_runs[nFound - 1].strItem == m_runs[nFound].strItem)
        {
            // With A x2, B x1, A x1, taking B leaves A x3; unmerged, the next A would be found in
            // two runs and refused.
            m_runs[nFound - 1].nCount += m_runs[nFound].nCount;
            m_runs.erase(m_runs.begin() + static_cast<std::ptrdiff_t>(nFound));
        }
    }
    return true;
}

std::string CStoredProgress::Compose(int nInterval) const
{
    std::string strStamp = m_strStamp;
    const size_t nF01 = m_strBase.find("_#F01=");
    const size_t nF02 = m_strBase.find("_#F02=");
    FwTime64 tCreated = 0;
    // Created at 09:30:00 with interval 30 and 2 sent, the stamp reads 09:31:00.
    if (nF01 != std::string::npos && nF02 != std::string::npos && nF02 > nF01 &&
        ParseLocalTime(m_strBase.substr(nF01 + 6, nF02 - nF01 - 6), &tCreated))
        strStamp = CSimOutput::LocalText(tCreated + static_cast<FwTime64>(nInterval) * m_nSentCount,
                                         "%Y/%m/%d_%H:%M:%S");
    std::string strParam = m_strBase + "_#F03=" + std::to_string(m_nSentCount) + "," + strStamp + ",";
    for (const CRun& run : m_runs)
        for (long long n = 0; n < run.nCount; ++n)
            strParam += run.strItem;
    return strParam;
}

bool CStoredProgress::SameProgress(const CStoredProgress& other) const
{
    // The stamp is not compared. Run by run is enough, as equal lists always split into the same
    // runs.
    if (m_bLoaded != other.m_bLoaded || m_strBase != other.m_strBase || m_nSentCount != other.m_nSentCount ||
        m_nPending != other.m_nPending || m_runs.size() != other.m_runs.size())
        return false;
    for (size_t i = 0; i < m_runs.size(); ++i)
        if (m_runs[i].strItem != other.m_runs[i].strItem || m_runs[i].nCount != other.m_runs[i].nCount)
            return false;
    return true;
}
