// A scenario: a timeline of what the user and the market do, read from a JSON file. Orders are placed,
// quotes arrive, tasks are stopped, started, cancelled, re-timed, the terminal restarts, the run ends.
// docs/SCENARIO.md is the format for users, every key with its unit and range; in short:
//
//   {
//     "start": "2024-03-05 09:00:00",                      (optional: the simulated clock's start)
//     "orders": [ {"product": "2330.TW", "side": "buy", "volume": 10000, "slice": 3000,
//                  "interval": 30, "price": 1050, "at": 0} ],
//     "events": [ {"at": 0,  "event": "quote", "product": "2330.TW", "price": 1050, "volume": 20},
//                 {"at": 40, "event": "stop", "task": 1},
//                 {"at": 70, "event": "start", "task": 1},
//                 {"at": 80, "event": "cancel", "task": 1, "slicing": 1},
//                 {"at": 50, "event": "restart"},
//                 {"at": 99, "event": "quit"} ],
//     "compare": {"slice": [1000, 3000], "interval": [10, 30]}   (optional: SimSweep.h)
//   }
//
// "at" is the market second counted from the start. "task" is the order's number (1 for the first order
// placed; none: every task). "slicing" is the number of a task's slicing (1: the slices cut at its first
// quote) or the id the rule gave that slicing; none: every slice. An order may also be an event of its
// own ({"event": "order", ...}); an order's fields are those of SetOrderField.
#pragma once

#include "order/SimOrder.h"
#include "order/SimSweep.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class ESimEventKind
{
    Order,
    Quote,
    Stop,
    Start,
    Cancel,
    Reschedule,
    Restart,
    Quit
};

struct CSimEvent
{
    std::int64_t nAt = 0;
    ESimEventKind eKind = ESimEventKind::Quit;
    int nTask = 0;            // 0: every task
    std::string strProduct;   // quote
    double fPrice = 0.0;      // quote
    long long nVolume = 0;    // quote: the lots traded at the price; 0: not given (no limit on fills)
    long long nQuote = 0;     // quote: its number in the run's day of quotes, from 1 (the run numbers them)
    int nSlicing = 0;         // cancel, reschedule: 0 with an empty id: every slice
    std::string strSlicingID; // cancel, reschedule: the slicing's id
    CSimOrder order;          // order
    std::string strWhere; // where it was given, for messages: "FILE: order 2", "FILE: event 3"; empty: the
                          // command line
};

struct CScenario
{
    std::optional<std::string> strStart; // "YYYY-MM-DD HH:MM:SS", local time
    std::vector<CSimEvent> events;       // in file order; the simulator orders them by time, stably
    std::optional<CSimSweep> sweep;      // "compare": the day run again with these slices and intervals
};

// False with a one-line reason (the file's name, and where in it when known).
bool ParseScenario(const std::string& strText, const std::string& strName, CScenario* pScenario,
                   std::string* pError);
bool LoadScenario(const std::string& strPath, CScenario* pScenario, std::string* pError);

const char* EventKindName(ESimEventKind eKind);

// One item of a scenario's "events" as the file gives it; false with the reason (without the file's name).
bool ReadScenarioEvent(const nlohmann::json& item, CSimEvent* pEvent, std::string* pError);
// An event in the form ReadScenarioEvent reads back (a store keeps the events still to come so).
nlohmann::json ScenarioEventFields(const CSimEvent& event);
