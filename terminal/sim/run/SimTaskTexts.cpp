// What the host asks of a task and shows of it: the task list's record (status, texts, the parameter
// string with the progress list the plan follows), the status record, and the timeline's lines of a task.
#include "run/Simulator.h"

#include "fw/CodePage.h"
#include "host/PluginInterfaces.h"

#include <algorithm>
#include <cstdlib>

using nlohmann::json;

namespace
{
// The plan's detail lines: a long plan shows its first and last slices.
const size_t kPlanLinesShown = 20;
// With 20 lines in all and 5 kept for the end, a plan of more than 20 slices shows its first 15
// and its last 5.
const size_t kPlanLinesAtEnd = 5;

// The bytes stay in the plug-in's code page. TakeParam keeps the parameter string this way, so the
// store holds it as the rule gave it; texts for display go through Utf8 instead.
std::string Bytes(const CString& str)
{
    return std::string(str.GetString(), static_cast<size_t>(str.GetLength()));
}

std::string Utf8(const CString& str)
{
    return FwCp950ToUtf8(Bytes(str));
}

// The task list shows texts of several lines; the timeline shows them on one.
std::string OneLine(std::string strText)
{
    size_t n = 0;
    // The search may go on from the same place, since the replacement holds no line break. Pairs
    // go before the lone '\n' below, which would otherwise leave a stray '\r' behind.
    while ((n = strText.find("\r\n", n)) != std::string::npos)
        strText.replace(n, 2, " / ");
    std::replace(strText.begin(), strText.end(), '\n', ' ');
    return strText;
}

// The progress list of a parameter string as the host reads it: the pending slices' lots and prices.
CSimPlan::CPending PendingOf(const std::string& strParam)
{
    CSimPlan::CPending pending;
    const size_t nList = strParam.find("_#F03=");
    if (nList == std::string::npos)
        return pending;
    // Skips the six characters of the marker itself, so the first item begins right after the '='.
    size_t nFrom = nList + 6;
    int nItem = 0, nLots = 0;
    // An item counts only when a comma closes it; text after the last comma is not read.
    // "_#F03=3,77,2,101.5," passes over 3 and 77 and gives one slice of 2 lots at 101.5.
    for (size_t nComma; (nComma = strParam.find(',', nFrom)) != std::string::npos;
         nFrom = nComma + 1, ++nItem)
    {
        if (nItem < 2)
            continue; // the sent count and the stamp
        const std::string strItem = strParam.substr(nFrom, nComma - nFrom);
        // Lots stand at even places and wait in nLots until the price at the next odd place
        // completes the pair.
        if (nItem % 2 == 0)
            nLots = std::atoi(strItem.c_str());
        else
            pending.emplace_back(nLots, std::atof(strItem.c_str()));
    }
    return pending;
}
} // namespace

// False means the call into the rule failed. A task that gives nothing still returns true and
// keeps its former status, texts and string, so a caller that must tell the two apart passes
// pbGiven.
bool CSimulator::TakeParam(CTask& task, TaskDisplayInfo* pInfo, bool* pbGiven)
{
    TaskDisplayInfo info;
    TaskDisplayInfo& shown = pInfo != nullptr ? *pInfo : info;
    int nOk = 0;
    // The services hold one price product at a time and PriceText changes it too, so it is set
    // again before the rule formats this task's prices.
    m_services.SetPriceProduct(task.order.strProduct);
    if (!CallRule("GetDisplayInfo", [&] { nOk = task.pTask->GetDisplayInfo(&shown); }))
        return false;
    if (pbGiven != nullptr)
        *pbGiven = nOk != 0;
    if (nOk == 0)
        return true;
    task.nStatus = shown.m_nStatus;
    task.strStatusText = Utf8(shown.m_strStatusText);
    task.strParam = Bytes(shown.m_strParam);
    task.nSentVol = shown.m_nSentVol;
    m_nParamBytes += static_cast<long long>(task.strParam.size());
    return true;
}

bool CSimulator::Refresh(CTask& task, std::string* pRow)
{
    TaskDisplayInfo info;
    bool bGiven = false;
    if (!TakeParam(task, &info, &bGiven))
        return false;
    if (!bGiven)
        return true;
    // Needs the string TakeParam has just stored: it takes the sent count from it and checks the
    // store's copy of the progress against it.
    LoadProgress(task, "when the host refreshed its row");
    // The due times set here are what NextWake reads to choose how far the simulated clock may
    // jump.
    task.plan.Sync(PendingOf(task.strParam), Now(), task.order.nInterval, task.strPlanSlicing);
    if (pRow != nullptr)
        *pRow = TaskName(task) + " | " + task.strStatusText + " | " + OneLine(Utf8(info.m_strProductText)) +
                " | " + OneLine(Utf8(info.m_strOrderText)) + " | " + Utf8(info.m_strSpreadText) + " | " +
                Utf8(info.m_strProgressText) + " | sent " + Counted(info.m_nSentVol, "lot", "lots");
    return true;
}

// Updates the numbers only. The status text, the string and the plan stay as they were, so
// CheckSendOrders calls Refresh as well when the status has changed.
bool CSimulator::ReadState(CTask& task)
{
    TaskState state;
    if (!CallRule("GetTaskState", [&] { task.pTask->GetTaskState(&state); }))
        return false;
    task.nStatus = state.m_nStatus;
    task.nSentVol = state.m_nSentVol;
    task.nSentCount = state.m_nSentCount;
    return true;
}

