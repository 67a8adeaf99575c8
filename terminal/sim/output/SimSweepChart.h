// The chart's panel of a comparison (--compare): a bar per setting and task, the cost of its schedule in
// ticks against the time-weighted average of its quotes (up a cost, down a saving), labelled with its slice
// and interval under the axis, each bar's tooltip the row of the table. Drawn from the fields of the
// "compare" event, below the tasks' panels.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace SimSweepChart
{
constexpr int kPlotTop = 70;     // below the title and the legend
constexpr int kPlotHeight = 240; // the bars' room, half above the zero line and half below
constexpr int kBottom = 110;     // the labels of the settings, turned, and the caption
constexpr int kHeight = kPlotTop + kPlotHeight + kBottom;
constexpr const char* kCostColour = "#d62728";
constexpr const char* kSavingColour = "#2ca02c";
constexpr const char* kEvenColour = "#8c8c8c"; // no cost and no saving: a thin bar on the zero line
} // namespace SimSweepChart

// The panel from nTop down, as wide as the chart; its height added to *pnHeight. Empty for fields with no
// settings.
std::string SweepPanel(const nlohmann::json& compare, int nTop, int* pnHeight);
