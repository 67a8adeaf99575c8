// The exchange's order book: the slices it accepted that rest, per product, and the product's current
// quote, and the matching of the two. It is arithmetic only: the journal and the account are the
// exchange's (SimExchange.h).
//
// A slice arriving meets the current quote (the product's latest one the exchange has seen):
//   - a limit slice that crosses it (a buy at or above its price, a sell at or below) fills at once at the
//     quote's price, as many lots as the quote's volume has left; the rest rests at its limit;
//   - a market-priced slice (any price type but limit) rests and fills at the next quote's price;
//   - an IOC slice fills what the current quote has for it now and the rest is cancelled; a FOK slice fills
//     whole or is cancelled whole. A market-priced IOC or FOK takes the current quote whatever its price.
//     Without a current quote both are cancelled whole.
// A quote that follows fills the resting slices it reaches at their own limit price (market-priced ones at
// the quote's price), within its volume when it gives one: the market-priced first, then the limits by
// price priority (the furthest through the quote's price first, buys and sells alike), then time (the
// earliest accepted first). What its volume does not reach keeps resting. Every step visits only the
// slices it fills and the one it stops at: each side is kept sorted.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// A slice as the book keeps it.
struct CBookSlice
{
    std::string strID;     // the task's identity, a colon and the slice's number
    std::string strTaskID; // the task's identity
    int nTask = 0;
    long long nNumber = 0;
    bool bBuy = true;
    std::string strProduct;
    double fPrice = 0.0;  // the limit; a market-priced slice's record carries the quote it was placed at
    bool bMarket = false; // priced by the exchange: fills at the next quote's price
    int eCond = 'R';      // 'R' rest of day, 'I' IOC, 'F' FOK
    long long nLots = 0;
};

// Lots of one slice filled at one price, by one quote.
struct CBookFill
{
    std::string strID;
    std::string strTaskID;
    int nTask = 0;
    long long nNumber = 0;
    long long nLots = 0;
    double fPrice = 0.0;
    long long nQuote = 0;   // the quote's number
    long long nResting = 0; // the slice's lots still resting after it
};

// What became of a slice on its arrival.
struct CBookArrival
{
    std::vector<CBookFill> fills; // against the current quote
    long long nCancelled = 0;     // lots its condition cancelled
    long long nQuote = 0;         // the current quote's number when it arrived; 0: none yet
    double fQuotePrice = 0.0;     // that quote's price
    bool bReached = false;        // the slice's price reached that quote
    long long nQuoteLeft = -1;    // the lots that quote had left before it; -1: no volume given
    long long nResting = 0;
};

struct CBookQuote
{
    std::string strProduct;
    double fPrice = 0.0;
    long long nVolume = 0; // lots traded at the price; 0: not given, no limit
    long long nNumber = 0; // in the day's quotes, from 1
};

class CSimBook
{
public:
    CBookArrival Arrive(const CBookSlice& slice);
    // A quote: the resting slices it fills, in the order they filled; it is the product's current quote
    // from now on, with what its volume has left.
    std::vector<CBookFill> Match(const CBookQuote& quote);

    // The book rebuilt from the exchange's journal, line by line: a slice resting with nResting of its lots
    // (time priority in the order of the calls), a quote current with nLeft lots of its volume left, lots
    // of a resting slice filled. False with the reason when the journal asks what cannot be.
    void Restore(const CBookSlice& slice, long long nResting);
    void RestoreQuote(const CBookQuote& quote, long long nLeft);
    bool RestoreFill(const std::string& strID, const std::string& strProduct, long long nLots,
                     std::string* pWhy);
    // Lots of the current quote of a product taken on a slice's arrival.
    bool RestoreArrivalFill(const std::string& strProduct, long long nQuote, long long nLots,
                            std::string* pWhy);

    // The lots of a slice still resting; 0 when it rests no more or never did.
    long long Resting(const std::string& strID) const;
    size_t RestingCount() const { return m_resting.size(); }
    // The current quote of a product: its number and the lots its volume has left (-1: no volume given).
    std::optional<std::pair<long long, long long>> Current(const std::string& strProduct) const;

private:
    struct CResting
    {
        CBookSlice slice;
        long long nLeft = 0;
    };
    struct CCurrent
    {
        long long nNumber = 0;
        double fPrice = 0.0;
        bool bLimited = false;
        long long nLeft = 0;
    };
    // Price and time: buys the highest price first, sells the lowest; then the earliest accepted.
    struct CBuyFirst
    {
        bool operator()(const std::pair<double, long long>& a, const std::pair<double, long long>& b) const
        {
            return a.first > b.first || (a.first == b.first && a.second < b.second);
        }
    };
    struct CProduct
    {
        std::set<std::pair<double, long long>, CBuyFirst> buys;
        std::set<std::pair<double, long long>> sells;
        std::set<long long> market; // market-priced, by time
        std::optional<CCurrent> current;
    };

    void Rest(const CBookSlice& slice, long long nLots);
    // Fills up to nLots of the resting slice nSeq at fPrice; the fill, and the slice gone from the book
    // (bGone) when nothing of it is left.
    CBookFill Fill(long long nSeq, long long nLots, double fPrice, long long nQuote, bool* pbGone);
    void Unbook(CProduct& product, long long nSeq);

    std::map<long long, CResting> m_resting; // by the order of acceptance
    std::unordered_map<std::string, long long> m_seqOf;
    std::unordered_map<std::string, CProduct> m_products;
    long long m_nNextSeq = 1;
};
