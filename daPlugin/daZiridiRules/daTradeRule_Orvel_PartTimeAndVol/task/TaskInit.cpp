// Task initialisation from a parameter string: the order copied from the host's record, the fields kept,
// the progress of an earlier task rebuilt (sent counters and pending slices), the creation time read.
#include "fw/Clock.h"
#include "fw/Exception.h"
#include "param/ParamNumbers.h"
#include "param/ParamString.h"
#include "task/OrderFields.h"
#include "task/SliceRecords.h"
#include "task/TaskCheckPrice.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
// The creation time of F01 in seconds since 1970: E_FAIL when the text does not give six numbers in
// range, E_INVALIDARG when the local calendar time cannot be converted. A day past the end of its month
// carries into the next month.
FwTime64 ReadCreateTime(const CString& strCreateTime)
{
    int arrNumbers[6] = {};
    if (!paramnumbers::ReadDateTimeNumbers(strCreateTime, arrNumbers))
        FwThrowHResult(E_FAIL);
    const int nYear = arrNumbers[0], nMonth = arrNumbers[1], nDay = arrNumbers[2];
    const int nHour = arrNumbers[3], nMinute = arrNumbers[4], nSecond = arrNumbers[5];
    if (nYear < 1970 || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31 || nHour < 0 || nHour > 23 ||
        nMinute < 0 || nMinute > 59 || nSecond < 0 || nSecond > 59)
        FwThrowHResult(E_FAIL);
    FwTime64 tTime = 0;
    if (!FwMakeLocalTimeOf(nYear, nMonth, nDay, nHour, nMinute, nSecond, &tTime))
        FwThrowHResult(E_INVALIDARG);
    return tTime;
}

// A run of slices a restore has made and not handed to the schedule yet (deleted with it), with their
// stored prices: the slices of a run are filled together while they are in the cache.
class CRestoredRun
{
public:
    CRestoredRun() = default;
    CRestoredRun(const CRestoredRun&) = delete;
    CRestoredRun& operator=(const CRestoredRun&) = delete;
    ~CRestoredRun() { DeleteSlices(m_arrSlices + m_nHandedOver, m_nSize - m_nHandedOver); }

    bool IsFull() const { return m_nSize == orderfields::kSliceRun; }
    // Takes pOrder over; the run must not be full. pchItem (nItemLength bytes), when given, is the slice's
    // progress item as it is written, taken from the stored list.
    void Add(CZiridiOrder* pOrder, double fPrice, const char* pchItem = nullptr, size_t nItemLength = 0)
    {
        m_arrPrices[m_nSize] = fPrice;
        m_arrItems[m_nSize] = {pchItem, nItemLength};
        m_arrSlices[m_nSize++] = pOrder;
    }
    // Appends the slice at nIndex to the schedule, with its written item when it has one.
    bool AppendTo(CSendSchedule& schedule, INT_PTR nIndex) const
    {
        const WrittenItem& item = m_arrItems[nIndex];
        return item.pch != nullptr ? schedule.Append(m_arrSlices[nIndex], item.pch, item.nLength)
                                   : schedule.Append(m_arrSlices[nIndex]);
    }
    CZiridiOrder* const* GetSlices() const { return m_arrSlices; }
    INT_PTR GetSize() const { return m_nSize; }
    double GetPrice(INT_PTR nIndex) const { return m_arrPrices[nIndex]; }
    // The first nCount slices belong to the schedule now.
    void HandOver(INT_PTR nCount) { m_nHandedOver = nCount; }
    // Every slice was handed over: the run starts again, empty.
    void Restart()
    {
        m_nSize = 0;
        m_nHandedOver = 0;
    }

private:
    struct WrittenItem
    {
        const char* pch;
        size_t nLength;
    };
    CZiridiOrder* m_arrSlices[orderfields::kSliceRun];
    double m_arrPrices[orderfields::kSliceRun];
    WrittenItem m_arrItems[orderfields::kSliceRun];
    INT_PTR m_nSize = 0;
    INT_PTR m_nHandedOver = 0;
};
// The items of a list of texts one after another, as CProgressItemReader gives those of a string.
class CItemListReader
{
public:
    explicit CItemListReader(const paramstring::ProgressItemList& arrItems) : m_arrItems(arrItems) {}
    bool Next(paramstring::ProgressItem& item)
    {
        if (m_nNext >= m_arrItems.size())
            return false;
        item = m_arrItems[m_nNext++];
        return true;
    }
    INT_PTR EstimatePairsLeft(size_t) const
    {
        return static_cast<INT_PTR>((m_arrItems.size() - m_nNext) / 2);
    }

private:
    const paramstring::ProgressItemList& m_arrItems;
    size_t m_nNext = 0;
};
} // namespace

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::InitTask(CString strParam, CHostOrderRecord* pRecord,
                                                           std::int64_t)
{
    if (pRecord == nullptr || m_pTaskState == nullptr)
        return;
    IdaTradeRuleCheckPrice* pControl = this;
    m_pTaskState->m_strParam = strParam;
    m_pTaskState->m_strRecordText = pRecord->GetRecordText();
    pControl->CopySettingData(pRecord);
    // The progress comes first; nothing in it depends on the creation time.
    pControl->LoadParam(CString(m_pTaskState->m_strParam), &m_arrParamFields);
    if (m_arrParamFields.GetSize() >= 2)
        m_pTaskState->m_tCreateTime = ReadCreateTime(m_arrParamFields[1]);
}

