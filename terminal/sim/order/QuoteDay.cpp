/*
 * Turns CSV text into quote events and quote events back into CSV text. Reading goes line by line:
 * a row is split into trimmed fields, its time becomes a count of seconds from the run's start,
 * and product, price and volume are checked before the event is kept. The first problem ends the
 * reading with a message that names the line, and the caller's event list is replaced only after
 * the whole text has passed. Both directions look products up in the shared market store, so its
 * symbols must be in place before either is called.
 */
#include "order/QuoteDay.h"

#include "MarketStore.h"
#include "disk/SimFiles.h"
#include "order/SimCalendar.h"

#include "fw/Clock.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace
{
const char kRowForm[] = "a row is time,product,price or time,product,price,volume";

std::string Trimmed(const std::string& strText)
{
    const size_t nFirst = strText.find_first_not_of(" \t");
    if (nFirst == std::string::npos)
        return std::string();
    return strText.substr(nFirst, strText.find_last_not_of(" \t") - nFirst + 1);
}

// A field as a message shows it: quoted, control bytes as '?', a long one cut short.
std::string Shown(const std::string& strText)
{
    // The limit of 40 counts bytes, so the cut may land inside a character. If a three-byte
    // character fills bytes 39 to 41, byte 40 is a continuation byte and the cut moves back to 39,
    // dropping the character whole.
    size_t nCut = std::min<size_t>(strText.size(), 40);
    while (nCut < strText.size() && nCut > 0 && (static_cast<unsigned char>(strText[nCut]) & 0xC0) == 0x80)
        --nCut; // not inside a character of UTF-8
    std::string strShown = strText.substr(0, nCut) + (nCut < strText.size() ? "..." : "");
    for (char& c : strShown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return "'" + strShown + "'";
}

std::string LowerCase(std::string strText)
{
    // Only ASCII letters change, so the result does not depend on the locale and bytes of UTF-8
    // pass through untouched.
    for (char& c : strText)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return strText;
}

// The result has at least one field, even for empty text, so callers may read fields[0] unchecked.
// A trailing comma yields an empty last field: "12,A,5," gives four.
std::vector<std::string> SplitFields(const std::string& strLine)
{
    std::vector<std::string> fields;
    size_t nFrom = 0;
    for (;;)
    {
        const size_t nComma = strLine.find(',', nFrom);
        fields.push_back(
            Trimmed(strLine.substr(nFrom, nComma == std::string::npos ? nComma : nComma - nFrom)));
        if (nComma == std::string::npos)
            return fields;
        nFrom = nComma + 1;
    }
}

// The market second of a row's time: a local time (on the start's date, or with its own date) or a
// market second. False with what is wrong.
bool ReadTime(const std::string& strText, FwTime64 tStart, std::int64_t* pnAt, std::string* pWhy)
{
    const std::string strShown = "time " + Shown(strText);
    // The halved limits in the whole-number branch below leave room to add tStart without
    // overflowing 64 bits.
    long long nSecond = 0;
    FwTime64 t = 0;
    // The search starts at the second character so that a leading minus is not taken for a date:
    // "-5" is read as a market second and then refused as before the start.
    if (strText.find('-', 1) != std::string::npos)
    {
        std::string strWhy;
        if (!ParseLocalTime(strText, &t, &strWhy))
        {
            *pWhy = strShown + ": " + strWhy;
            return false;
        }
    }
    else if (strText.find(':') != std::string::npos)
    {
        int nOfDay = 0;
        if (!ParseTimeOfDay(strText, &nOfDay))
        {
            *pWhy = strShown + " is not a time of day HH:MM:SS from 00:00:00 to 23:59:59";
            return false;
        }
        if (!MomentOfDay(tStart, nOfDay, &t))
        {
            *pWhy = strShown + " is not a local time of this computer on the run's start date";
            return false;
        }
    }
    else if (ParseWholeNumber(strText, LLONG_MIN / 2, LLONG_MAX / 2, &nSecond))
        t = tStart + nSecond;
    else
    {
        *pWhy = strShown +
                " is neither a local time (HH:MM:SS or YYYY-MM-DD HH:MM:SS) nor a market second (a "
                "whole number from 0)";
        return false;
    }
    if (t < tStart)
    {
        *pWhy = strShown + " lies before the run's start, " + LocalTimeText(tStart);
        return false;
    }
    // Applies to all three forms of time, so a later event time fits in an int although nAt is
    // wider.
    if (t - tStart > INT_MAX)
    {
        *pWhy = strShown + " lies more than " + std::to_string(INT_MAX) + " s after the run's start, " +
                LocalTimeText(tStart);
        return false;
    }
    *pnAt = t - tStart;
    return true;
}
} // namespace

bool ParseQuoteDay(const std::string& strText, const std::string& strName, FwTime64 tStart,
                   std::vector<CSimEvent>* pEvents, std::string* pError)
{
    std::vector<CSimEvent> events;
    // nLine counts blank and comment lines too, so a message gives the number an editor shows.
    // nPreviousLine is the line of the last accepted quote, which need not be the line just above.
    size_t nLine = 0, nPreviousLine = 0;
    bool bFirstRow = true;
    // A spreadsheet's export may begin with the byte order mark of UTF-8.
    size_t nFrom = strText.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    while (nFrom < strText.size())
    {
        size_t nEnd = strText.find('\n', nFrom);
        if (nEnd == std::string::npos)
            nEnd = strText.size();
        std::string strLine = strText.substr(nFrom, nEnd - nFrom);
        nFrom = nEnd + 1;
        ++nLine;
        if (!strLine.empty() && strLine.back() == '\r')
            strLine.pop_back();
        const std::string strRow = Trimmed(strLine);
        // Skipped before bFirstRow is cleared, so a header may follow comments and blank lines.
        if (strRow.empty() || strRow[0] == '#')
            continue;
        // Captures nLine by reference and returns false, so a check can report and leave in one
        // statement.
        auto fail = [&](const std::string& strWhy)
        {
            *pError = strName + " line " + std::to_string(nLine) + ": " + strWhy;
            return false;
        };
        const std::vector<std::string> fields = SplitFields(strRow);
        // Only the first row that is not blank or a comment can be a header; a later row beginning
        // with "time" is read as a quote and fails on its time.
        const bool bHeader = bFirstRow && LowerCase(fields[0]) == "time";
        bFirstRow = false;
        // Must come before the header and quote checks, which index fields[1] and fields[2]
        // directly.
        if (fields.size() < 3 || fields.size() > 4)
            return fail(std::to_string(fields.size()) + (fields.size() == 1 ? " column" : " columns") + "; " +
                        kRowForm);
        if (bHeader)
        {
            if (LowerCase(fields[1]) != "product" || LowerCase(fields[2]) != "price" ||
                (fields.size() == 4 && LowerCase(fields[3]) != "volume"))
                return fail("the header must be time,product,price or time,product,price,volume");
            continue;
        }
        CSimEvent event;
        event.eKind = ESimEventKind::Quote;
        std::string strWhy;
        if (!ReadTime(fields[0], tStart, &event.nAt, &strWhy))
            return fail(strWhy);
        // Equal times pass and keep their file order; only a step back is refused. With a start of
        // 09:00:00, a row at 09:00:05 after one at 09:00:06 fails, as 5 < 6.
        if (!events.empty() && event.nAt < events.back().nAt)
            return fail("time " + Shown(fields[0]) + " (+" + std::to_string(event.nAt) +
                        "s) comes before the time of line " + std::to_string(nPreviousLine) + " above (+" +
                        std::to_string(events.back().nAt) + "s): the rows must be in time order");
        event.strProduct = fields[1];
        if (event.strProduct.empty())
            return fail("no product; " + std::string(kRowForm));
        if (CMarketStore::Get().FindSymbol(event.strProduct) == nullptr)
            return fail("unknown product " + Shown(event.strProduct) +
                        ": the market has no such symbol (--market adds symbols)");
        // Written as a negated comparison so that a NaN is refused along with zero and negative
        // prices.
        if (!ParsePrice(fields[2], &event.fPrice) || !(event.fPrice > 0.0))
            return fail("price " + Shown(fields[2]) + " is not a positive number");
        if (!CheckProductPrice(event.strProduct, event.fPrice, &strWhy))
            return fail("price " + fields[2] + " " + strWhy);
        // An empty fourth field counts as no volume given, and nVolume keeps its initial value.
        if (fields.size() == 4 && !fields[3].empty() &&
            !ParseWholeNumber(fields[3], 1, INT_MAX, &event.nVolume))
            return fail("volume " + Shown(fields[3]) + " is not a whole number of lots from 1 to " +
                        std::to_string(INT_MAX));
        event.strWhere = strName + " line " + std::to_string(nLine);
        nPreviousLine = nLine;
        events.push_back(std::move(event));
    }
    // Reached with no events when the text is empty or holds only comments, blank lines and a
    // header.
    if (events.empty())
    {
        *pError = strName + ": no quotes in the file (" + kRowForm + ")";
        return false;
    }
    *pEvents = std::move(events);
    return true;
}

bool LoadQuoteDay(const std::string& strPath, FwTime64 tStart, std::vector<CSimEvent>* pEvents,
                  std::string* pError)
{
    std::string strText;
    // The parse runs only if the read succeeded, so pError keeps the read's message. The path
    // doubles as the name in the parser's messages.
    return ReadWholeFile(strPath, "quotes file", &strText, pError) &&
           ParseQuoteDay(strText, strPath, tStart, pEvents, pError);
}

std::string QuoteDayText(const std::vector<CSimEvent>& events, FwTime64 tStart)
{
    struct tm start = {};
    // If the start has no local time, no row can be matched to its date, and each time that
    // converts is written with its date.
    const bool bStart = FwLocalTime(tStart, &start);
    std::string strText = "time,product,price,volume\n";
    for (const CSimEvent& event : events)
    {
        if (event.eKind != ESimEventKind::Quote)
            continue;
        struct tm calendar = {};
        // A moment without a local time falls back to the bare market second, which ReadTime also
        // accepts.
        if (!FwLocalTime(tStart + event.nAt, &calendar))
            strText += std::to_string(event.nAt);
        else if (bStart && calendar.tm_year == start.tm_year && calendar.tm_yday == start.tm_yday)
        {
            char buffer[16];
            std::snprintf(buffer, sizeof(buffer), "%02d:%02d:%02d", calendar.tm_hour, calendar.tm_min,
                          calendar.tm_sec);
            strText += buffer;
        }
        else
            strText += LocalTimeText(tStart + event.nAt);
        const MdSymbol* pSymbol = CMarketStore::Get().FindSymbol(event.strProduct);
        std::string strPrice = ProductPriceText(event.strProduct, event.fPrice);
        // Rounds to a whole number of the last decimal place before formatting, which removes
        // binary noise: 150.5 with two decimals becomes 15050. Without a symbol, or with decimals
        // outside 0 to 9, the general price text stands.
        if (pSymbol != nullptr && pSymbol->nDP >= 0 && pSymbol->nDP <= 9)
            strPrice =
                ScaledIntegerText(std::llround(event.fPrice * std::pow(10.0, pSymbol->nDP)), pSymbol->nDP);
        strText += "," + event.strProduct + "," + strPrice;
        // Without a volume the row has three columns under a four-column header; the parser allows
        // this because it checks each row's column count on its own.
        if (event.nVolume > 0)
            strText += "," + std::to_string(event.nVolume);
        strText += "\n";
    }
    return strText;
}
