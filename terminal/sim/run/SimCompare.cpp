/*
 * Runs the same day once per setting of a sweep and sets the schedule costs side by side, as a
 * text table and as the fields of one "compare" event. CanCompare is the gate to ask first;
 * CompareSettings then takes the finished run as its first entry, skips settings that would repeat
 * it and gives the rest to RunSetting, which builds a whole simulator on changed options. The runs
 * follow one another in one process, so the crash point is cleared before them and the
 * interruption flag is read between them. Runs are collected first and laid out afterwards,
 * because the optional columns depend on all of them.
 */
#include "run/SimCompare.h"

#include "disk/SimCrashPoints.h"
#include "run/SimCost.h"

#include <algorithm>

using nlohmann::json;

namespace
{
// One run of the comparison with what its rows need. The defaults suit a run that ended well; a
// setting with neither slice nor interval changes nothing, which is how the run as given is held.
struct CSettingRun
{
    CSweepSetting setting;
    bool bGiven = false;
    int nExit = kExitOk;
    std::string strWhy;
    std::vector<CScheduleCost> costs;
};

// The orders of the day in the order the run places and numbers them (by their second, those of one second
// as given): task n is the order at n - 1.
std::vector<CSimOrder> OrdersInPlace(const CSimOptions& options)
{
    std::vector<CSimEvent> events;
    for (const CSimEvent& event : options.events)
        if (event.eKind == ESimEventKind::Order)
            events.push_back(event);
    // The sort must be stable, or orders of one second could swap task numbers. Orders given at
    // seconds 10, 5 and 5 become task 3, task 1 and task 2.
    std::stable_sort(events.begin(), events.end(),
                     [](const CSimEvent& a, const CSimEvent& b) { return a.nAt < b.nAt; });
    std::vector<CSimOrder> orders;
    for (const CSimEvent& event : events)
        orders.push_back(event.order);
    return orders;
}

// A setting that gives every order what it has already is the run as given again.
bool SameAsGiven(const CSweepSetting& setting, const std::vector<CSimOrder>& orders)
{
    // A value the setting leaves unset counts as equal: with one order of slice 2 and interval 30,
    // a setting of slice 2 alone is the same run. Without orders the answer is true, so no setting
    // is run.
    return std::all_of(orders.begin(), orders.end(),
                       [&](const CSimOrder& order)
                       {
                           return (!setting.nSlice || *setting.nSlice == order.nSlice) &&
                                  (!setting.nInterval || *setting.nInterval == order.nInterval);
                       });
}

CSettingRun RunSetting(const CSimOptions& options, const CSweepSetting& setting)
{
    // The setting's own copy of the options: the same day, every order with the setting's slice and
    // interval, nothing kept and nothing shown.
    CSimOptions copy = options;
    // With no store file, Store and WriteAhead write nothing, so these runs can't touch the store
    // of the run as given.
    copy.strStoreFile.clear();
    // Cleared together with the path, as OpenStore would otherwise go on to remove store files
    // under an empty name.
    copy.bReplaceStore = false;
    copy.strLogFile.clear();
    for (CSimEvent& event : copy.events)
    {
        if (event.eKind != ESimEventKind::Order)
            continue;
        // An unset value leaves each order its own, so a sweep of slices alone keeps intervals
        // that differ from order to order.
        if (setting.nSlice)
            event.order.nSlice = *setting.nSlice;
        if (setting.nInterval)
            event.order.nInterval = *setting.nInterval;
    }
    CSimOutput quiet(nullptr);
    CSettingRun run;
    run.setting = setting;
    {
        // The simulator writes to quiet, so this scope ends it before quiet is finished; exit
        // code, error and costs are copied out while it lives.
        CSimulator simulator(copy, quiet);
        run.nExit = simulator.Run();
        run.strWhy = simulator.GetError();
        run.costs = simulator.Costs();
    }
    quiet.Finish(nullptr);
    return run;
}

std::string Signed(double f)
{
    // The sign is judged on the rounded text, so a tiny cost doesn't show as a plus before zero:
    // 1.5 gives "+1.50", 0.004 gives "0.00", and -1.5 keeps its own minus.
    const std::string strText = DecimalText(f, 2);
    return f > 0.0 && strText != "0.00" ? "+" + strText : strText == "-0.00" ? "0.00" : strText;
}

// The table's columns, each as wide as its widest cell, two blanks apart; the last one unpadded. A row
// shorter than the first ends in a message that spans the columns it leaves out, and widens none.
std::vector<std::string> Columns(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<size_t> widths;
    for (const std::vector<std::string>& row : rows)
        for (size_t i = 0; i < row.size(); ++i)
        {
            // This skips just the closing message of a short row. Its earlier cells still count,
            // as they are padded like those of a full row.
            if (row.size() < rows.front().size() && i + 1 == row.size())
                continue;
            // One new entry at a time is enough, because cells are visited from the left and a
            // skipped cell is the last of its row.
            if (widths.size() <= i)
                widths.push_back(0);
            widths[i] = std::max(widths[i], row[i].size());
        }
    std::vector<std::string> lines;
    for (const std::vector<std::string>& row : rows)
    {
        std::string strLine;
        // Each padded cell was measured above, so the subtraction can't go below zero: in a column
        // 7 wide, "5" gets 8 blanks. Widths count bytes, so text beyond ASCII in a padded column
        // would shift the ones after it.
        for (size_t i = 0; i < row.size(); ++i)
            strLine +=
                i + 1 == row.size() ? row[i] : row[i] + std::string(widths[i] + 2 - row[i].size(), ' ');
        lines.push_back(strLine);
    }
    return lines;
}
} // namespace

