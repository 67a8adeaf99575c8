/*
 * Matches slices and quotes from two sides: Arrive sets a new slice against the product's current
 * quote, Match sets a new quote against the slices that rest. What rests is held by sequence
 * number in m_resting and as a sorted key in its product's buys, sells or market set, with m_seqOf
 * leading from id to number; Rest adds to all of these and Fill removes from them once no lots are
 * left. The Restore methods replay journal lines into the same structures without matching again,
 * so they must be called in journal order.
 */
#include "exchange/SimBook.h"

#include <algorithm>
#include <cmath>

namespace
{
// Prices lie on a tick grid, but a limit the rule computed in steps of a tick may differ from the same
// price read from a file in its last bits: they are the same price.
bool AtOrBelow(double fA, double fB)
{
    // The slack is 1e-7 at a price of 100; the floor of 1.0 keeps it from vanishing for prices
    // near zero.
    return fA <= fB + 1e-9 * std::max(1.0, std::fabs(fB));
}

// Whether a quote at fQuote reaches a limit slice.
bool Crosses(bool bBuy, double fLimit, double fQuote)
{
    return bBuy ? AtOrBelow(fQuote, fLimit) : AtOrBelow(fLimit, fQuote);
}
} // namespace

CBookArrival CSimBook::Arrive(const CBookSlice& slice)
{
    CBookArrival arrival;
    CProduct& product = m_products[slice.strProduct];
    const bool bNow = slice.eCond == 'I' || slice.eCond == 'F';
    long long nLots = std::max(0LL, slice.nLots);
    if (product.current)
    {
        CCurrent& current = *product.current;
        arrival.nQuote = current.nNumber;
        arrival.fQuotePrice = current.fPrice;
        arrival.nQuoteLeft = current.bLimited ? current.nLeft : -1;
        // A market-priced slice that may rest waits for the next quote; one that may not takes this one.
        const bool bReaches = slice.bMarket ? bNow : Crosses(slice.bBuy, slice.fPrice, current.fPrice);
        // A market-priced slice that waits counts as reached although it takes nothing here.
        arrival.bReached = bReaches || (slice.bMarket && !bNow);
        long long nTake = bReaches ? (current.bLimited ? std::min(current.nLeft, nLots) : nLots) : 0;
        // For a slice of 8 with 5 lots left nTake is 5; FOK turns it into 0, so all 8 are
        // cancelled below.
        if (slice.eCond == 'F' && nTake < nLots)
            nTake = 0;
        if (nTake > 0)
        {
            if (current.bLimited)
                current.nLeft -= nTake;
            nLots -= nTake;
            CBookFill fill;
            fill.strID = slice.strID;
            fill.strTaskID = slice.strTaskID;
            fill.nTask = slice.nTask;
            fill.nNumber = slice.nNumber;
            fill.nLots = nTake;
            fill.fPrice = current.fPrice;
            fill.nQuote = current.nNumber;
            fill.nResting = bNow ? 0 : nLots;
            arrival.fills.push_back(fill);
        }
    }
    if (bNow)
    {
        arrival.nCancelled = nLots;
        return arrival;
    }
    arrival.nResting = nLots;
    if (nLots > 0)
        Rest(slice, nLots);
    return arrival;
}

std::vector<CBookFill> CSimBook::Match(const CBookQuote& quote)
{
    std::vector<CBookFill> fills;
    CProduct& product = m_products[quote.strProduct];
    const bool bLimited = quote.nVolume > 0;
    long long nLeft = quote.nVolume;
    // Fills one slice and tells whether it is gone. A slice that stays has used up the quote's
    // volume, so false ends the loops; without a volume each slice taken fills whole.
    auto take = [&](long long nSeq, double fPrice)
    {
        const long long nWant = m_resting.at(nSeq).nLeft;
        bool bGone = false;
        fills.push_back(Fill(nSeq, bLimited ? std::min(nLeft, nWant) : nWant, fPrice, quote.nNumber, &bGone));
        if (bLimited)
            nLeft -= fills.back().nLots;
        return bGone;
    };
    // The market-priced slices first, by time.
    while ((!bLimited || nLeft > 0) && !product.market.empty())
        if (!take(*product.market.begin(), quote.fPrice))
            break;
    // Then the limits the quote reaches: of the best buy and the best sell, the one further through the
    // quote's price, the earlier on a tie.
    while (!bLimited || nLeft > 0)
    {
        // Looking at the front of each set is enough: if the best limit is not reached, none
        // behind it is.
        const bool bBuy = !product.buys.empty() && Crosses(true, product.buys.begin()->first, quote.fPrice);
        const bool bSell =
            !product.sells.empty() && Crosses(false, product.sells.begin()->first, quote.fPrice);
        if (!bBuy && !bSell)
            break;
        bool bTakeBuy = bBuy;
        if (bBuy && bSell)
        {
            const auto& [fBuy, nBuySeq] = *product.buys.begin();
            const auto& [fSell, nSellSeq] = *product.sells.begin();
            const double fBuyGap = fBuy - quote.fPrice, fSellGap = quote.fPrice - fSell;
            // At a quote of 100 a buy at 103 has a gap of 3 and a sell at 99 a gap of 1, so the
            // buy fills first. Equal gaps fall to the lower sequence number.
            bTakeBuy = fBuyGap > fSellGap || (fBuyGap == fSellGap && nBuySeq < nSellSeq);
        }
        // Copied out of the set, because take may erase the entry it came from.
        const auto [fLimit, nSeq] = bTakeBuy ? *product.buys.begin() : *product.sells.begin();
        if (!take(nSeq, fLimit))
            break;
    }
    CCurrent current;
    current.nNumber = quote.nNumber;
    current.fPrice = quote.fPrice;
    current.bLimited = bLimited;
    current.nLeft = nLeft;
    // Replaces the previous quote, whose unused volume is dropped. Slices that arrive from now on
    // draw on nLeft, which has no meaning when bLimited is false.
    product.current = current;
    return fills;
}