template <class TItems> int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::RestoreProgressFrom(TItems& items)
{
    paramstring::ProgressItem count{};
    paramstring::ProgressItem stamp{};
    if (m_pTaskState == nullptr || m_pTradeData == nullptr || !items.Next(count) || !items.Next(stamp))
        return 0;
    IdaTradeRuleCheckPrice* pControl = this;
    // The slices and counters are made aside and take the place of the task's together at the end: a
    // restore that cannot be finished (no memory) leaves the task as it was.
    CSendSchedule schedule;
    // The sent volume is not stored: every slice sent so far is taken as a full step, up to the total. A
    // step below one lot made one slice of the whole order, so such a slice carried the total. Without a
    // lot size there is nothing to count in, but the stored slices are in lots already and come back all
    // the same: a task that dropped them would lose them with the next string the host stores.
    const int nLot = GetLotSize();
    const bool bLotValid = nLot > 0;
    int nTotal = 0;
    std::int64_t nPerSlice = 0;
    std::int64_t nMaxSlices = INT_MAX;
    if (bLotValid)
    {
        nTotal = m_pTradeData->m_nVol / nLot;
        const int nStep = m_pTradeData->m_nVolDivide / nLot;
        nPerSlice = nStep >= 1 ? nStep : nTotal;
        // As many slices as the order is cut into; a sent count beyond them is no history of this order.
        if (nTotal < 1)
            nMaxSlices = 0;
        else
            nMaxSlices = nStep >= 1 ? (static_cast<std::int64_t>(nTotal) + nStep - 1) / nStep : 1;
    }
    const std::int64_t nStoredCount = paramnumbers::ReadInteger(count.pch, count.nLength);
    const std::int32_t nSentCount = paramnumbers::ClampToInt32(
        nStoredCount < 0 ? 0 : (nStoredCount > nMaxSlices ? nMaxSlices : nStoredCount));
    const std::int64_t nSent = nPerSlice * nSentCount;
    const std::int32_t nSentVol = paramnumbers::ClampToInt32(nSent < nTotal ? nSent : nTotal);
    // What the pending slices may still carry: the order less what was sent.
    std::int64_t nRoom = bLotValid ? static_cast<std::int64_t>(nTotal) - nSentVol : INT_MAX;
    bool bTrimmed = nStoredCount != nSentCount;

    // The slices are timed from now: the first is due at once, whatever the stored stamp says.
    FwTime64 tSend = FwGetCurrentTime();
    const std::int64_t nSpan = m_pTradeData->m_nInterval;
    // An item equal to the one of its kind before (the same place or the same bytes) is not read again.
    // Distinct prices mostly differ in their last digit, which is looked at first.
    auto sameAs = [](const paramstring::ProgressItem& item, const paramstring::ProgressItem& before)
    {
        const int nLength = item.nLength;
        return before.pch != nullptr && nLength == before.nLength &&
               (item.pch == before.pch || nLength == 0 ||
                (item.pch[nLength - 1] == before.pch[nLength - 1] &&
                 std::memcmp(item.pch, before.pch, static_cast<size_t>(nLength)) == 0));
    };
    // Each full run of slices, and the last one: the texts of its slices at once (FillOrder finds them in
    // place), then each slice is filled, priced as stored and joins the schedule.
    CRestoredRun run;
    auto handOver = [&]()
    {
        CZiridiOrder* const* ppRun = run.GetSlices();
        ShareOrderTexts(*m_pTradeData, ppRun, run.GetSize());
        for (INT_PTR k = 0; k < run.GetSize(); ++k)
        {
            if (pControl->FillOrder(ppRun[k], 0.0) == 0)
                return false;
            ppRun[k]->m_fOrderPrice = run.GetPrice(k);
            if (!run.AppendTo(schedule, k))
                throw std::bad_alloc();
            run.HandOver(k + 1);
        }
        run.Restart();
        return true;
    };
    paramstring::ProgressItem volume{};
    paramstring::ProgressItem price{};
    paramstring::ProgressItem volumeRead{};
    paramstring::ProgressItem priceRead{};
    int nVolume = 0;
    double fPrice = 0.0;
    bool bReserved = false;
    CSliceMaker maker(0);
    while (items.Next(volume) && items.Next(price))
    {
        if (!bReserved)
        {
            // Room for the stored slices the order can still hold (each holds a lot at least), their
            // progress items about as long as the first pair's.
            bReserved = true;
            const size_t nPairBytes = static_cast<size_t>(volume.nLength + price.nLength + 2);
            const std::int64_t nSlices =
                std::min<std::int64_t>(1 + items.EstimatePairsLeft(nPairBytes), nRoom);
            maker.Expect(static_cast<INT_PTR>(nSlices));
            try
            {
                if (nSlices > 0)
                    schedule.Reserve(static_cast<INT_PTR>(nSlices),
                                     nPairBytes * static_cast<size_t>(nSlices));
            }
            catch (const std::bad_alloc&)
            {
                // appended one by one below, as far as memory lets them
            }
        }
        if (!sameAs(volume, volumeRead))
        {
            nVolume = paramnumbers::ReadInteger(volume.pch, volume.nLength);
            volumeRead = volume;
        }
        // A slice holds at least one lot and never more than the order has left.
        const std::int64_t nKeep = nVolume < 1 ? 0 : (nVolume > nRoom ? nRoom : nVolume);
        if (nKeep != nVolume)
            bTrimmed = true;
        if (nKeep <= 0)
            continue;
        nRoom -= nKeep;
        if (!sameAs(price, priceRead))
        {
            fPrice = paramnumbers::ReadPrice(price.pch, price.nLength);
            priceRead = price;
        }
        if (run.IsFull() && !handOver())
            return 0; // LoadParam cancels the slices already rebuilt
        // A stored item written as the list writes it (one after the other, "volume,price,") is kept as it
        // is; any other is written afresh.
        const bool bAsWritten =
            nKeep == nVolume && price.pch == volume.pch + volume.nLength + 1 &&
            price.pch[price.nLength] == ',' &&
            CProgressText::IsItemAsWritten(volume.pch, volume.nLength, nVolume, price.pch, price.nLength);
        CZiridiOrder* pOrder = maker.Make();
        if (pOrder == nullptr)
            throw std::bad_alloc();
        if (bAsWritten)
            run.Add(pOrder, fPrice, volume.pch, static_cast<size_t>(volume.nLength + price.nLength + 2));
        else
            run.Add(pOrder, fPrice);
        pOrder->m_tSendTime = tSend;
        tSend = paramnumbers::AddSeconds(tSend, nSpan);
        pOrder->m_nOrderVol = static_cast<int>(nKeep);
    }
    if (!handOver())
        return 0; // LoadParam cancels the slices already rebuilt

    // Everything that can fail comes before the restore takes its place: the log lines, the slice text.
    if (bTrimmed)
    {
        WriteTaskLog(CFwFormatted(
            " CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::RestoreProgress held to the order of %d "
            "lots: sent count %d, %d slices pending",
            nTotal, nSentCount, static_cast<int>(schedule.GetSize())));
    }
    // An order below one lot was never sent and never will be: an error order, not a completed one.
    const bool bError = bLotValid && nTotal < 1;
    if (bError)
        WriteErrorOrderLog("order below one lot");
    CString strSliceText;
    if (!bError && !schedule.IsEmpty())
        strSliceText.Format("%d", schedule.GetPending()[0]->m_nOrderVol);

    TaskState& s = *m_pTaskState;
    m_schedule.SwapPending(schedule); // the slices that were pending go with the aside schedule
    s.m_nSentCount = nSentCount;
    s.m_nSentVol = nSentVol;
    if (bError)
    {
        SetOutcomeStatus(TASK_ERROR);
        return 1;
    }
    s.m_nPrevStatus = s.m_nStatus;
    if (m_schedule.IsEmpty())
    {
        // Back to watching only when nothing was sent yet: the first quote slices the whole order again, so
        // a task that has sent slices (its rest cancelled) would send its order a second time.
        const bool bDone = (nLot > 0 && nSentVol == nTotal) || nSentCount > 0;
        s.m_nStatus = bDone ? TASK_COMPLETED : TASK_WATCHING;
        return 1;
    }
    s.m_strProgressText = strSliceText;
    s.m_nStatus = TASK_SENDING;
    return 1;
}