void CSimulator::ShowStatus(CTask& task, int nOldStatus, const std::string& strOldText)
{
    // An old status of -1 stands for no earlier status to compare with, so no change is reported.
    if (nOldStatus == -1 || nOldStatus == task.nStatus)
        return;
    json fields = json::object();
    fields["task"] = task.nNumber;
    fields["status"] = task.nStatus;
    fields["statusText"] = task.strStatusText;
    fields["previous"] = nOldStatus;
    m_output.Event(Now(), "status", TaskName(task) + " " + strOldText + " -> " + task.strStatusText, fields);
}

bool CSimulator::ShowRow(CTask& task, bool bOnlyChanged)
{
    std::string strRow;
    if (!Refresh(task, &strRow))
        return false;
    // The task has been refreshed by now even if its row is not printed; Finish relies on this for
    // its totals.
    if (bOnlyChanged && strRow == task.strShownRow)
        return true;
    task.strShownRow = strRow;
    json fields = json::object();
    fields["task"] = task.nNumber;
    fields["row"] = strRow;
    m_output.Event(Now(), "row", strRow, fields);
    return true;
}

void CSimulator::ShowPlan(CTask& task, size_t nFirst)
{
    // The min keeps the unsigned subtraction from wrapping when nFirst lies past the end of the
    // plan; the count is then 0 and the loop does not run.
    const size_t nCount = task.plan.Size() - std::min(nFirst, task.plan.Size());
    for (size_t i = nFirst; i < task.plan.Size(); ++i)
    {
        if (nCount > kPlanLinesShown && i == nFirst + kPlanLinesShown - kPlanLinesAtEnd)
        {
            const size_t nSkipped = nCount - kPlanLinesShown;
            m_output.Detail("... " + Counted(static_cast<long long>(nSkipped), "slice", "slices") +
                            " more ...");
            // The loop's own ++i adds the last step. With 30 slices from 0, the gap is met at i =
            // 15 and skips 10: i becomes 24, then 25, and slices 25 to 29 follow.
            i += nSkipped - 1;
            continue;
        }
        const CPlanSlice& slice = task.plan[i];
        m_output.Detail("slice " + std::to_string(CPlanRows::Number(task.nSentCount, i)) + ": " +
                        LotsText(task, slice.nLots) + " " +
                        SlicePriceText(task, task.order.strProduct, slice.fPrice) + ", due " +
                        m_output.Stamp(slice.tDue));
    }
}

CSimPlanRow CPlanRows::Row(size_t n) const
{
    const CPlanSlice& slice = m_plan[m_nFirst + n];
    CSimPlanRow row;
    // Numbered by the place in the whole plan, not by the row, so a slice has the same number here
    // as in ShowPlan.
    row.nNumber = Number(m_nSent, m_nFirst + n);
    row.nLots = slice.nLots;
    row.fPrice = slice.fPrice;
    // Seconds from the market's origin, which in a resumed run can lie before this run's start.
    row.nDue = slice.tDue - m_tOrigin;
    return row;
}

CPlanRows CSimulator::PlanRows(const CTask& task, size_t nFirst) const
{
    return CPlanRows(task.plan, nFirst, task.nSentCount, m_tOrigin);
}

void CSimulator::ShowProgress(CTask& task)
{
    // The order's volume is in units and nLot is the units of one lot: 5000 units at 1000 a lot
    // make 5 lots.
    const int nTotal = task.order.nVolume / task.nLot;
    json fields = json::object();
    fields["task"] = task.nNumber;
    fields["lotsSent"] = task.nSentVol;
    fields["lotsTotal"] = nTotal;
    // Counts the batches of resumed runs too, as Setup restores the number from the store; the
    // summary in Finish uses nBatchesRun instead.
    fields["batches"] = task.nBatches;
    fields["pending"] = task.plan.Size();
    std::string strNext = "nothing pending";
    if (!task.plan.IsEmpty())
    {
        fields["nextDue"] = Market(task.plan.Front().tDue);
        strNext =
            std::to_string(task.plan.Size()) + " pending, next due " + m_output.Stamp(task.plan.Front().tDue);
    }
    m_output.Event(Now(), "progress",
                   TaskName(task) + " " + std::to_string(task.nSentVol) + " of " +
                       Counted(nTotal, "lot", "lots") + " sent in " +
                       Counted(task.nBatches, "batch", "batches") + "; " + strNext,
                   fields);
}

std::string CSimulator::LotsText(const CTask& task, long long nLots)
{
    const std::string strUnit =
        Utf8(m_symbolInfo.GetUnitName(task.order.eType, task.order.eTT, task.order.strProduct.c_str(), 0));
    return std::to_string(nLots) + " " + strUnit + " (" + Counted(nLots * task.nLot, "unit", "units") + ")";
}

std::string CSimulator::PriceText(const std::string& strProduct, double fPrice)
{
    m_services.SetPriceProduct(strProduct);
    return Bytes(m_services.FormatPrice(fPrice));
}

std::string CSimulator::SlicePriceText(const CTask& task, const std::string& strProduct, double fPrice)
{
    // Only price type 0 goes out at the slice's own price. For the others the text names the type
    // and shows the price merely as what the record carries.
    if (task.order.ePT == 0)
        return "at " + PriceText(strProduct, fPrice);
    return "priced by the exchange as " + DescribeOrder(task.order)["price-type"] + " (the record carries " +
           PriceText(strProduct, fPrice) + ")";
}

std::string CSimulator::SlicingText(const CTask& task, const std::string& strSlicingID) const
{
    if (strSlicingID.empty())
        return "a restored slice (no slicing id)";
    // The number is the id's place in the task's list, counted from 1. The store keeps that list,
    // so a slicing has the same number after a resume.
    for (size_t i = 0; i < task.slicingIDs.size(); ++i)
        if (SameSlicingID(task.slicingIDs[i], strSlicingID))
            return "slicing " + std::to_string(i + 1) + " (id " + strSlicingID + ")";
    return "slicing id " + strSlicingID;
}