// Writes to pWhy only when it refuses, so the caller must pass a string and read it only after
// false.
bool CanCompare(const CSimOptions& options, std::string* pWhy)
{
    if (!options.strResumeFile.empty())
    {
        *pWhy = "a comparison runs the whole day again and a resumed store holds only the rest of it: run "
                "--compare with the scenario or the order itself";
        return false;
    }
    if (options.bRealTime)
    {
        *pWhy = "a comparison on the computer's clock would take the day's time once per setting: leave out "
                "--real-time";
        return false;
    }
    return true;
}

int CompareSettings(const CSimOptions& options, const CSimulator& given, int nGivenExit,
                    const CSimSweep& sweep, CSimOutput& output)
{
    const std::vector<CSimOrder> orders = OrdersInPlace(options);
    std::vector<CSettingRun> runs;
    CSettingRun first;
    // The given run has no setting of its own; its slice and interval cells are looked up in the
    // orders.
    first.bGiven = true;
    first.nExit = nGivenExit;
    first.strWhy = given.GetError();
    first.costs = given.Costs();
    runs.push_back(first);
    // The crash points of the tests are the store's; the runs of a comparison keep none.
    SimSetCrashPoint("", nullptr);
    // Starts as the given run's code, and only an interruption changes it. Another setting that
    // fails shows its exit code in its row and the event, and the comparison goes on.
    int nExit = nGivenExit;
    for (const CSweepSetting& setting : SweepSettings(sweep))
    {
        if (SameAsGiven(setting, orders))
            continue;
        // Asked before each run, so a signal that arrived earlier, even during the run as given,
        // starts no further simulator.
        if (SimInterruption() != 0)
        {
            nExit = kExitInterrupted;
            break;
        }
        runs.push_back(RunSetting(options, setting));
        // A run cut off in the middle has costs for only part of the day, so it is dropped rather
        // than shown beside whole ones.
        if (runs.back().nExit == kExitInterrupted)
        {
            nExit = kExitInterrupted;
            runs.pop_back();
            break;
        }
    }

    // A row per setting and task: the slice and interval each order had, what it sent, filled and left
    // resting, the averages and the cost.
    bool bManyTasks = false, bCancelled = false, bVolumes = false;
    // The optional columns are settled over all runs before the header is built. Every full row
    // below must test the same flags in the same order, or its cells land under the wrong
    // headings.
    for (const CSettingRun& run : runs)
        for (const CScheduleCost& cost : run.costs)
        {
            bManyTasks = bManyTasks || cost.account.nTask != 1;
            bCancelled = bCancelled || cost.account.nCancelled > 0;
            bVolumes = bVolumes || cost.averages.bVolumeWeighted;
        }
    std::vector<std::string> header = {"setting", "slice", "interval"};
    if (bManyTasks)
        header.push_back("task");
    header.insert(header.end(), {"sent", "filled", "resting"});
    if (bCancelled)
        header.push_back("cancelled");
    header.insert(header.end(), {"average fill", "TWAP"});
    if (bVolumes)
        header.push_back("VWAP");
    header.insert(header.end(),
                  {"cost ticks", "cost money", "unfilled ticks", "total ticks", "total money", "last fill"});
    std::vector<std::vector<std::string>> rows = {header};
    json settings = json::array();
    for (size_t n = 0; n < runs.size(); ++n)
    {
        const CSettingRun& run = runs[n];
        // The number is the place among the runs kept, with the given run at 0. If the second of
        // three settings is skipped as the same, the third is shown as "2".
        const std::string strSetting = run.bGiven ? "as given" : std::to_string(n);
        json item = json::object();
        if (run.setting.nSlice)
            item["slice"] = *run.setting.nSlice;
        if (run.setting.nInterval)
            item["interval"] = *run.setting.nInterval;
        item["asGiven"] = run.bGiven;
        item["exit"] = run.nExit;
        if (run.nExit != kExitOk && !run.strWhy.empty())
            item["why"] = run.strWhy;
        json tasks = json::array();
        // The slice and interval of a task's order under this setting.
        const auto setting = [&](int nTask, bool bSlice) -> std::string
        {
            const std::optional<int>& nValue = bSlice ? run.setting.nSlice : run.setting.nInterval;
            if (nValue)
                return std::to_string(*nValue) + (bSlice ? "" : " s");
            // Task numbers begin at 1 and index the orders at n - 1; a number outside them gives
            // "?" instead of a read past the vector.
            if (nTask < 1 || static_cast<size_t>(nTask) > orders.size())
                return "?";
            const CSimOrder& order = orders[static_cast<size_t>(nTask) - 1];
            return bSlice ? std::to_string(order.nSlice) : std::to_string(order.nInterval) + " s";
        };
        // A run without costs or with a failure gets one short row, described by task 1's slice
        // and interval. It must stay shorter than the header, since that is how Columns knows that
        // its last cell is a message.
        if (run.costs.empty() || run.nExit != kExitOk)
        {
            std::vector<std::string> row = {strSetting, setting(1, true), setting(1, false)};
            if (bManyTasks)
                row.push_back("");
            row.push_back(run.nExit != kExitOk ? "did not run to its end (exit " + std::to_string(run.nExit) +
                                                     ")" + (run.strWhy.empty() ? "" : ": " + run.strWhy)
                                               : "nothing sent");
            rows.push_back(row);
        }
        for (const CScheduleCost& cost : run.costs)
        {
            // The event gets the costs of a failed run too; only the table leaves them out, its
            // message row standing for them.
            tasks.push_back(CostEventFields(cost));
            if (run.nExit != kExitOk)
                continue;
            const CTaskAccount& task = cost.account;
            std::vector<std::string> row = {strSetting, setting(task.nTask, true),
                                            setting(task.nTask, false)};
            if (bManyTasks)
                row.push_back("#" + std::to_string(task.nTask));
            row.insert(row.end(), {std::to_string(task.nSent), std::to_string(task.nFilled),
                                   std::to_string(task.Resting())});
            if (bCancelled)
                row.push_back(std::to_string(task.nCancelled));
            // The average has a meaning only once a lot has filled; "--" marks each value that
            // could not be worked out, apart from a true zero.
            row.push_back(task.nFilled > 0 ? AveragePriceText(task.strProduct, task.AverageFill()) : "--");
            row.push_back(cost.averages.bTimeWeighted
                              ? AveragePriceText(task.strProduct, cost.averages.fTimeWeighted)
                              : "--");
            if (bVolumes)
                row.push_back(cost.averages.bVolumeWeighted
                                  ? AveragePriceText(task.strProduct, cost.averages.fVolumeWeighted)
                                  : "--");
            row.push_back(cost.fCostTicks ? Signed(*cost.fCostTicks) : "--");
            // The money is a plain number that can't say it is missing, so fCost, the optional
            // beside it, decides.
            row.push_back(cost.fCost ? Signed(cost.fCostMoney) : "--");
            row.push_back(cost.fUnfilledCostTicks ? Signed(*cost.fUnfilledCostTicks) : "--");
            row.push_back(cost.fTotalCostTicks ? Signed(*cost.fTotalCostTicks) : "--");
            row.push_back(cost.fTotalCostMoney ? Signed(*cost.fTotalCostMoney) : "--");
            std::string strLast = "--";
            if (task.nFilled > 0)
            {
                // The last fill is kept as a distance from the start, so the start is added back
                // before it is stamped.
                strLast = output.Stamp(output.GetStart() + task.nLastFill);
                strLast = strLast.substr(1, strLast.size() - 2); // without the brackets
            }
            row.push_back(strLast);
            rows.push_back(row);
        }
        item["tasks"] = tasks;
        settings.push_back(item);
    }
    json fields = json::object();
    fields["settings"] = settings;
    // The given run is never removed from runs, so this can't wrap below zero.
    const size_t nOthers = runs.size() - 1;
    output.Note("the same day with " +
                    Counted(static_cast<long long>(nOthers), "other setting", "other settings") +
                    " (--compare), the run as given first" +
                    (nExit == kExitInterrupted ? ", until the interruption" : "") +
                    "; cost: the average fill against the quotes' time-weighted average over each task's "
                    "span, + a cost (a buy paid above it, a sell got below it), - a saving; unfilled: the "
                    "lots left resting or cancelled at the span's last quote against that average; total: "
                    "both, in ticks a unit of every lot sent",
                fields, "compare");
    for (const std::string& strLine : Columns(rows))
        output.Detail(strLine);
    return nExit;
}
