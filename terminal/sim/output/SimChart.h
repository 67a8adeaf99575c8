// The chart of a run: for each task one panel with the plan the task had at each moment (the cumulative
// lots it expects by then: a slicing's, then as stops, starts, cancels, re-timings and restores changed
// it) and the cumulative lots sent, each send a point whose tooltip gives its batch, lots, price and
// clock, over the market clock, with the user's and the terminal's acts marked (stop, start, cancel,
// reschedule, restart, restore) and labelled in a strip above the plot. It is a writer of the run's
// events: it reads their JSON fields and draws when the run ends, as SVG, or as an HTML page (one
// picture per task, as wide as the page and kept whole on a printed page).
//
// Where the exchange filled a task's slices, the lots filled are a third line over the sent one, and a
// strip under the plot draws the quotes of the task's product as a price line over the same clock, with a
// point for each fill at its price (its tooltip: the slice, the lots, the price, the quote, the clock).
//
// The geometry is fixed and public so that a picture of a chart can be checked at known places: at a
// width of kWidth pixels one pixel of the page is one of the chart. The plan is drawn 8 pixels wide and
// the sent lots 3 pixels wide over it. The places hold while no panel needs more than kMarkRows rows of
// labels (a panel that needs more grows, and pushes the ones below it down); a panel with a price strip is
// kPriceStrip pixels higher.
#pragma once

#include "output/SimOutput.h"

#include <cstdint>
#include <memory>
#include <string>

namespace SimChart
{
constexpr int kWidth = 1200;
constexpr int kLeft = 80;               // the lots axis
constexpr int kRight = 90;              // the units axis
constexpr int kMarkTop = 56;            // the strip of the marks' labels, below the title and the legend
constexpr int kMarkRows = 3;            // rows of labels the strip has
constexpr int kMarkRowHeight = 17;      // one row
constexpr int kLabelFontSize = 12;      // the labels' font size in pixels
constexpr double kLabelCharWidth = 7.5; // the widest a label's character is drawn at that size
constexpr int kTop = kMarkTop + kMarkRows * kMarkRowHeight + 8; // the plot's top
constexpr int kBottom = 64; // the time axis: the clock, the seconds from the start, the caption
constexpr int kPanelHeight = kTop + 300 + kBottom;
constexpr const char* kPlanColour = "#1f77b4";
constexpr const char* kSentColour = "#d62728";
constexpr const char* kPointColour = "#6b0d0d";
constexpr const char* kMarkColour = "#8c8c8c";
constexpr const char* kFillColour = "#ff7f0e";  // the lots filled, and each fill's point
constexpr const char* kPriceColour = "#2ca02c"; // the quotes' price line
constexpr int kPriceTop = 26;                   // from the panel's foot to the strip's plot, for its legend
constexpr int kPricePlot = 140;                 // the strip's plot
constexpr int kPriceStrip = kPriceTop + kPricePlot + 24;

// The end of an axis: the smallest round number (1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6 or 8 times a power of
// ten, whole) that holds n, and at least 1.
constexpr std::int64_t AxisEnd(std::int64_t n)
{
    for (std::int64_t nPower = 1;; nPower *= 10)
        for (const std::int64_t nTenths : {10, 12, 15, 20, 25, 30, 40, 50, 60, 80})
            if (nTenths * nPower % 10 == 0 && nTenths * nPower / 10 >= n && nTenths * nPower / 10 >= 1)
                return nTenths * nPower / 10;
}
// The step of a lots axis that ends at nEnd: nEnd divided into 5, 4, 6, 3, 2 or 1 whole steps, the first
// of these that divides it.
constexpr std::int64_t LotsStep(std::int64_t nEnd)
{
    for (const std::int64_t nSteps : {5, 4, 6, 3, 2})
        if (nEnd % nSteps == 0)
            return nEnd / nSteps;
    return nEnd;
}
// The step of the time axis over nSpan seconds: the smallest of the clock's round steps (1, 2, 5, 10, 15,
// 20, 30 seconds, 1, 2, 5, 10, 15, 20, 30 minutes, 1, 2, 3, 6, 12 hours, 1, 2, 5, 10 ... days) that
// needs no more than 10 steps.
constexpr std::int64_t TimeStep(std::int64_t nSpan)
{
    for (const std::int64_t nStep :
         {1, 2, 5, 10, 15, 20, 30, 60, 120, 300, 600, 900, 1200, 1800, 3600, 7200, 10800, 21600, 43200})
        if (nSpan <= 10 * nStep)
            return nStep;
    for (std::int64_t nDays = 1;; nDays *= 10)
        for (const std::int64_t nTimes : {1, 2, 5})
            if (nSpan <= 10 * nTimes * nDays * 86400)
                return nTimes * nDays * 86400;
}
// The time axis leaves a tenth of the run free after its last moment, so that a last step shows, and ends
// on a step.
constexpr std::int64_t TimeAxisEnd(std::int64_t nLastMoment)
{
    const std::int64_t nSpan = nLastMoment + nLastMoment / 10 + 1;
    const std::int64_t nStep = TimeStep(nSpan);
    return (nSpan + nStep - 1) / nStep * nStep;
}

// The pixel of a market second and a count of lots in panel nPanel (from 0) of a chart whose axes end at
// nTimeEnd and nLotsEnd.
constexpr double X(std::int64_t nTimeEnd, double fT)
{
    return kLeft + fT * (kWidth - kLeft - kRight) / static_cast<double>(nTimeEnd);
}
constexpr double Y(int nPanel, std::int64_t nLotsEnd, double fLots)
{
    return nPanel * kPanelHeight + kPanelHeight - kBottom -
           fLots * (kPanelHeight - kTop - kBottom) / static_cast<double>(nLotsEnd);
}
} // namespace SimChart

// A writer that draws the chart into strPath when the run ends; null with the reason when the file
// cannot be written or its name ends neither in .html nor in .svg.
std::unique_ptr<ISimWriter> MakeChartWriter(const std::string& strPath, std::string* pError);