void CSimBook::Restore(const CBookSlice& slice, long long nResting)
{
    if (nResting > 0)
        Rest(slice, nResting);
}

void CSimBook::RestoreQuote(const CBookQuote& quote, long long nLeft)
{
    CCurrent current;
    current.nNumber = quote.nNumber;
    current.fPrice = quote.fPrice;
    current.bLimited = quote.nVolume > 0;
    current.nLeft = nLeft;
    m_products[quote.strProduct].current = current;
}

bool CSimBook::RestoreFill(const std::string& strID, const std::string& strProduct, long long nLots,
                           std::string* pWhy)
{
    // The checks come before Fill, so a refused journal line leaves the resting slices as they
    // were.
    const auto itSeq = m_seqOf.find(strID);
    if (itSeq == m_seqOf.end())
    {
        *pWhy = "fills the slice " + strID + ", which does not rest";
        return false;
    }
    const CResting& resting = m_resting.at(itSeq->second);
    if (resting.slice.strProduct != strProduct)
    {
        *pWhy =
            "fills the slice " + strID + " of " + resting.slice.strProduct + " at a quote of " + strProduct;
        return false;
    }
    if (nLots < 1 || nLots > resting.nLeft)
    {
        *pWhy = "fills " + std::to_string(nLots) + " lots of the slice " + strID + ", which rests with " +
                std::to_string(resting.nLeft);
        return false;
    }
    bool bGone = false;
    Fill(itSeq->second, nLots, 0.0, 0, &bGone);
    return true;
}

bool CSimBook::RestoreArrivalFill(const std::string& strProduct, long long nQuote, long long nLots,
                                  std::string* pWhy)
{
    CProduct& product = m_products[strProduct];
    // The quote must be restored before the slice lines that took lots from it, and before a later
    // quote of the product replaces it.
    if (!product.current || product.current->nNumber != nQuote)
    {
        *pWhy = "fills on arrival at quote " + std::to_string(nQuote) +
                ", which is not the current quote of " + strProduct;
        return false;
    }
    CCurrent& current = *product.current;
    if (current.bLimited && nLots > current.nLeft)
    {
        *pWhy = "fills " + std::to_string(nLots) + " lots on arrival at quote " + std::to_string(nQuote) +
                ", which had " + std::to_string(current.nLeft) + " left";
        return false;
    }
    if (current.bLimited)
        current.nLeft -= nLots;
    return true;
}

long long CSimBook::Resting(const std::string& strID) const
{
    const auto it = m_seqOf.find(strID);
    return it == m_seqOf.end() ? 0 : m_resting.at(it->second).nLeft;
}

std::optional<std::pair<long long, long long>> CSimBook::Current(const std::string& strProduct) const
{
    const auto it = m_products.find(strProduct);
    if (it == m_products.end() || !it->second.current)
        return std::nullopt;
    const CCurrent& current = *it->second.current;
    return std::make_pair(current.nNumber, current.bLimited ? current.nLeft : -1LL);
}

void CSimBook::Rest(const CBookSlice& slice, long long nLots)
{
    // Sequence numbers only grow, so they stand for time in the sets. An id must not rest already,
    // since m_seqOf keeps one number per id.
    const long long nSeq = m_nNextSeq++;
    CResting& resting = m_resting[nSeq];
    resting.slice = slice;
    resting.nLeft = nLots;
    m_seqOf[slice.strID] = nSeq;
    CProduct& product = m_products[slice.strProduct];
    if (slice.bMarket)
        product.market.insert(nSeq);
    else if (slice.bBuy)
        product.buys.emplace(slice.fPrice, nSeq);
    else
        product.sells.emplace(slice.fPrice, nSeq);
}

CBookFill CSimBook::Fill(long long nSeq, long long nLots, double fPrice, long long nQuote, bool* pbGone)
{
    // The caller keeps nLots within what rests: Match takes no more than the slice has,
    // RestoreFill refuses more.
    CResting& resting = m_resting.at(nSeq);
    resting.nLeft -= nLots;
    CBookFill fill;
    fill.strID = resting.slice.strID;
    fill.strTaskID = resting.slice.strTaskID;
    fill.nTask = resting.slice.nTask;
    fill.nNumber = resting.slice.nNumber;
    fill.nLots = nLots;
    fill.fPrice = fPrice;
    fill.nQuote = nQuote;
    fill.nResting = resting.nLeft;
    *pbGone = resting.nLeft <= 0;
    if (*pbGone)
    {
        // Unbook looks the slice up in m_resting, and resting refers into it, so that entry goes
        // last.
        Unbook(m_products[resting.slice.strProduct], nSeq);
        m_seqOf.erase(resting.slice.strID);
        m_resting.erase(nSeq);
    }
    return fill;
}

void CSimBook::Unbook(CProduct& product, long long nSeq)
{
    // The set key is rebuilt from the stored slice, so its price must not change while it rests;
    // otherwise erase would find nothing and leave a dead number behind.
    const CBookSlice& slice = m_resting.at(nSeq).slice;
    if (slice.bMarket)
        product.market.erase(nSeq);
    else if (slice.bBuy)
        product.buys.erase(std::make_pair(slice.fPrice, nSeq));
    else
        product.sells.erase(std::make_pair(slice.fPrice, nSeq));
}
