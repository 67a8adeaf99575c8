// The same day run again with other slices and intervals (--compare, a scenario's "compare"), so that a
// trader sees the trade-off at a glance: each setting is a whole run in this process, with its own copy of
// the options (every order of the day given that slice and interval), no store, no log and no writers,
// and one table shows what each setting's schedule cost, task by task, the run as given first.
#pragma once

#include "order/SimSweep.h"
#include "run/Simulator.h"

#include <string>

// Whether the run of these options can be compared; false with the reason: a resumed store lacks the
// day before it, and a run on the computer's clock would take the day's time once per setting.
bool CanCompare(const CSimOptions& options, std::string* pWhy);

// After the run as given (given, ended with nGivenExit): every other setting run, and the table (a note
// with a line per setting and task under it; the "compare" event) in output. The exit code: the given
// run's, or kExitInterrupted when a signal ended the comparison (the settings run by then are shown).
int CompareSettings(const CSimOptions& options, const CSimulator& given, int nGivenExit,
                    const CSimSweep& sweep, CSimOutput& output);