int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::LoadParam(CString strParam, CStringArray* pFields)
{
    // The identity field is the task's own identity (set from it before): the two share one text.
    if (pFields != nullptr)
        paramstring::SplitParamFields(strParam, *pFields,
                                      m_pTaskState != nullptr ? m_pTaskState->m_strTaskID : CString());
    // The items are read where they lie in the string: a long list makes no text per item, nor a list.
    paramstring::CProgressItemReader items(strParam);
    // Without a usable progress list the task starts fresh: whatever was rebuilt goes.
    if (RestoreProgressFrom(items) == 0)
        static_cast<ITradeTask*>(this)->CancelOrder(CString());
    return 1;
}

int CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::RestoreProgress(CStringArray* pItems)
{
    if (pItems == nullptr)
        return 0;
    paramstring::ProgressItemList arrPlaces;
    arrPlaces.reserve(static_cast<size_t>(pItems->GetSize()));
    for (INT_PTR i = 0; i < pItems->GetSize(); ++i)
    {
        const CString& strItem = pItems->GetAt(i);
        arrPlaces.push_back(paramstring::ProgressItem{strItem.GetString(), strItem.GetLength()});
    }
    CItemListReader items(arrPlaces);
    return RestoreProgressFrom(items);
}

CString CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::ComposeProgressParam()
{
    CString strParam;
    ComposeProgressParam(strParam);
    return strParam;
}

