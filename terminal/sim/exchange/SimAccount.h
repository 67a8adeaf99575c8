// What the exchange's trading came to, task by task: the lots each task sent, how many filled, rest and
// were cancelled, at what average price, beside the averages of the quotes of its product over the task's
// span. The exchange feeds it as it receives slices, matches quotes and cancels what a condition leaves,
// and again from its journal on a resume, so that the account of a resumed run is the whole run's. It is
// arithmetic only: the tick and the money of a price difference are the caller's, who knows the market.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The account of one task: its side and product as its slices carried them, and what became of its lots.
struct CTaskAccount
{
    std::string strTaskID; // the task's identity, as in its slices' ids
    int nTask = 0;         // the host's number of the task
    std::string strSide;   // buy or sell
    std::string strProduct;
    long long nSent = 0;      // lots the exchange accepted
    long long nFilled = 0;    // lots filled
    long long nCancelled = 0; // lots a condition (IOC, FOK) cancelled
    long long Resting() const { return nSent - nFilled - nCancelled; }
    double fFillValue = 0.0;      // the sum of lots times price over the fills
    std::int64_t nFirstSent = -1; // market seconds; -1: nothing sent
    std::int64_t nLastFill = -1;  // -1: nothing filled
    // The average fill price; 0 without a fill.
    double AverageFill() const { return nFilled > 0 ? fFillValue / static_cast<double>(nFilled) : 0.0; }
};

// The averages of a product's quotes over a span of market seconds.
struct CQuoteAverages
{
    bool bTimeWeighted = false; // a quote was in force over some of the span
    double fTimeWeighted = 0.0;
    double fLast = 0.0;           // with the time-weighted average: the quote in force at the span's end
    bool bVolumeWeighted = false; // quotes with volumes arrived in the span
    double fVolumeWeighted = 0.0;
};

class CSimAccount
{
public:
    // A quote of a product at market second nT (quotes of a product come in time order); nVolume 0: none
    // given.
    void AddQuote(const std::string& strProduct, std::int64_t nT, double fPrice, long long nVolume);
    // Lots of a task accepted at nT.
    void AddSent(const std::string& strTaskID, int nTask, const std::string& strSide,
                 const std::string& strProduct, std::int64_t nT, long long nLots);
    void AddFill(const std::string& strTaskID, std::int64_t nT, long long nLots, double fPrice);
    void AddCancel(const std::string& strTaskID, long long nLots);

    // The tasks in the order their first lots arrived.
    std::vector<CTaskAccount> Tasks() const;
    // The averages of a product's quotes from nFrom to nTo: each price weighted by the seconds it was in
    // force within the span (the quote in force at nFrom counts from nFrom), and by the volumes of the
    // quotes that arrived within it.
    CQuoteAverages Averages(const std::string& strProduct, std::int64_t nFrom, std::int64_t nTo) const;

private:
    struct CProductQuotes
    {
        // Per quote in time order: its second, its price, and running sums up to and including it.
        std::vector<std::int64_t> times;
        std::vector<double> prices;
        std::vector<double> priceSeconds; // the sum of price times seconds in force before each quote
        std::vector<double> volumes;      // the running sum of volumes
        std::vector<double> priceVolumes; // the running sum of price times volume
    };
    std::map<std::string, CProductQuotes> m_quotes;
    std::map<std::string, CTaskAccount> m_tasks;
    std::vector<std::string> m_order; // task ids in the order their first lots arrived
};
