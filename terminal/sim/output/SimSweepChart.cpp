/*
 * Draws a comparison of settings as one SVG group with a bar for each task of each setting.
 * SweepPanel has BarOf turn the JSON into labels, tooltips and costs, scales a symmetric axis to
 * the largest cost in either direction, and then draws the axis before the bars so that the bars
 * lie on top. Positive costs rise above the zero line and savings hang below it.
 */
#include "output/SimSweepChart.h"

#include "order/SimOrder.h"
#include "output/SimChart.h"
#include "output/SimSvg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using nlohmann::json;
using SimSvg::EscapeXml;
using SimSvg::Line;
using SimSvg::Number;
using SimSvg::Text;

namespace
{
using namespace SimSweepChart;

// fTicks counts only when bCost is set; without it the bar is drawn as "--" and leaves the axis
// alone, which keeps "no cost known" apart from a cost of zero.
struct CBar
{
    std::string strLabel;
    std::string strTip;
    bool bCost = false; // a cost in ticks to draw
    double fTicks = 0.0;
};

// The sign is always written: 1.5 becomes "+1.50" and zero "+0.00".
std::string Figure(double f)
{
    char buffer[48];
    std::snprintf(buffer, sizeof(buffer), "%+.2f", f);
    return buffer;
}

// What a setting gave a task, as the bar's label and tooltip say it.
CBar BarOf(const json& setting, const json& task, bool bManyTasks)
{
    // The task may be an empty object, as it is for a setting without results; the missing fields
    // then fall back to zeros, empty texts and "--".
    CBar bar;
    const auto value = [&](const char* pszKey, const char* pszUnit)
    {
        // A key that is missing or holds no integer reads "as given", with no unit after it.
        return setting.contains(pszKey) && setting[pszKey].is_number_integer()
                   ? std::to_string(setting[pszKey].get<long long>()) + pszUnit
                   : std::string("as given");
    };
    // A slice of 5 at an interval of 30 is labelled "5 / 30 s", and with several tasks "5 / 30 s
    // #2" for the second.
    bar.strLabel = setting.value("asGiven", false) ? std::string("as given")
                                                   : value("slice", "") + " / " + value("interval", " s");
    if (bManyTasks)
        bar.strLabel += " #" + std::to_string(task.value("task", 0));
    const std::string strProduct = task.value("product", std::string());
    const auto price = [&](const char* pszKey)
    {
        // The type is tested as well as the key, so a null price shows "--" instead of making get
        // throw.
        return task.contains(pszKey) && task[pszKey].is_number()
                   ? ProductPriceText(strProduct, task[pszKey].get<double>())
                   : std::string("--");
    };
    bar.strTip = (setting.value("asGiven", false)
                      ? std::string("the run as given")
                      : "slice " + value("slice", " units") + ", interval " + value("interval", " s")) +
                 ", #" + std::to_string(task.value("task", 0)) + " " + task.value("side", std::string()) +
                 " " + strProduct + ": " + std::to_string(task.value("lotsSent", 0LL)) + " lots sent, " +
                 std::to_string(task.value("lotsFilled", 0LL)) + " filled, " +
                 std::to_string(task.value("lotsResting", 0LL)) + " resting; average fill " +
                 price("averageFill") + ", TWAP " + price("twap");
    const auto number = [&](const char* pszKey) { return task.contains(pszKey) && task[pszKey].is_number(); };
    if (number("costTicks"))
        bar.strTip += "; filled cost " + Figure(task["costTicks"].get<double>()) + " ticks, " +
                      Figure(task.value("costMoney", 0.0)) + " in money";
    // Lots left unfilled are mentioned only when there are some, even if a cost for them is
    // present.
    if (number("unfilledCostTicks") && task.value("lotsUnfilled", 0LL) > 0)
        bar.strTip += "; unfilled " + std::to_string(task.value("lotsUnfilled", 0LL)) + " lots " +
                      Figure(task["unfilledCostTicks"].get<double>()) + " ticks, " +
                      Figure(task.value("unfilledCostMoney", 0.0)) + " in money";
    // The bar is the whole task's cost: the fills and the lots they left behind.
    if (number("totalCostTicks"))
    {
        bar.bCost = true;
        bar.fTicks = task["totalCostTicks"].get<double>();
        bar.strTip += "; total " + Figure(bar.fTicks) + " ticks a unit of every lot sent, " +
                      Figure(task.value("totalCostMoney", 0.0)) + " in money";
    }
    else
        bar.strTip += "; no cost to count";
    return bar;
}
} // namespace

