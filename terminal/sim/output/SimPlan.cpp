/*
 * Keeps a deque of planned slices in step with a task's pending list. Sync matches the two by
 * count and position, TakeSent removes one slice by its lots, and Cancel and Retime work on the
 * slices of one id or on the whole plan. Due times are set when a slice joins and change only
 * through Retime.
 */
#include "output/SimPlan.h"

#include <algorithm>
#include <cctype>

bool SameSlicingID(const std::string& a, const std::string& b)
{
    // The sizes are compared first because this form of std::equal reads as many characters of b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) {
                                                  // std::tolower is undefined for negative values
                                                  // other than EOF, which a plain char above 127 may
                                                  // be; hence the casts.
                                                  return std::tolower(static_cast<unsigned char>(x)) ==
                                                         std::tolower(static_cast<unsigned char>(y));
                                              });
}

void CSimPlan::Sync(const CPending& pending, FwTime64 tFirst, int nInterval, const std::string& strSlicingID)
{
    // With 5 slices planned and 3 pending, the first 2 leave and the last 3 keep their due times
    // and ids.
    if (m_slices.size() > pending.size())
        m_slices.erase(m_slices.begin(),
                       m_slices.begin() + static_cast<std::ptrdiff_t>(m_slices.size() - pending.size()));
    FwTime64 tDue = tFirst;
    while (m_slices.size() < pending.size())
    {
        CPlanSlice slice;
        slice.tDue = tDue;
        slice.strSlicingID = strSlicingID;
        m_slices.push_back(slice);
        tDue += nInterval;
    }
    // Both lists have the same length here, so the index holds for both. Only lots and price are
    // overwritten.
    for (size_t i = 0; i < pending.size(); ++i)
    {
        m_slices[i].nLots = pending[i].first;
        m_slices[i].fPrice = pending[i].second;
    }
}

void CSimPlan::TakeSent(int nLots, const std::string& strSlicingID)
{
    auto it =
        std::find_if(m_slices.begin(), m_slices.end(),
                     [&](const CPlanSlice& planned)
                     { return planned.nLots == nLots && SameSlicingID(planned.strSlicingID, strSlicingID); });
    // No slice has both the id and the lots, so the lots alone decide; if that finds nothing
    // either, the plan stays as it is.
    if (it == m_slices.end())
        it = std::find_if(m_slices.begin(), m_slices.end(),
                          [&](const CPlanSlice& planned) { return planned.nLots == nLots; });
    if (it != m_slices.end())
        m_slices.erase(it);
}

void CSimPlan::Cancel(const std::string& strSlicingID)
{
    m_slices.erase(std::remove_if(m_slices.begin(), m_slices.end(),
                                  [&](const CPlanSlice& slice) {
                                      return strSlicingID.empty() ||
                                             SameSlicingID(slice.strSlicingID, strSlicingID);
                                  }),
                   m_slices.end());
}

void CSimPlan::Retime(const std::string& strSlicingID, FwTime64 tFirst, int nInterval)
{
    FwTime64 tDue = tFirst;
    for (CPlanSlice& slice : m_slices)
    {
        if (!strSlicingID.empty() && !SameSlicingID(slice.strSlicingID, strSlicingID))
            continue;
        // The time advances only for slices that match: from 100 at an interval of 30 they get
        // 100, 130, 160, however many others lie between them.
        slice.tDue = tDue;
        tDue += nInterval;
    }
}
