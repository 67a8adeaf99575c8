/*
 * Books quotes and lots into running sums, so that the average over a span comes from subtracting
 * two sums instead of walking the quotes. AddQuote extends the parallel vectors of one product by
 * one entry each, and Averages finds its places in them by binary search. AddSent, AddFill and
 * AddCancel create a task's entry on first sight and put its id in m_order at the same moment;
 * Tasks relies on that pairing.
 */
#include "exchange/SimAccount.h"

#include <algorithm>

void CSimAccount::AddQuote(const std::string& strProduct, std::int64_t nT, double fPrice, long long nVolume)
{
    CProductQuotes& quotes = m_quotes[strProduct];
    double fPriceSeconds = 0.0;
    double fVolumes = 0.0;
    double fPriceVolumes = 0.0;
    if (!quotes.times.empty())
    {
        // A quote never counts back in time: one that comes earlier than the last is taken at the last's
        // second, so no weight is below zero.
        nT = std::max(nT, quotes.times.back());
        // Quotes of 10 at second 0 and 12 at second 5 store 0 and 50; a third at second 8 stores
        // 50 + 12 * 3 = 86. A quote's own price enters with the next one, when its seconds in
        // force are known.
        fPriceSeconds =
            quotes.priceSeconds.back() + quotes.prices.back() * static_cast<double>(nT - quotes.times.back());
        fVolumes = quotes.volumes.back();
        fPriceVolumes = quotes.priceVolumes.back();
    }
    const double fVolume = nVolume > 0 ? static_cast<double>(nVolume) : 0.0;
    quotes.times.push_back(nT);
    quotes.prices.push_back(fPrice);
    quotes.priceSeconds.push_back(fPriceSeconds);
    quotes.volumes.push_back(fVolumes + fVolume);
    quotes.priceVolumes.push_back(fPriceVolumes + fPrice * fVolume);
}

void CSimAccount::AddSent(const std::string& strTaskID, int nTask, const std::string& strSide,
                          const std::string& strProduct, std::int64_t nT, long long nLots)
{
    auto [it, bNew] = m_tasks.try_emplace(strTaskID);
    CTaskAccount& task = it->second;
    if (bNew)
    {
        task.strTaskID = strTaskID;
        m_order.push_back(strTaskID);
    }
    // Tested on nFirstSent and not on bNew, because a fill or a cancel may have created the entry
    // without side or product. Later slices leave these fields as the first one set them.
    if (task.nFirstSent < 0)
    {
        task.nTask = nTask;
        task.strSide = strSide;
        task.strProduct = strProduct;
        task.nFirstSent = nT;
    }
    task.nSent += nLots;
}

void CSimAccount::AddFill(const std::string& strTaskID, std::int64_t nT, long long nLots, double fPrice)
{
    auto [it, bNew] = m_tasks.try_emplace(strTaskID);
    if (bNew)
    {
        it->second.strTaskID = strTaskID;
        m_order.push_back(strTaskID);
    }
    CTaskAccount& task = it->second;
    task.nFilled += nLots;
    task.fFillValue += static_cast<double>(nLots) * fPrice;
    // The later second wins, so a fill booked out of order cannot shorten the span.
    task.nLastFill = std::max(task.nLastFill, nT);
}

void CSimAccount::AddCancel(const std::string& strTaskID, long long nLots)
{
    auto [it, bNew] = m_tasks.try_emplace(strTaskID);
    if (bNew)
    {
        it->second.strTaskID = strTaskID;
        m_order.push_back(strTaskID);
    }
    it->second.nCancelled += nLots;
}

std::vector<CTaskAccount> CSimAccount::Tasks() const
{
    std::vector<CTaskAccount> tasks;
    tasks.reserve(m_order.size());
    for (const std::string& strTaskID : m_order)
        tasks.push_back(m_tasks.at(strTaskID));
    return tasks;
}

CQuoteAverages CSimAccount::Averages(const std::string& strProduct, std::int64_t nFrom,
                                     std::int64_t nTo) const
{
    CQuoteAverages averages;
    const auto itProduct = m_quotes.find(strProduct);
    // AddQuote leaves no product without a quote, so times.front() below is valid once the product
    // is found.
    if (itProduct == m_quotes.end() || nTo < nFrom)
        return averages;
    const CProductQuotes& quotes = itProduct->second;
    const std::vector<std::int64_t>& times = quotes.times;

    // The sum of price times seconds from the first quote to nT (nT at or after the first quote): the
    // quote in force at nT is the last one at or before it.
    auto priceSecondsTo = [&](std::int64_t nT)
    {
        // upper_bound passes over quotes of the same second, so the last of them is in force. With
        // nT before the first quote the index would wrap below zero, hence the test on
        // times.front() below.
        const size_t k =
            static_cast<size_t>(std::upper_bound(times.begin(), times.end(), nT) - times.begin()) - 1;
        return quotes.priceSeconds[k] + quotes.prices[k] * static_cast<double>(nT - times[k]);
    };
    if (nTo >= times.front())
    {
        // Seconds before the first quote have no price and stay out of the divisor. With quotes of
        // 10 at 0 and 12 at 5, a span from 2 to 8 gives (86 - 20) / 6 = 11.
        const std::int64_t nStart = std::max(nFrom, times.front());
        averages.bTimeWeighted = true;
        averages.fLast = quotes.prices[static_cast<size_t>(std::upper_bound(times.begin(), times.end(), nTo) -
                                                           times.begin()) -
                                       1];
        if (nTo > nStart)
            averages.fTimeWeighted =
                (priceSecondsTo(nTo) - priceSecondsTo(nStart)) / static_cast<double>(nTo - nStart);
        else // a span of no length: the quote in force at that second
            averages.fTimeWeighted =
                quotes.prices[static_cast<size_t>(std::upper_bound(times.begin(), times.end(), nStart) -
                                                  times.begin()) -
                              1];
    }

    // The volumes of the quotes that arrived from nFrom to nTo.
    const size_t nLow =
        static_cast<size_t>(std::lower_bound(times.begin(), times.end(), nFrom) - times.begin());
    // nLow and nHigh bound a half-open index range, so quotes at second nFrom and at second nTo
    // both count.
    const size_t nHigh =
        static_cast<size_t>(std::upper_bound(times.begin(), times.end(), nTo) - times.begin());
    if (nHigh > nLow)
    {
        const double fVolumes = quotes.volumes[nHigh - 1] - (nLow > 0 ? quotes.volumes[nLow - 1] : 0.0);
        const double fPriceVolumes =
            quotes.priceVolumes[nHigh - 1] - (nLow > 0 ? quotes.priceVolumes[nLow - 1] : 0.0);
        // Quotes that came without volumes leave a sum of 0, which must not be divided by.
        if (fVolumes > 0.0)
        {
            averages.bVolumeWeighted = true;
            averages.fVolumeWeighted = fPriceVolumes / fVolumes;
        }
    }
    return averages;
}