// Returns the panel drawn from pixel nTop downwards and adds its height to *pnHeight, which
// therefore has to hold the caller's running total. With no settings it returns an empty string
// and leaves the height unchanged.
std::string SweepPanel(const json& compare, int nTop, int* pnHeight)
{
    if (!compare.contains("settings") || !compare["settings"].is_array() || compare["settings"].empty())
        return std::string();
    // Looked up over the whole comparison first, so that the labels agree: a single task numbered
    // other than 1 puts the number on the label of each task's bar.
    bool bManyTasks = false;
    for (const json& setting : compare["settings"])
        if (setting.contains("tasks") && setting["tasks"].is_array())
            for (const json& task : setting["tasks"])
                bManyTasks = bManyTasks || task.value("task", 1) != 1;
    std::vector<CBar> bars;
    for (const json& setting : compare["settings"])
    {
        if (!setting.is_object())
            continue;
        const bool bRan =
            setting.value("exit", 0) == 0 && setting.contains("tasks") && setting["tasks"].is_array();
        // A setting that failed or sent nothing still gets a place in the row, so its absence is
        // not mistaken for a setting that was never tried. Its tooltip is replaced, since the one
        // built from an empty task would list only zeros.
        if (!bRan || setting["tasks"].empty())
        {
            CBar bar = BarOf(setting, json::object(), false);
            bar.strTip = bar.strLabel + (bRan ? ": nothing sent" : ": did not run to its end");
            bars.push_back(bar);
            continue;
        }
        for (const json& task : setting["tasks"])
            bars.push_back(BarOf(setting, task, bManyTasks));
    }
    // The largest cost by size, whatever its sign, sets both ends of the axis. A most of 2.3 ticks
    // is 230 hundredths, which AxisEnd rounds up to 250, so the axis runs from -2.5 to 2.5. With
    // no cost at all it runs from -1 to 1.
    double fMost = 0.0;
    for (const CBar& bar : bars)
        if (bar.bCost)
            fMost = std::max(fMost, std::fabs(bar.fTicks));
    // A round end of the axis in hundredths of a tick, at least one tick.
    const double fEnd = std::max<double>(
        1.0,
        static_cast<double>(SimChart::AxisEnd(static_cast<std::int64_t>(std::ceil(fMost * 100.0)))) / 100.0);

    const double fTop = nTop;
    const double fLeft = SimChart::kLeft, fRight = SimChart::kWidth - SimChart::kRight;
    const double fPlotTop = fTop + kPlotTop, fZero = fPlotTop + kPlotHeight / 2.0;
    const double fPlotBottom = fPlotTop + kPlotHeight;
    // SVG's y grows downwards, so the cost is subtracted: fEnd lands on the plot's top edge and
    // -fEnd on its bottom edge.
    const auto y = [&](double fTicks) { return fZero - fTicks * (kPlotHeight / 2.0) / fEnd; };
    // The bars share the plot's 1030 pixels evenly. Ten bars get 103 each and are drawn at the
    // limit of 40; forty get 25.75 each and are drawn 15.45 wide, which leaves gaps between them.
    const double fStep = (fRight - fLeft) / static_cast<double>(bars.size());
    const double fWidth = std::min(40.0, fStep * 0.6);

    std::string s = "<g class=\"compare\">\n";
    s += Text(fLeft, fTop + 22,
              "The same day with other slices and intervals: each schedule's total cost in ticks, fills and "
              "unfilled lots, against its quotes' TWAP",
              "class=\"title\" font-size=\"15\" font-weight=\"bold\"") +
         "\n";
    const double fLegend = fTop + 42;
    s += "<rect x=\"" + Number(fLeft) + "\" y=\"" + Number(fLegend - 10) +
         "\" width=\"14\" height=\"10\" fill=\"" + kCostColour + "\"/>" +
         Text(fLeft + 20, fLegend, "a cost (a buy paid above it, a sell got below it)");
    s += "<rect x=\"" + Number(fLeft + 360) + "\" y=\"" + Number(fLegend - 10) +
         "\" width=\"14\" height=\"10\" fill=\"" + kSavingColour + "\"/>" +
         Text(fLeft + 380, fLegend, "a saving; -- no quote to hold it against; hover a bar for its row") +
         "\n";
    // The ticks axis: the zero line, the ends and the middles.
    for (const double fTicks : {-fEnd, -fEnd / 2, 0.0, fEnd / 2, fEnd})
    {
        // Comparing with 0.0 is exact here, because the middle value is the literal itself and not
        // a computed one.
        s += Line(fLeft, y(fTicks), fRight, y(fTicks),
                  fTicks == 0.0 ? "stroke=\"#000000\" stroke-width=\"1\""
                                : "stroke=\"#f3f3f3\" stroke-width=\"1\"");
        // Drops the plus sign from the zero label, so "+0.00" is shown as "0.00"; the other labels
        // keep their signs.
        s += Text(fLeft - 6, y(fTicks) + 4, Figure(fTicks).substr(fTicks == 0.0 ? 1 : 0),
                  "text-anchor=\"end\"");
    }
    s += "<rect class=\"plot\" x=\"" + Number(fLeft) + "\" y=\"" + Number(fPlotTop) + "\" width=\"" +
         Number(fRight - fLeft) + "\" height=\"" + Number(kPlotHeight) +
         "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>\n";
    s += "<text transform=\"translate(" + Number(fLeft - 52) + "," + Number(fZero) +
         ") rotate(-90)\" text-anchor=\"middle\">cost in ticks</text>\n";
    for (size_t i = 0; i < bars.size(); ++i)
    {
        const CBar& bar = bars[i];
        // The half step puts the bar in the middle of its share of the width.
        const double fx = fLeft + fStep * (static_cast<double>(i) + 0.5);
        std::string strBar;
        if (bar.bCost)
        {
            // A rectangle needs its top edge and a height that is not negative, so the smaller y
            // is taken as the top whether the bar rises or hangs. A height of at least 1 keeps a
            // cost of zero visible, in a colour of its own.
            const double fy = y(std::clamp(bar.fTicks, -fEnd, fEnd));
            strBar = "<rect class=\"cost-bar\" x=\"" + Number(fx - fWidth / 2) + "\" y=\"" +
                     Number(std::min(fy, fZero)) + "\" width=\"" + Number(fWidth) + "\" height=\"" +
                     Number(std::max(1.0, std::fabs(fy - fZero))) + "\" fill=\"" +
                     (bar.fTicks > 0.0   ? kCostColour
                      : bar.fTicks < 0.0 ? kSavingColour
                                         : kEvenColour) +
                     "\"/>";
        }
        else
            strBar = Text(fx, fZero - 4, "--", "text-anchor=\"middle\" fill=\"#444444\"");
        // A title element inside the group is what browsers show as its tooltip. The tip is
        // escaped here because it is joined in directly, whereas Text escapes what it is given.
        s += "<g><title>" + EscapeXml(bar.strTip) + "</title>" + strBar + "</g>";
        // The label is turned about its own end point, so its last character stays under the bar
        // while the rest slopes down to the left, clear of its neighbours.
        s += Text(fx, fPlotBottom + 14, bar.strLabel,
                  "class=\"setting\" text-anchor=\"end\" font-size=\"11\" transform=\"rotate(-35 " +
                      Number(fx) + " " + Number(fPlotBottom + 14) + ")\"") +
             "\n";
    }
    s += Text((fLeft + fRight) / 2, fTop + kHeight - 8, "slice (units) / interval; the run as given first",
              "text-anchor=\"middle\"") +
         "\n</g>\n";
    *pnHeight += kHeight;
    return s;
}
