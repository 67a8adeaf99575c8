// The chart of a run: for each task one panel with the planned slices (the cumulative lots the plan
// expects by each moment, as the latest plan had it) and the cumulative lots sent, over market time,
// with the user's and the terminal's acts marked (stop, start, cancel, reschedule, restart, restore).
// It is a writer of the run's events: it reads their JSON fields and draws when the run ends, as SVG, or
// as an HTML page around the SVG.
//
// The geometry is fixed and public so that a picture of a chart can be checked at known places. The plan
// is drawn 8 pixels wide and the sent lots 3 pixels wide over it.
#pragma once

#include "SimOutput.h"

#include <cstdint>
#include <memory>
#include <string>

namespace SimChart
{
constexpr int kWidth = 960;
constexpr int kPanelHeight = 340;
constexpr int kLeft = 80;   // the lots axis
constexpr int kRight = 90;  // the units axis
constexpr int kTop = 56;    // the panel's title and legend
constexpr int kBottom = 44; // the time axis
constexpr const char* kPlanColour = "#1f77b4";
constexpr const char* kSentColour = "#d62728";
constexpr const char* kMarkColour = "#8c8c8c";

// The end of an axis: the smallest round number (1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6 or 8 times a power of
// ten, whole) that holds n, and at least 1.
constexpr std::int64_t AxisEnd(std::int64_t n)
{
    for (std::int64_t nPower = 1;; nPower *= 10)
        for (const std::int64_t nTenths : {10, 12, 15, 20, 25, 30, 40, 50, 60, 80})
            if (nTenths * nPower % 10 == 0 && nTenths * nPower / 10 >= n && nTenths * nPower / 10 >= 1)
                return nTenths * nPower / 10;
}
// The time axis leaves a tenth of the run free after its last moment, so that a last step shows.
constexpr std::int64_t TimeAxisEnd(std::int64_t nLastMoment)
{
    return AxisEnd(nLastMoment + nLastMoment / 10 + 1);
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