void CdaTradeRule_Orvel_PartTimeAndVolCheckPrice::ComposeProgressParam(CString& strResult)
{
    if (m_pTaskState == nullptr || m_pTradeData == nullptr)
    {
        strResult.Empty();
        return;
    }
    const TaskState& s = *m_pTaskState;
    // The stamp: the creation time and one interval per slice sent, in 64 bits so that no count wraps it.
    const std::int64_t nElapsed = static_cast<std::int64_t>(m_pTradeData->m_nInterval) * s.m_nSentCount;
    const FwTime64 tStamp = paramnumbers::AddSeconds(s.m_tCreateTime, nElapsed);
    if (!m_bStamp || m_tStamp != tStamp)
    {
        // Each send moves the stamp by an interval: its local time comes from the moments' reader, by
        // arithmetic between the zone's changes of offset, not from a C run-time conversion each time.
        const std::int64_t nMoment = m_stampMoments.MomentOf(tStamp);
        if (nMoment == CLocalMoments::kNoLocalTime)
            FwThrowHResult(E_INVALIDARG);
        if (!paramstring::FormatStamp(nMoment / CLocalMoments::kMomentsPerDay,
                                      nMoment % CLocalMoments::kMomentsPerDay, m_strStamp))
            m_strStamp = paramstring::FormatStamp(tStamp);
        m_tStamp = tStamp;
        m_bStamp = true;
    }
    paramstring::ComposeProgress(s.m_strParam, s.m_nSentCount, m_strStamp, m_schedule.GetProgressText(),
                                 m_progressHeader, strResult);
}
