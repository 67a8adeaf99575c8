#include "exchange/SimAccount.h"

#include <algorithm>

void CSimAccount::AddQuote(const std::string& strProduct, std::int64_t nT, double fPrice, long long nVolume)
{
    CProductQuotes& quotes = m_quotes[strProduct];
    const size_t n = quotes.times.size();
    const double fBefore = n == 0 ? 0.0
                                  : quotes.priceSeconds[n - 1] +
                                        quotes.prices[n - 1] * static_cast<double>(nT - quotes.times[n - 1]);
    quotes.times.push_back(nT);
    quotes.prices.push_back(fPrice);
    quotes.priceSeconds.push_back(fBefore);
    const double fVolume = nVolume > 0 ? static_cast<double>(nVolume) : 0.0;
    quotes.volumes.push_back((n == 0 ? 0.0 : quotes.volumes[n - 1]) + fVolume);
    quotes.priceVolumes.push_back((n == 0 ? 0.0 : quotes.priceVolumes[n - 1]) + fVolume * fPrice);
}

void CSimAccount::AddSent(const std::string& strTaskID, int nTask, const std::string& strSide,
                          const std::string& strProduct, std::int64_t nT, long long nLots)
{
    auto it = m_tasks.find(strTaskID);
    if (it == m_tasks.end())
    {
        CTaskAccount task;
        task.strTaskID = strTaskID;
        task.nTask = nTask;
        task.strSide = strSide;
        task.strProduct = strProduct;
        task.nFirstSent = nT;
        it = m_tasks.emplace(strTaskID, task).first;
        m_order.push_back(strTaskID);
    }
    it->second.nSent += nLots;
}

void CSimAccount::AddFill(const std::string& strTaskID, std::int64_t nT, long long nLots, double fPrice)
{
    auto it = m_tasks.find(strTaskID);
    if (it == m_tasks.end())
        return;
    it->second.nFilled += nLots;
    it->second.fFillValue += static_cast<double>(nLots) * fPrice;
    it->second.nLastFill = nT;
}

void CSimAccount::AddCancel(const std::string& strTaskID, long long nLots)
{
    auto it = m_tasks.find(strTaskID);
    if (it != m_tasks.end())
        it->second.nCancelled += nLots;
}

std::vector<CTaskAccount> CSimAccount::Tasks() const
{
    std::vector<CTaskAccount> tasks;
    tasks.reserve(m_order.size());
    for (const std::string& strID : m_order)
        tasks.push_back(m_tasks.at(strID));
    return tasks;
}

CQuoteAverages CSimAccount::Averages(const std::string& strProduct, std::int64_t nFrom,
                                     std::int64_t nTo) const
{
    CQuoteAverages averages;
    auto found = m_quotes.find(strProduct);
    if (found == m_quotes.end() || nTo < nFrom)
        return averages;
    const CProductQuotes& quotes = found->second;
    const std::vector<std::int64_t>& times = quotes.times;
    // The sum of price times seconds from the first quote to nT (nT at or after it).
    const auto integral = [&](std::int64_t nT, size_t* pnInForce)
    {
        const size_t k =
            static_cast<size_t>(std::upper_bound(times.begin(), times.end(), nT) - times.begin()) - 1;
        *pnInForce = k;
        return quotes.priceSeconds[k] + quotes.prices[k] * static_cast<double>(nT - times[k]);
    };
    if (!times.empty() && nTo >= times.front())
    {
        const std::int64_t nStart = std::max(nFrom, times.front());
        size_t nAtStart = 0, nAtEnd = 0;
        const double fFrom = integral(nStart, &nAtStart);
        const double fTo = integral(nTo, &nAtEnd);
        averages.bTimeWeighted = true;
        // A span of no length: the quote in force at that second.
        averages.fTimeWeighted =
            nTo > nStart ? (fTo - fFrom) / static_cast<double>(nTo - nStart) : quotes.prices[nAtEnd];
    }
    const size_t nLow =
        static_cast<size_t>(std::lower_bound(times.begin(), times.end(), nFrom) - times.begin());
    const size_t nHigh =
        static_cast<size_t>(std::upper_bound(times.begin(), times.end(), nTo) - times.begin());
    if (nHigh > nLow)
    {
        const double fVolume = quotes.volumes[nHigh - 1] - (nLow > 0 ? quotes.volumes[nLow - 1] : 0.0);
        const double fValue =
            quotes.priceVolumes[nHigh - 1] - (nLow > 0 ? quotes.priceVolumes[nLow - 1] : 0.0);
        if (fVolume > 0.0)
        {
            averages.bVolumeWeighted = true;
            averages.fVolumeWeighted = fValue / fVolume;
        }
    }
    return averages;
}
