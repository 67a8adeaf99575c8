// The fills an exchange's journal holds, judged against its own slices and quotes after crashes and
// resumes: every quote of the day matched once and in order, no slice filled beyond its lots, no quote
// beyond its volume (a fill repeated), each line's fills those that a book of the test's own gives the same
// slices and quotes in the journal's order, and by the end of the day every lot filled, the last quotes
// reaching whatever rests (a fill lost, or made wrong).
#pragma once

#include "exchange/SimBook.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <tuple>
#include <vector>

struct CJournalFills
{
    std::string strWrong; // empty when the journal holds every fill once
    bool bRepeated = false;
    long long nQuotes = 0;  // quotes matched
    long long nFills = 0;   // fills
    long long nInParts = 0; // slices filled by more than one fill
};

namespace JournalFillsDetail
{
// The fills of a journal line or of the book: id (or the quote, for a slice's fills on arrival), lots, price.
typedef std::vector<std::tuple<std::string, long long, double>> CLineFills;

inline CLineFills FillsOf(const nlohmann::json& line, const char* pszKey)
{
    CLineFills fills;
    for (const nlohmann::json& fill : line.value("fills", nlohmann::json::array()))
        fills.emplace_back(fill.contains(pszKey) ? fill[pszKey].dump() : std::string(),
                           fill["lots"].get<long long>(), fill["price"].get<double>());
    return fills;
}

inline CLineFills FillsOf(const std::vector<CBookFill>& fills, bool bOfQuote)
{
    CLineFills out;
    for (const CBookFill& fill : fills)
        out.emplace_back(bOfQuote ? nlohmann::json(fill.strID).dump() : nlohmann::json(fill.nQuote).dump(),
                         fill.nLots, fill.fPrice);
    return out;
}
} // namespace JournalFillsDetail

inline CJournalFills JudgeJournalFills(const std::vector<nlohmann::json>& lines, long long nQuotesOfTheDay)
{
    using namespace JournalFillsDetail;
    using nlohmann::json;
    CJournalFills judged;
    const auto wrong = [&](bool bRepeated, const std::string& strWhy)
    {
        judged.bRepeated = bRepeated;
        judged.strWrong = strWhy;
        return judged;
    };
    CSimBook book;
    std::map<std::string, long long> lotsOf, filled, fillsOf;
    for (const json& line : lines)
    {
        if (line.contains("quote"))
        {
            const long long nNumber = line["quote"].get<long long>();
            if (nNumber != judged.nQuotes + 1)
                return wrong(nNumber <= judged.nQuotes, "the journal matches quote " +
                                                            std::to_string(nNumber) + " after quote " +
                                                            std::to_string(judged.nQuotes));
            judged.nQuotes = nNumber;
            CBookQuote quote;
            quote.strProduct = line["product"].get<std::string>();
            quote.fPrice = line["price"].get<double>();
            quote.nVolume = line["volume"].get<long long>();
            quote.nNumber = nNumber;
            long long nLots = 0;
            for (const json& fill : line["fills"])
            {
                const std::string strID = fill["id"].get<std::string>();
                nLots += fill["lots"].get<long long>();
                ++fillsOf[strID];
                if ((filled[strID] += fill["lots"].get<long long>()) > lotsOf[strID])
                    return wrong(true,
                                 "quote " + std::to_string(nNumber) + " fills " + strID + " beyond its lots");
            }
            if (quote.nVolume > 0 && nLots > quote.nVolume)
                return wrong(true, "quote " + std::to_string(nNumber) + " fills " + std::to_string(nLots) +
                                       " lots of its volume of " + std::to_string(quote.nVolume));
            if (FillsOf(book.Match(quote), true) != FillsOf(line, "id"))
                return wrong(false, "quote " + std::to_string(nNumber) + " fills " + line["fills"].dump() +
                                        ", not what it gives the slices resting in the journal");
            continue;
        }
        if (!line.value("accepted", false))
            continue;
        CBookSlice slice;
        slice.strID = line["id"].get<std::string>();
        slice.strTaskID = slice.strID.substr(0, slice.strID.rfind(':'));
        slice.bBuy = line["side"] == "buy";
        slice.strProduct = line["product"].get<std::string>();
        slice.fPrice = line["price"].get<double>();
        slice.bMarket = line.value("market", false);
        const std::string strCond = line.value("cond", "ROD");
        slice.eCond = strCond == "IOC" ? 'I' : strCond == "FOK" ? 'F' : 'R';
        slice.nLots = line["lots"].get<long long>();
        lotsOf[slice.strID] = slice.nLots;
        for (const json& fill : line.value("fills", json::array()))
        {
            filled[slice.strID] += fill["lots"].get<long long>();
            ++fillsOf[slice.strID];
        }
        const CBookArrival arrival = book.Arrive(slice);
        if (FillsOf(arrival.fills, false) != FillsOf(line, "quote") ||
            arrival.nCancelled != line.value("cancelled", 0LL))
            return wrong(false, slice.strID + " fills " + line.value("fills", json::array()).dump() +
                                    " on arrival, not what the quote before it gives");
    }
    if (judged.nQuotes != nQuotesOfTheDay)
        return wrong(false, "the journal matches " + std::to_string(judged.nQuotes) + " of the " +
                                std::to_string(nQuotesOfTheDay) + " quotes");
    for (const auto& [strID, nLots] : lotsOf)
        if (filled[strID] != nLots)
            return wrong(false, strID + " filled " + std::to_string(filled[strID]) + " of its " +
                                    std::to_string(nLots) + " lots by the end of the day");
    for (const auto& [strID, nFills] : fillsOf)
    {
        judged.nFills += nFills;
        judged.nInParts += nFills > 1 ? 1 : 0;
    }
    return judged;
}
