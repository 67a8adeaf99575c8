/*
 * Draws a run as step charts, one panel per task, into an SVG file or an HTML page. Events and
 * notes are only collected while the run goes on: per task its plans, sends, fills and marks, per
 * product its quotes. Finish then draws everything at once, because the axes depend on the last
 * moment and the largest lot count, which are not known earlier. Svg and Html both build on Panel,
 * which places the marks, draws the plan, sent and filled lines and calls PriceStrip for the
 * prices below. Events must arrive in time order, since the lines and the grouping of marks follow
 * the order of arrival.
 */
#include "output/SimChart.h"

#include "MarketStore.h"
#include "disk/SimFiles.h"
#include "order/SimCalendar.h"
#include "order/SimOrder.h"
#include "output/SimChartLabels.h"
#include "output/SimSvg.h"
#include "output/SimSweepChart.h"

#include "fw/CodePage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

using nlohmann::json;

namespace
{
using namespace SimChart;

// One plan of a task: from the moment it was made (a slicing, a start, a cancel, a re-timing, a restore)
// until the next one.
struct CPlanVersion
{
    std::int64_t nFrom = 0;                                 // the moment the plan was made
    // The plan's line starts at this height and climbs by the lots of each slice.
    long long nBase = 0;                                    // lots sent by then
    std::vector<std::pair<std::int64_t, long long>> slices; // due and lots, by due
};

// A moment at which something happened to a task, drawn as a dashed line with strKind as its
// label.
struct CMark
{
    std::int64_t nT = 0;
    std::string strKind;
    std::string strDetail; // its tooltip
};

// A batch sent. nCumulative includes the batch itself, so the point sits at the top of the step it
// makes.
struct CSendPoint
{
    std::int64_t nT = 0;
    long long nCumulative = 0;
    std::string strTip;
};

// A fill of one of the task's slices: its moment, its price and its tooltip.
struct CFillPoint
{
    std::int64_t nT = 0;
    double fPrice = 0.0;
    std::string strTip;
};

// What is collected of one task, filled by WriteEvent and only read while drawing. An order that
// stays null means no order fields came for the task, and Title then falls back to its lots.
struct CTaskSeries
{
    int nTask = 0;
    std::string strProduct;  // whose quotes the price strip draws
    json order;              // the order's fields, when it was placed in this run or restored with them
    std::string strSlicedAt; // the price of the latest slicing
    long long nLot = 1;
    long long nLotsTotal = 0;
    long long nSent = 0;
    // Starts with the level at the order or the restore, then has one entry per batch.
    std::vector<std::pair<std::int64_t, long long>> sent; // moment and cumulative lots
    std::vector<CSendPoint> points;
    std::vector<CPlanVersion> plans;
    std::vector<CMark> marks;
    long long nFilled = 0;
    std::vector<std::pair<std::int64_t, long long>> filled; // moment and cumulative lots filled
    std::vector<CFillPoint> fills;
};

// The price axis of a strip: from a round price at or below the lowest to one at or above the highest, in
// steps of 1, 2, 2.5 or 5 times a power of ten, no more than five.
struct CPriceAxis
{
    double fLow = 0.0;
    double fHigh = 1.0;
    double fStep = 1.0;
};

// Example: 149.2 to 153.1 spans 3.9, a quarter of it is 0.975 and the power is 0.1. Even 5 times
// 0.1 is too small, so the step stays at 10 times 0.1, which is 1, and the axis runs from 149 to
// 154 in five steps.
CPriceAxis PriceAxis(double fLowest, double fHighest)
{
    CPriceAxis axis;
    double fSpan = fHighest - fLowest;
    // One price, or equal ones, has no span, and log10 of zero below would be infinite; one
    // percent of the price stands in, and a tiny span where the price is zero.
    if (!(fSpan > 0.0))
        fSpan = std::max(std::fabs(fHighest) * 0.01, 1e-6);
    const double fRaw = fSpan / 4.0;
    const double fPower = std::pow(10.0, std::floor(std::log10(fRaw)));
    // The fallback when none of the factors below reaches fRaw.
    axis.fStep = 10.0 * fPower;
    for (const double fTimes : {1.0, 2.0, 2.5, 5.0})
        if (fTimes * fPower >= fRaw)
        {
            axis.fStep = fTimes * fPower;
            break;
        }
    // The small slack keeps a price that lies on a step from being pushed a whole step outward
    // when the division comes out a hair off the whole number.
    axis.fLow = std::floor(fLowest / axis.fStep + 1e-9) * axis.fStep;
    axis.fHigh = std::ceil(fHighest / axis.fStep - 1e-9) * axis.fStep;
    // A flat price on a step gives equal ends: at 150 the step is 0.5 and both ends are 150, so
    // the axis becomes 150 to 150.5. PriceStrip divides by this difference.
    if (axis.fHigh <= axis.fLow)
        axis.fHigh = axis.fLow + axis.fStep;
    return axis;
}

using SimSvg::EscapeXml;
using SimSvg::Line;
using SimSvg::Number;
using SimSvg::Text;

// The count of characters of a UTF-8 text.
size_t Characters(const std::string& strText)
{
    // The bytes after the first of a UTF-8 character have 10 as their top bits and are skipped, so
    // a three-byte Chinese character counts once.
    return static_cast<size_t>(std::count_if(strText.begin(), strText.end(),
                                             [](char ch)
                                             { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
}

std::string Lots(long long n)
{
    return std::to_string(n) + (n == 1 ? " lot" : " lots");
}

// What the title says of an order's price: the limit, the ticks from the quote, or the price type, with
// the price of the latest slicing where the order's own fields give none.
std::string PriceOf(const json& order, const std::string& strSlicedAt)
{
    const std::string strProduct = order.value("product", std::string());
    std::string strPrice;
    // Ticks come before the price type and the price, so an order with ticks is described by them
    // even when it also has a price.
    if (order.contains("ticks") && order["ticks"].is_number_integer())
    {
        const long long nTicks = order["ticks"].get<long long>();
        strPrice =
            std::to_string(nTicks) + (nTicks == 1 || nTicks == -1 ? " tick" : " ticks") + " from the quote";
    }
    else if (order.value("priceType", std::string("limit")) == "limit" && order.contains("price") &&
             order["price"].is_number())
        return "limit " + ProductPriceText(strProduct, order["price"].get<double>());
    else
        strPrice = order.value("priceType", std::string("?")) + " price";
    // A plain limit has returned above, as the title gives its price already. The others read like
    // "2 ticks from the quote, sliced at ..." once a slicing has named a price.
    return strSlicedAt.empty() ? strPrice : strPrice + ", sliced at " + strSlicedAt;
}

// The panel's heading and a part of the page title, as plain text that is not yet escaped for XML.
std::string Title(const CTaskSeries& series)
{
    std::string strTitle = "#" + std::to_string(series.nTask);
    // Without order fields the lots and the lot size are all there is to say.
    if (series.order.is_null())
        return strTitle + " (restored): " + std::to_string(series.nLotsTotal) + " lots of " +
               std::to_string(series.nLot) + " units";
    const json& order = series.order;
    const std::string strProduct = order.value("product", std::string());
    const MdSymbol* pSymbol = CMarketStore::Get().FindSymbol(strProduct);
    strTitle += " " + order.value("side", std::string()) + " " + strProduct;
    // The name is in code page 950 and the chart in UTF-8. An unknown or unnamed product is shown
    // by its code alone.
    if (pSymbol != nullptr && !pSymbol->strName.empty())
        strTitle += " " + FwCp950ToUtf8(pSymbol->strName);
    return strTitle + ": " + std::to_string(order.value("volume", 0LL)) + " units (" +
           Lots(series.nLotsTotal) + " of " + std::to_string(series.nLot) + "), slices of " +
           std::to_string(order.value("slice", 0LL)) + " units every " +
           std::to_string(order.value("interval", 0LL)) + " s, " + PriceOf(order, series.strSlicedAt);
}

// Collects through WriteEvent and WriteNote and draws in Finish. The drawing methods are const and
// work from the collected members alone, so what a panel shows must have been stored by then.
class CChartWriter : public ISimWriter
{
public:
    CChartWriter(std::string strPath, bool bHtml) : m_strPath(std::move(strPath)), m_bHtml(bHtml) {}

    // Sorts one event into the quotes or into its task's series. The end and the clock origin come
    // first, because the tooltip text built next uses the clock; the plan comes last, because it
    // starts from the lots the same event may have changed. A start flagged as ignored gets no
    // mark.
    void WriteEvent(const CSimEventLine& line, const std::string&) override
    {
        // Events that draw nothing stretch the time axis too.
        m_nEnd = std::max(m_nEnd, line.nT);
        // Market second 0 is the first run's start, in a resumed run too: the clock of an event less its
        // market second.
        FwTime64 tClock = 0;
        // Taken once, from the first event whose clock can be read: 09:00:30 at market second 30
        // puts second 0 at 09:00:00.
        if (!m_tOrigin && ParseLocalTime(line.strClock, &tClock))
            m_tOrigin = tClock - line.nT;
        const std::string strEvent = line.pszEvent;
        const json& fields = line.fields;
        std::string strDetail =
            ClockText(line.nT) + " (+" + std::to_string(line.nT) + " s) " + strEvent + ": " + line.strText;
        if (line.pPlan != nullptr)
            strDetail += PlanText(*line.pPlan);
        if (strEvent == "restart")
        {
            // A restart names no task, so it is marked on the tasks known by now; one that first
            // appears later does not get the mark.
            for (auto& [nTask, series] : m_tasks)
                series.marks.push_back({line.nT, "restart", strDetail});
            return;
        }
        // A quote of the day (not the latest one passed to a task that subscribed): the price line.
        if (strEvent == "quote" && !fields.contains("task") && fields.contains("product") &&
            fields["product"].is_string() && fields.contains("price") && fields["price"].is_number())
        {
            // Stored before the task check below, which would drop a quote that names no task.
            m_quotes[fields["product"].get<std::string>()].emplace_back(line.nT,
                                                                        fields["price"].get<double>());
            return;
        }
        if (!fields.contains("task") || !fields["task"].is_number_integer())
            return;
        const int nTask = fields["task"].get<int>();
        // The first event that names a task creates its series, and with it a panel in the chart.
        CTaskSeries& series = m_tasks[nTask];
        series.nTask = nTask;
        if (strEvent == "order" || strEvent == "restore")
        {
            // At least 1, so that the units axis, which multiplies lots by this, does not collapse
            // to zeros.
            series.nLot = std::max<long long>(1, fields.value("lot", 1LL));
            series.nLotsTotal = fields.value("lots", 0LL);
            if (strEvent == "order")
            {
                series.order = fields;
                // The sent line starts at zero at the moment of the order, not at the left edge.
                series.sent.emplace_back(line.nT, 0);
            }
            else
            {
                // A restore without the order's fields leaves series.order as it is.
                if (fields.contains("order") && fields["order"].is_object())
                    series.order = fields["order"];
                // Gives the filled line a start at the restore, flat at zero until a fill comes.
                // Fills already counted for the task are kept.
                if (series.nFilled == 0 && series.filled.empty())
                    series.filled.emplace_back(line.nT, 0);
                // Set, not added: the restore states the total sent so far, and later batches add
                // to it.
                series.nSent = fields.value("lotsSent", 0LL);
                series.sent.emplace_back(line.nT, series.nSent);
                series.marks.push_back({line.nT, "restore", strDetail});
            }
        }
        else if (strEvent == "slicing")
        {
            // A later slicing replaces the price, so the title shows the latest.
            if (fields.contains("price") && fields["price"].is_number())
                series.strSlicedAt = ProductPriceText(series.order.value("product", std::string()),
                                                      fields["price"].get<double>());
        }
        else if (strEvent == "send")
            AddSend(series, line);
        else if (strEvent == "fill")
            AddFill(series, line);
        else if (strEvent == "stop" || strEvent == "cancel" || strEvent == "reschedule" ||
                 (strEvent == "start" && !fields.value("ignored", false)))
            series.marks.push_back({line.nT, strEvent, strDetail});
        // Done after the branches above so that nBase holds the lots of a restore or a batch
        // carried by this same event.
        if (line.pPlan != nullptr)
        {
            CPlanVersion plan;
            plan.nFrom = line.nT;
            plan.nBase = series.nSent;
            const size_t nCount = line.pPlan->Count();
            plan.slices.reserve(nCount);
            for (size_t i = 0; i < nCount; ++i)
            {
                const CSimPlanRow row = line.pPlan->Row(i);
                // A slice already overdue is put at the plan's own moment: due at 90 in a plan
                // made at 100, it is drawn at 100. Otherwise the line would run backwards in time.
                plan.slices.emplace_back(std::max<std::int64_t>(line.nT, row.nDue), row.nLots);
            }
            // Panel stops at the first slice past the next plan, so the slices must be in order of
            // due time; slices due together keep the plan's order.
            std::stable_sort(plan.slices.begin(), plan.slices.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            series.plans.push_back(std::move(plan));
        }
    }
    void WriteDetail(const std::string&) override {}
    // Takes three notes and ignores the rest: the comparison, of which the last one counts, the
    // end and the run's start.
    void WriteNote(const char* pszEvent, const std::string&, const json& fields) override
    {
        const std::string strEvent = pszEvent;
        if (strEvent == "compare")
            m_compare = fields;
        // The end may lie after the last event, and the axis must reach it.
        if (strEvent == "end" && fields.contains("t") && fields["t"].is_number_integer())
            m_nEnd = std::max(m_nEnd, fields["t"].get<std::int64_t>());
        // Before any event, the clock is this run's start.
        if (strEvent == "run" && fields.contains("start") && fields["start"].is_string())
        {
            FwTime64 tStart = 0;
            // Used by ClockText only until an event has set m_tOrigin.
            if (ParseLocalTime(fields["start"].get<std::string>(), &tStart))
                m_tRunStart = tStart;
        }
    }
    void Flush() override {}
    // Builds the whole picture and replaces the file with it. False with the reason when the file
    // can't be opened or written; pError may be null.
    bool Finish(std::string* pError) override
    {
        // Binary keeps the line ends as written on Windows too.
        std::ofstream out(m_strPath, std::ios::binary | std::ios::trunc);
        if (m_bHtml)
            out << Html();
        else
            out << Svg();
        // Pushes the buffered text out before the stream is tested, so that a full disk shows
        // here. A failed open also ends in the test below.
        out.flush();
        if (!out)
        {
            if (pError != nullptr)
                *pError = "cannot write chart file " + m_strPath;
            return false;
        }
        return true;
    }

private:
    // The local clock at a market second: HH:MM:SS, with the date when it is not the start's.
    std::string ClockText(std::int64_t nT) const
    {
        const std::optional<FwTime64> tOrigin = m_tOrigin ? m_tOrigin : m_tRunStart;
        // With neither an event's clock nor the run's start, only the seconds can be told.
        if (!tOrigin)
            return "+" + std::to_string(nT) + " s";
        // Compared by local date, so a run past midnight stays readable: from 23:59:50 on, second
        // 20 is shown as 00:00:10 with the new month and day before it.
        const bool bSameDay =
            CSimOutput::LocalText(*tOrigin + nT, "%Y%m%d") == CSimOutput::LocalText(*tOrigin, "%Y%m%d");
        return CSimOutput::LocalText(*tOrigin + nT, bSameDay ? "%H:%M:%S" : "%m-%d %H:%M:%S");
    }

    // What a mark's tooltip says of the plan its act made: the numbers its slices will carry when sent,
    // and when the first and the last are due.
    std::string PlanText(const ISimPlanRows& plan) const
    {
        const size_t nCount = plan.Count();
        // Must come before the rows are read: with a count of zero, nCount - 1 would wrap to a
        // huge index.
        if (nCount == 0)
            return "; the plan: no slice pending";
        const CSimPlanRow first = plan.Row(0), last = plan.Row(nCount - 1);
        const std::string strDue =
            ", due " + ClockText(first.nDue) + " (+" + std::to_string(first.nDue) + " s)";
        if (nCount == 1)
            return "; the plan: slice " + std::to_string(first.nNumber) + strDue;
        // Reads like "; the plan: slices 3 to 5, due 09:01:00 (+60 s) to 09:02:00 (+120 s)".
        return "; the plan: slices " + std::to_string(first.nNumber) + " to " + std::to_string(last.nNumber) +
               strDue + " to " + ClockText(last.nDue) + " (+" + std::to_string(last.nDue) + " s)";
    }

    // Adds a batch to the task's running total, to the sent line and to the points, with the
    // tooltip put together from the batch's slices.
    void AddSend(CTaskSeries& series, const CSimEventLine& line)
    {
        const json& fields = line.fields;
        // A task seen without an order or restore event starts at zero at market second 0.
        if (series.sent.empty())
            series.sent.emplace_back(0, 0);
        const long long nLots = fields.value("lots", 0LL);
        series.nSent += nLots;
        series.sent.emplace_back(line.nT, series.nSent);
        // The tooltip: the batch, the numbers of its slices, its lots, their prices and the clock.
        std::optional<double> fLow, fHigh;
        std::string strProduct;
        if (fields.contains("slices") && fields["slices"].is_array())
            for (const json& slice : fields["slices"])
                if (slice.contains("price") && slice["price"].is_number())
                {
                    const double fPrice = slice["price"].get<double>();
                    // value_or makes the first price both the lowest and the highest, so no start
                    // value is needed and both stay empty when no slice has a price.
                    fLow = std::min(fLow.value_or(fPrice), fPrice);
                    fHigh = std::max(fHigh.value_or(fPrice), fPrice);
                    strProduct = slice.value("product", std::string());
                }
        // The numbers its slices carry, as the plans before it listed them.
        std::optional<long long> nFirst, nLast;
        if (fields.contains("slices") && fields["slices"].is_array())
            for (const json& slice : fields["slices"])
                if (slice.contains("number") && slice["number"].is_number_integer())
                {
                    const long long nNumber = slice["number"].get<long long>();
                    nFirst = std::min(nFirst.value_or(nNumber), nNumber);
                    nLast = std::max(nLast.value_or(nNumber), nNumber);
                }
        // A full tip reads like "batch 2, slices 3 to 4: 2 lots at 150.50 to 151.00, 09:01:00 (+60
        // s)". The numbers and the prices are left out when the slices carry none.
        std::string strTip = "batch " + std::to_string(fields.value("batch", 0LL));
        if (nFirst)
            strTip += *nFirst == *nLast
                          ? ", slice " + std::to_string(*nFirst)
                          : ", slices " + std::to_string(*nFirst) + " to " + std::to_string(*nLast);
        strTip += ": " + Lots(nLots);
        // fLow and fHigh are set together, so testing one covers both.
        if (fLow)
            strTip += " at " + ProductPriceText(strProduct, *fLow) +
                      (*fHigh != *fLow ? " to " + ProductPriceText(strProduct, *fHigh) : "");
        strTip += ", " + ClockText(line.nT) + " (+" + std::to_string(line.nT) + " s)";
        // nSent already includes this batch, which puts the point on the upper end of its step.
        series.points.push_back({line.nT, series.nSent, strTip});
    }

    // Adds a fill to the filled line and to the points of the price strip. One without a numeric
    // price is left out of both, since it would have no place in the strip.
    void AddFill(CTaskSeries& series, const CSimEventLine& line)
    {
        const json& fields = line.fields;
        if (!fields.contains("price") || !fields["price"].is_number())
            return;
        // Kept from the first fill that names a product; ProductOf uses it when there are no order
        // fields.
        if (series.strProduct.empty())
            series.strProduct = fields.value("product", std::string());
        // The filled line starts at zero where the sent line starts, so that the two begin
        // together.
        if (series.filled.empty())
            series.filled.emplace_back(series.sent.empty() ? 0 : series.sent.front().first, 0);
        const long long nLots = fields.value("lots", 0LL);
        series.nFilled += nLots;
        series.filled.emplace_back(line.nT, series.nFilled);
        const double fPrice = fields["price"].get<double>();
        std::string strTip = "slice " + std::to_string(fields.value("number", 0LL)) + ": " + Lots(nLots) +
                             " filled at " + ProductPriceText(series.strProduct, fPrice) + " (quote " +
                             std::to_string(fields.value("quote", 0LL)) +
                             (fields.value("onArrival", false) ? ", on arrival" : "") + "), " +
                             ClockText(line.nT) + " (+" + std::to_string(line.nT) + " s)";
        // What is left of a slice filled in part.
        const long long nResting = fields.value("resting", 0LL);
        if (nResting > 0)
            strTip += "; " + Lots(nResting) + " of it still resting";
        series.fills.push_back({line.nT, fPrice, strTip});
    }

    // The product whose quotes a task's strip draws: the order's, else that of its fills.
    std::string ProductOf(const CTaskSeries& series) const
    {
        const std::string strProduct =
            series.order.is_object() ? series.order.value("product", std::string()) : std::string();
        return strProduct.empty() ? series.strProduct : strProduct;
    }

    // The strip under a task's plot from fTop down: the quotes of its product as a price line over the
    // plot's clock, a point at the price of each fill, and the legend of the lots filled above.
    std::string PriceStrip(double fTop, std::int64_t nTimeEnd, const CTaskSeries& series) const
    {
        const std::string strProduct = ProductOf(series);
        // Looked up with find because operator[] would add an entry and can't be used in a const
        // method. The const vector "none" has the same type as the stored one here, so the
        // reference binds to either without a copy.
        const auto itQuotes = m_quotes.find(strProduct);
        const std::vector<std::pair<std::int64_t, double>> none;
        const auto& quotes = itQuotes != m_quotes.end() ? itQuotes->second : none;
        // Spans quotes and fills together, so a fill away from every quote still lies inside the
        // plot.
        std::optional<double> fLowest, fHighest;
        for (const auto& [nT, fPrice] : quotes)
            fLowest = std::min(fLowest.value_or(fPrice), fPrice),
            fHighest = std::max(fHighest.value_or(fPrice), fPrice);
        for (const CFillPoint& fill : series.fills)
            fLowest = std::min(fLowest.value_or(fill.fPrice), fill.fPrice),
            fHighest = std::max(fHighest.value_or(fill.fPrice), fill.fPrice);
        // Without a single price the axis runs from 0 to 1.
        const CPriceAxis axis = PriceAxis(fLowest.value_or(0.0), fHighest.value_or(1.0));
        const double fLeft = X(nTimeEnd, 0), fRight = X(nTimeEnd, static_cast<double>(nTimeEnd));
        const double fPlotTop = fTop + kPriceTop, fPlotBottom = fPlotTop + kPricePlot;
        const auto x = [&](std::int64_t nT) { return X(nTimeEnd, static_cast<double>(nT)); };
        // SVG counts y downwards, so the lowest price is at the bottom and higher ones subtract
        // from it. PriceAxis keeps the divisor above zero.
        const auto y = [&](double fPrice)
        { return fPlotBottom - (fPrice - axis.fLow) * kPricePlot / (axis.fHigh - axis.fLow); };

        std::string s;
        const double fLegend = fTop + 16;
        s += Line(fLeft, fLegend - 4, fLeft + 24, fLegend - 4,
                  "stroke=\"" + std::string(kPriceColour) + "\" stroke-width=\"2\"");
        s += Text(fLeft + 30, fLegend, "quotes of " + strProduct + " (price)");
        s += Line(fLeft + 260, fLegend - 4, fLeft + 284, fLegend - 4,
                  "stroke=\"" + std::string(kFillColour) + "\" stroke-width=\"2\"");
        s += "<circle cx=\"" + Number(fLeft + 272) + "\" cy=\"" + Number(fLegend - 4) + "\" r=\"4\" fill=\"" +
             kFillColour + "\" stroke=\"#ffffff\" stroke-width=\"1\"/>";
        s += Text(fLeft + 290, fLegend,
                  "filled (lots, above; a point per fill at its price: hover for its slice, lots, quote, "
                  "clock)") +
             "\n";
        // The same step as in the plot above, so the vertical lines of both meet.
        const std::int64_t nTimeStep = TimeStep(nTimeEnd);
        for (std::int64_t nT = 0; nT <= nTimeEnd; nT += nTimeStep)
            s += Line(x(nT), fPlotTop, x(nT), fPlotBottom, "stroke=\"#f3f3f3\" stroke-width=\"1\"");
        // Adding the step again and again gathers rounding errors; the slack of a millionth of a
        // step keeps the top line from being lost.
        for (double fPrice = axis.fLow; fPrice <= axis.fHigh + axis.fStep * 1e-6; fPrice += axis.fStep)
        {
            const double fy = y(fPrice);
            s += Line(fLeft, fy, fRight, fy, "stroke=\"#f3f3f3\" stroke-width=\"1\"");
            s += Text(fLeft - 6, fy + 4, ProductPriceText(strProduct, fPrice),
                      "text-anchor=\"end\" font-size=\"11\"");
        }
        s += "\n<rect class=\"price-plot\" x=\"" + Number(fLeft) + "\" y=\"" + Number(fPlotTop) +
             "\" width=\"" + Number(fRight - fLeft) + "\" height=\"" + Number(kPricePlot) +
             "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>\n";
        if (!quotes.empty())
        {
            // A quote holds until the next one, so each new quote adds two points: the old price
            // at the new moment, then the new price. 100 at 0 s and 101 at 10 s give (0,100),
            // (10,100), (10,101), and the last price runs on to the right edge.
            std::string strPoints = Number(x(quotes.front().first)) + "," + Number(y(quotes.front().second));
            for (size_t i = 1; i < quotes.size(); ++i)
                strPoints += " " + Number(x(quotes[i].first)) + "," + Number(y(quotes[i - 1].second)) + " " +
                             Number(x(quotes[i].first)) + "," + Number(y(quotes[i].second));
            strPoints += " " + Number(fRight) + "," + Number(y(quotes.back().second));
            s += "<polyline class=\"price-line\" fill=\"none\" stroke=\"" + std::string(kPriceColour) +
                 "\" stroke-width=\"2\" points=\"" + strPoints + "\"/>\n";
        }
        // Drawn after the price line, so the points lie on top of it; the title element is what a
        // browser shows on hover.
        for (const CFillPoint& fill : series.fills)
            s += "<circle class=\"fill-point\" cx=\"" + Number(x(fill.nT)) + "\" cy=\"" +
                 Number(y(fill.fPrice)) + "\" r=\"4\" fill=\"" + kFillColour +
                 "\" stroke=\"#ffffff\" stroke-width=\"1\"><title>" + EscapeXml(fill.strTip) +
                 "</title></circle>\n";
        return s;
    }

    // The last moment the chart shows: the run's end, or a slice its last plan still expects.
    std::int64_t LastMoment() const
    {
        // Earlier plans were replaced, so slices they still expected do not stretch the axis.
        std::int64_t nLast = m_nEnd;
        for (const auto& [nTask, series] : m_tasks)
            if (!series.plans.empty())
                for (const auto& slice : series.plans.back().slices)
                    nLast = std::max(nLast, slice.first);
        return nLast;
    }

    // One picture for all tasks, their panels stacked and the comparison below them.
    std::string Svg() const
    {
        // One axis for all panels, so that the same moment has the same x in each.
        const std::int64_t nTimeEnd = TimeAxisEnd(LastMoment());
        std::string strPanels;
        int nHeight = 0;
        // nHeight is passed by value as the panel's top and by pointer as the sum to add to, so
        // each panel starts where the one before it ended.
        for (const auto& [nTask, series] : m_tasks)
            strPanels += Panel(nHeight, nTimeEnd, series, &nHeight);
        // Without tasks the picture still gets the height of one panel rather than none.
        if (m_tasks.empty())
            nHeight = kPanelHeight;
        strPanels += SweepPanel(m_compare, nHeight, &nHeight);
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) +
               "\" height=\"" + std::to_string(nHeight) + "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " +
               std::to_string(nHeight) + "\"" + kSvgStyle +
               ">\n<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n" + strPanels + "</svg>\n";
    }

    // One picture per task, each as wide as the page, kept whole on a printed page.
    std::string Html() const
    {
        const std::int64_t nTimeEnd = TimeAxisEnd(LastMoment());
        std::string strTitle = "dasim chart";
        std::string strBody;
        for (const auto& [nTask, series] : m_tasks)
        {
            // Each panel is a picture of its own with its own viewBox, so it starts at zero again;
            // only the time axis is shared.
            int nHeight = 0;
            const std::string strPanel = Panel(0, nTimeEnd, series, &nHeight);
            strBody += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"panel\" viewBox=\"0 0 " +
                       std::to_string(kWidth) + " " + std::to_string(nHeight) + "\"" + kSvgStyle +
                       ">\n<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n" + strPanel + "</svg>\n";
            // The page title gathers the task titles, with a colon before the first and semicolons
            // between the rest.
            strTitle += (nTask == m_tasks.begin()->first ? ": " : "; ") + Title(series);
        }
        int nSweepHeight = 0;
        const std::string strSweep = SweepPanel(m_compare, 0, &nSweepHeight);
        // An empty text means there is no comparison to draw, and an empty picture would add a
        // blank block to the page.
        if (!strSweep.empty())
            strBody += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"panel\" viewBox=\"0 0 " +
                       std::to_string(kWidth) + " " + std::to_string(nSweepHeight) + "\"" + kSvgStyle +
                       ">\n<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n" + strSweep + "</svg>\n";
        // The title holds product names and the like, so it is escaped before it goes into the
        // markup. The print rules keep a panel on one page and its colours as drawn.
        return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>" +
               EscapeXml(strTitle) +
               "</title>\n<style>\n"
               "html,body{margin:0;background:#fff}\n"
               "svg.panel{display:block;width:100%;height:auto}\n"
               "@page{size:A4 landscape;margin:10mm}\n"
               "@media print{svg.panel{break-inside:avoid;page-break-inside:avoid}"
               "*{-webkit-print-color-adjust:exact;print-color-adjust:exact}}\n"
               "</style></head><body>\n" +
               strBody + "</body></html>\n";
    }

    // Starts with a blank because it is appended right after an attribute's closing quote.
    static constexpr const char* kSvgStyle = " font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\" "
                                             "font-size=\"12\" fill=\"#000000\"";

    // The panel of one task from nTop down; its height in *pnHeight added to what it holds.
    std::string Panel(int nTop, std::int64_t nTimeEnd, const CTaskSeries& series, int* pnHeight) const
    {
        // The lots axis must hold the highest of the total, the lots sent and the top of every
        // plan. A plan from 4 lots with slices of 3, 3 and 2 reaches 12, above an order of 10.
        long long nMax = std::max(series.nLotsTotal, series.nSent);
        for (const CPlanVersion& plan : series.plans)
        {
            long long n = plan.nBase;
            for (const auto& slice : plan.slices)
                n += slice.second;
            nMax = std::max(nMax, n);
        }
        const std::int64_t nLotsEnd = AxisEnd(nMax);

        // The marks of one moment share a label; the labels go in rows above the plot.
        std::vector<std::vector<const CMark*>> moments;
        for (const CMark& mark : series.marks)
        {
            // Only the latest group is compared, which suffices because marks are stored in time
            // order. The pointers stay good since the series does not change while it is drawn.
            if (moments.empty() || moments.back().front()->nT != mark.nT)
                moments.emplace_back();
            moments.back().push_back(&mark);
        }
        std::vector<std::string> labels;
        std::vector<std::pair<double, double>> places;
        for (const auto& marks : moments)
        {
            std::string strLabel;
            std::vector<std::string> kinds;
            // A kind is named once per label, so two cancels and a reschedule at one moment read
            // "cancel + reschedule"; the tooltip below still lists all three.
            for (const CMark* pMark : marks)
                if (std::find(kinds.begin(), kinds.end(), pMark->strKind) == kinds.end())
                {
                    kinds.push_back(pMark->strKind);
                    strLabel += (strLabel.empty() ? "" : " + ") + pMark->strKind;
                }
            labels.push_back(strLabel);
            // The width is estimated from the character count, as there is no font to measure
            // here. The places keep the order of moments, and labels, places and boxes are all
            // read by that index below.
            places.emplace_back(X(nTimeEnd, static_cast<double>(marks.front()->nT)),
                                static_cast<double>(Characters(strLabel)) * kLabelCharWidth);
        }
        const std::vector<CLabelBox> boxes = PlaceLabels(places, 4.0, kWidth - 4.0, kMarkRows, 8.0);
        // kMarkRows is the least height kept for labels. When crowded labels need more rows, the
        // panel grows by the extra ones.
        int nRows = kMarkRows;
        for (const CLabelBox& box : boxes)
            nRows = std::max(nRows, box.nRow + 1);
        const int nGrowth = (nRows - kMarkRows) * kMarkRowHeight;

        const double fTop = nTop;
        // The growth moves top and bottom alike, so the plot keeps its height and only slides
        // down.
        const double fPlotTop = fTop + kTop + nGrowth, fPlotBottom = fTop + kPanelHeight + nGrowth - kBottom;
        const double fLeft = X(nTimeEnd, 0), fRight = X(nTimeEnd, static_cast<double>(nTimeEnd));
        // Zero lots lie on the bottom edge and nLotsEnd on the top edge.
        const auto y = [&](double fLots)
        { return fPlotBottom - fLots * (fPlotBottom - fPlotTop) / static_cast<double>(nLotsEnd); };
        const auto x = [&](std::int64_t nT) { return X(nTimeEnd, static_cast<double>(nT)); };

        std::string s = "<g class=\"task\">\n";
        s += Text(fLeft, fTop + 22, Title(series), "class=\"title\" font-size=\"15\" font-weight=\"bold\"") +
             "\n";
        // The legend.
        const double fLegend = fTop + 42;
        s += Line(fLeft, fLegend - 4, fLeft + 24, fLegend - 4,
                  "stroke=\"" + std::string(kPlanColour) + "\" stroke-width=\"8\"");
        s += Text(fLeft + 30, fLegend, "planned (the task's plan at each moment)");
        s += Line(fLeft + 300, fLegend - 4, fLeft + 324, fLegend - 4,
                  "stroke=\"" + std::string(kSentColour) + "\" stroke-width=\"3\"");
        s += "<circle cx=\"" + Number(fLeft + 312) + "\" cy=\"" + Number(fLegend - 4) +
             "\" r=\"4.5\" fill=\"" + kPointColour + "\" stroke=\"#ffffff\" stroke-width=\"1\"/>";
        s += Text(fLeft + 330, fLegend, "sent (a point per batch: hover for its batch, lots, price, clock)");
        s += Line(fLeft + 750, fLegend - 10, fLeft + 750, fLegend + 2,
                  "stroke=\"" + std::string(kMarkColour) + "\" stroke-width=\"2\" stroke-dasharray=\"4 3\"");
        s += Text(fLeft + 756, fLegend, "stop, start, cancel, reschedule, restart, restore") + "\n";

        // The plot's grid and frame, the time axis (the market clock and the seconds from the start), the
        // lots on the left and the units on the right.
        const std::int64_t nTimeStep = TimeStep(nTimeEnd), nLotsStep = LotsStep(nLotsEnd);
        for (std::int64_t nT = 0; nT <= nTimeEnd; nT += nTimeStep)
        {
            s += Line(x(nT), fPlotTop, x(nT), fPlotBottom, "stroke=\"#f3f3f3\" stroke-width=\"1\"");
            s += Line(x(nT), fPlotBottom, x(nT), fPlotBottom + 4, "stroke=\"#000000\" stroke-width=\"1\"");
            s += Text(x(nT), fPlotBottom + 17, ClockText(nT),
                      "class=\"clock\" text-anchor=\"middle\" font-size=\"11\"");
            s += Text(x(nT), fPlotBottom + 31, "+" + std::to_string(nT) + " s",
                      "text-anchor=\"middle\" font-size=\"11\" fill=\"#444444\"") +
                 "\n";
        }
        for (std::int64_t nLots = 0; nLots <= nLotsEnd; nLots += nLotsStep)
        {
            const double fy = y(static_cast<double>(nLots));
            s += Line(fLeft, fy, fRight, fy, "stroke=\"#f3f3f3\" stroke-width=\"1\"");
            s += Text(fLeft - 6, fy + 4, std::to_string(nLots), "text-anchor=\"end\"");
            // The same height in units: 3 lots of 1000 stand beside 3000.
            s += Text(fRight + 6, fy + 4, std::to_string(nLots * series.nLot)) + "\n";
        }
        s += "<rect class=\"plot\" x=\"" + Number(fLeft) + "\" y=\"" + Number(fPlotTop) + "\" width=\"" +
             Number(fRight - fLeft) + "\" height=\"" + Number(fPlotBottom - fPlotTop) +
             "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>\n";
        s += Text((fLeft + fRight) / 2, fPlotBottom + 52,
                  "market clock (HH:MM:SS) and seconds from the start of the run", "text-anchor=\"middle\"");
        // Moved first and then turned, so the text rotates around its own place and not around the
        // picture's corner.
        s += "<text transform=\"translate(" + Number(fLeft - 52) + "," +
             Number((fPlotTop + fPlotBottom) / 2) + ") rotate(-90)\" text-anchor=\"middle\">lots</text>";
        s += "<text transform=\"translate(" + Number(fRight + 72) + "," +
             Number((fPlotTop + fPlotBottom) / 2) + ") rotate(-90)\" text-anchor=\"middle\">units (" +
             std::to_string(series.nLot) + " a lot)</text>\n";

        // The marks: a dashed line from the plot's bottom up to the label's row, under everything else;
        // a label that stands away from its mark is joined to it along its row's foot.
        std::string strLabels;
        for (size_t i = 0; i < moments.size(); ++i)
        {
            const double fx = places[i].first;
            // Row 0 is the one next to the plot, and higher rows stand further up.
            const double fRowTop = fPlotTop - 8 - (boxes[i].nRow + 1) * kMarkRowHeight;
            const double fRowFoot = fRowTop + kMarkRowHeight - 2;
            s += Line(fx, fRowFoot, fx, fPlotBottom,
                      "class=\"mark\" stroke=\"" + std::string(kMarkColour) +
                          "\" stroke-width=\"2\" stroke-dasharray=\"4 3\"");
            // The joining line runs to the label's nearer edge when the label lies to one side: to
            // its right edge when it starts left of the mark, to its left edge when it starts more
            // than 3.5 to the right.
            if (boxes[i].fLeft > fx + 3.5 || boxes[i].fLeft < fx)
                s += Line(fx, fRowFoot,
                          boxes[i].fLeft < fx ? boxes[i].fLeft + boxes[i].fWidth : boxes[i].fLeft, fRowFoot,
                          "stroke=\"" + std::string(kMarkColour) + "\" stroke-width=\"1\"");
            std::string strTip;
            for (const CMark* pMark : moments[i])
                strTip += (strTip.empty() ? "" : "\n") + pMark->strDetail;
            strLabels += "<g><title>" + EscapeXml(strTip) + "</title><rect x=\"" +
                         Number(boxes[i].fLeft - 2) + "\" y=\"" + Number(fRowTop) + "\" width=\"" +
                         Number(boxes[i].fWidth + 4) + "\" height=\"" + Number(kMarkRowHeight - 3) +
                         "\" fill=\"#ffffff\"/>" +
                         Text(boxes[i].fLeft, fRowTop + 11, labels[i],
                              "class=\"mark-label\" font-size=\"" + std::to_string(kLabelFontSize) +
                                  "\" fill=\"#333333\"") +
                         "</g>\n";
        }
        s += "\n";

        // The plan at each moment: each plan from its moment to the next one's, joined into one step line.
        if (!series.plans.empty())
        {
            std::string strPoints;
            const auto point = [&](std::int64_t nT, long long nLots)
            {
                strPoints += (strPoints.empty() ? "" : " ") + Number(x(nT)) + "," +
                             Number(y(static_cast<double>(nLots)));
            };
            // Carries the height reached by one plan into the next, so that the line stays
            // unbroken.
            long long nLevel = series.plans.front().nBase;
            for (size_t k = 0; k < series.plans.size(); ++k)
            {
                const CPlanVersion& plan = series.plans[k];
                const bool bLast = k + 1 == series.plans.size();
                const std::int64_t nUntil = bLast ? nTimeEnd : series.plans[k + 1].nFrom;
                // Two points at one moment make an upright step from the height the last plan
                // reached to the lots really sent when this one was made.
                point(plan.nFrom, nLevel);
                nLevel = plan.nBase;
                point(plan.nFrom, nLevel);
                for (const auto& [nDue, nSliceLots] : plan.slices)
                {
                    // A slice due at the very moment of the next plan is left to that plan, whose
                    // base already counts what was sent by then. Of two plans made at one moment,
                    // the earlier thus adds no slices. The last plan has no successor and is drawn
                    // up to and including the end of the axis.
                    if (nDue > nUntil || (!bLast && nDue == nUntil))
                        break;
                    point(nDue, nLevel);
                    nLevel += nSliceLots;
                    point(nDue, nLevel);
                }
                // Holds the height to the next plan, or to the right edge for the last one.
                point(nUntil, nLevel);
            }
            s += "<polyline class=\"plan-line\" fill=\"none\" stroke=\"" + std::string(kPlanColour) +
                 "\" stroke-width=\"8\" stroke-linejoin=\"round\" points=\"" + strPoints + "\"/>\n";
        }
        // What was sent, drawn over the plan and narrower: where it keeps to the plan, the plan shows on
        // both sides. Each batch is a point with its tooltip.
        if (!series.sent.empty())
        {
            // The loop adds the old height and then the new one at each entry, which makes the
            // steps. The first entry goes through it too and merely repeats the starting point.
            long long nLots = series.sent.front().second;
            std::string strPoints =
                Number(x(series.sent.front().first)) + "," + Number(y(static_cast<double>(nLots)));
            for (const auto& [nT, nCumulative] : series.sent)
            {
                strPoints += " " + Number(x(nT)) + "," + Number(y(static_cast<double>(nLots)));
                nLots = nCumulative;
                strPoints += " " + Number(x(nT)) + "," + Number(y(static_cast<double>(nLots)));
            }
            strPoints += " " + Number(fRight) + "," + Number(y(static_cast<double>(nLots)));
            s += "<polyline class=\"sent-line\" fill=\"none\" stroke=\"" + std::string(kSentColour) +
                 "\" stroke-width=\"3\" points=\"" + strPoints + "\"/>\n";
        }
        for (const CSendPoint& point : series.points)
            s += "<circle class=\"send-point\" cx=\"" + Number(x(point.nT)) + "\" cy=\"" +
                 Number(y(static_cast<double>(point.nCumulative))) + "\" r=\"4.5\" fill=\"" + kPointColour +
                 "\" stroke=\"#ffffff\" stroke-width=\"1\"><title>" + EscapeXml(point.strTip) +
                 "</title></circle>\n";
        // The lots filled, a step at each fill, over the sent line.
        if (!series.filled.empty())
        {
            // Stepped like the sent line; where it runs below that line, the gap is the lots sent
            // but not filled.
            long long nLots = series.filled.front().second;
            std::string strPoints =
                Number(x(series.filled.front().first)) + "," + Number(y(static_cast<double>(nLots)));
            for (const auto& [nT, nCumulative] : series.filled)
            {
                strPoints += " " + Number(x(nT)) + "," + Number(y(static_cast<double>(nLots)));
                nLots = nCumulative;
                strPoints += " " + Number(x(nT)) + "," + Number(y(static_cast<double>(nLots)));
            }
            strPoints += " " + Number(fRight) + "," + Number(y(static_cast<double>(nLots)));
            s += "<polyline class=\"fill-line\" fill=\"none\" stroke=\"" + std::string(kFillColour) +
                 "\" stroke-width=\"2\" points=\"" + strPoints + "\"/>\n";
        }
        *pnHeight += kPanelHeight + nGrowth;
        // The strip is added when there is something to show in it, a fill or a quote of the
        // product; a task without either keeps the shorter panel.
        if (!series.fills.empty() || m_quotes.count(ProductOf(series)) != 0)
        {
            s += PriceStrip(fTop + kPanelHeight + nGrowth, nTimeEnd, series);
            *pnHeight += kPriceStrip;
        }
        // The labels come last, on top of all else in the panel.
        return s + strLabels + "</g>\n";
    }

    std::string m_strPath;
    bool m_bHtml;
    // The latest market second seen in an event or the end note; it only grows.
    std::int64_t m_nEnd = 0;
    std::optional<FwTime64> m_tOrigin;   // the moment market second 0 stands for, for the clock
    std::optional<FwTime64> m_tRunStart; // this run's start, the clock before any event
    // Ordered by task number, which is also the order of the panels.
    std::map<int, CTaskSeries> m_tasks;
    std::map<std::string, std::vector<std::pair<std::int64_t, double>>> m_quotes; // of each product, in order
    json m_compare; // the fields of a comparison's event, drawn below the tasks
};

bool EndsWith(const std::string& strText, const char* pszEnd)
{
    const std::string strEnd = pszEnd;
    // The size is tested first, as the subtraction would wrap for a text shorter than the ending.
    return strText.size() >= strEnd.size() &&
           strText.compare(strText.size() - strEnd.size(), strEnd.size(), strEnd) == 0;
}
} // namespace

// Makes the writer for a path, or gives null with the reason. The file's ending alone chooses
// between page and picture, and case counts: ".HTML" is refused.
std::unique_ptr<ISimWriter> MakeChartWriter(const std::string& strPath, std::string* pError)
{
    const bool bHtml = EndsWith(strPath, ".html") || EndsWith(strPath, ".htm");
    if (!bHtml && !EndsWith(strPath, ".svg"))
    {
        *pError = "the chart file " + strPath + " must end in .html or .svg";
        return nullptr;
    }
    // Asked now because the writer itself opens the file only in Finish, when the run is already
    // over.
    if (!CheckWritableFile(strPath, "chart file", pError))
        return nullptr;
    return std::make_unique<CChartWriter>(strPath, bHtml);
}
