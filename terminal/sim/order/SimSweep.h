// The settings a day is run again with, so that a trader sees what other slices and intervals would have
// done with the same orders and quotes: every slice listed with every interval listed. On the command line
// (--compare) a text, "slice=1000/2000/3000,interval=10/30": keys separated by commas, each with its values
// separated by slashes; in a scenario ("compare") the same text or an object, {"slice": [1000, 2000],
// "interval": 30}. A key left out keeps each order's own. Values are read as the order's fields are
// (slices in units from 1, intervals in seconds from 0).
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// More settings than this are refused: each is a whole run of the day.
constexpr size_t kMaxSweepSettings = 100;

struct CSimSweep
{
    std::vector<int> slices;    // units; empty: each order's own
    std::vector<int> intervals; // seconds; empty: each order's own
};

// One setting of a sweep; a value left out is each order's own.
struct CSweepSetting
{
    std::optional<int> nSlice;
    std::optional<int> nInterval;
};

// False with a one-line reason that names the key and the value (without where the text came from).
bool ParseSweep(const std::string& strText, CSimSweep* pSweep, std::string* pError);
bool ReadSweep(const nlohmann::json& value, CSimSweep* pSweep, std::string* pError);

// Every setting: each slice with each interval, slices first, in the order given.
std::vector<CSweepSetting> SweepSettings(const CSimSweep& sweep);
