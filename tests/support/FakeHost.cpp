/*
 * Plays the host's side of the interfaces: answers come from fields and hooks a test sets, and
 * calls are written to a shared journal when it asks for them. CFakeHost ties the parts together,
 * so that a caller goes from the rule host to the services or the sender, and from the services to
 * the symbol info and the logger. Where a call has an onCall hook, it runs after the journal entry
 * and before the answer is read, so a hook can still change that answer. Orders sent are counted,
 * then copied and recorded as the switches say, and only then shown to the test's hook.
 */
#include "support/FakeHost.h"

#include <cstdio>
#include <cstring>

namespace
{
// A text the host keeps and hands out as a copy (sharing its buffer, as a terminal returns a text member by
// value), made again only when its source changed.
const CString& KeptText(CString& strKept, const std::string& strSource)
{
    // The lengths are compared first, so memcmp never reads past the kept text. Even with equal
    // characters the text is seated again once IsHostText no longer accepts it.
    if (static_cast<size_t>(strKept.GetLength()) != strSource.size() ||
        std::memcmp(strKept.GetString(), strSource.data(), strSource.size()) != 0 || !IsHostText(strKept))
        SeatHostText(strKept, strSource.c_str());
    return strKept;
}
} // namespace

bool CFakeJournal::Contains(const std::string& strCall) const
{
    // The whole entry must match, arguments included; Count is the one that takes a beginning.
    for (const std::string& s : calls)
        if (s == strCall)
            return true;
    return false;
}

int CFakeJournal::Count(const std::string& strPrefix) const
{
    int n = 0;
    for (const std::string& s : calls)
        if (s.compare(0, strPrefix.size(), strPrefix) == 0)
            ++n;
    return n;
}

void CFakeLogger::WriteLog(int nLevel, const CString* pText)
{
    // Counts each call, whether or not its line is kept, so it can exceed the size of lines.
    ++nLines;
    // Compares in place, without making a string. Only level 1 counts, and an empty watch text
    // matches nothing. Watching "abc" counts "abcd" too, unless m_bWatchWhole asks for equal
    // lengths. The length test must stay ahead of memcmp, which would otherwise read past a
    // shorter text.
    if (nLevel == 1 && pText != nullptr && !m_strWatch.empty() &&
        (m_bWatchWhole ? static_cast<size_t>(pText->GetLength()) == m_strWatch.size()
                       : static_cast<size_t>(pText->GetLength()) >= m_strWatch.size()) &&
        std::memcmp(pText->GetString(), m_strWatch.data(), m_strWatch.size()) == 0)
        ++nWatched;
    // A terminal's logger drops the line: a text of it is made only for what keeps or reads it.
    if (m_journal.KeepsLines() || m_journal.WritesCalls() || onWrite)
    {
        // Copied by length, so a zero inside the text does not end the line; a null text is
        // accepted and shown as "(null)".
        const std::string strLine =
            pText != nullptr ? std::string(pText->GetString(), static_cast<size_t>(pText->GetLength()))
                             : std::string("(null)");
        if (m_journal.KeepsLines())
        {
            // The two lists grow together: CountLines pairs a line with its level by index.
            lines.push_back(strLine);
            levels.push_back(nLevel);
        }
        if (m_journal.WritesCalls())
            m_journal.Add("WriteLog(" + std::to_string(nLevel) + "," + strLine + ")");
        if (onWrite)
            onWrite(strLine);
    }
    // Runs for every call, even when no string was made of the line, and after the counts and
    // lists are up to date.
    if (onLine)
        onLine();
}

// Sees only lines kept while the journal's KeepsLines held, and of those only level 1.
int CFakeLogger::CountLines(const std::string& strPrefix) const
{
    int n = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (levels[i] == 1 && lines[i].compare(0, strPrefix.size(), strPrefix) == 0)
            ++n;
    return n;
}

int CFakeSymbolInfo::GetTradeUnit(int eType, int eTT, CStringArg argProdID)
{
    // Taken outside the journal's condition, so the argument is handled the same way whether or
    // not calls are written.
    CString strProdID = FwTakeString(argProdID);
    if (m_journal.WritesCalls())
        m_journal.Add("GetTradeUnit(" + std::to_string(eType) + "," + std::to_string(eTT) + "," +
                      strProdID.GetString() + ")");
    if (onCall)
        onCall("GetTradeUnit");
    // The same lot for every type and product; the arguments reach only the journal.
    return nLot;
}

CString* CFakeSymbolInfo::GetUnitName(CString* pResult, int eType, int eTT, CStringArg argProdID,
                                      int nReserved)
{
    CString strProdID = FwTakeString(argProdID);
    if (m_journal.WritesCalls())
        m_journal.Add("GetUnitName(" + std::to_string(eType) + "," + std::to_string(eTT) + "," +
                      strProdID.GetString() + "," + std::to_string(nReserved) + ")");
    if (onCall)
        onCall("GetUnitName");
    // Compared with strUnit after the hook, so a unit changed there is already in this answer.
    return FwReturnString(pResult, KeptText(m_strUnitText, strUnit));
}

ISymbolInfo* CFakeServices::GetSymbolInfo()
{
    if (m_journal.WritesCalls())
        m_journal.Add("GetSymbolInfo");
    if (onCall)
        onCall("GetSymbolInfo");
    return pSymbolInfo;
}

ITradeLogger* CFakeServices::GetLogger()
{
    // Unlike GetSymbolInfo, this call leaves no journal entry; only the hook tells of it.
    if (onCall)
        onCall("GetLogger");
    return pLogger;
}

bool CFakeServices::GetTriggerSymbol(CString* pProdID, CString* pProdID2, CString* pTrigger)
{
    // These texts come as pointers and are only read here; a null one is written as "null".
    if (m_journal.WritesCalls())
        m_journal.Add(std::string("GetTriggerSymbol(") + (pProdID ? pProdID->GetString() : "null") + "," +
                      (pProdID2 ? pProdID2->GetString() : "null") + ")");
    // Without a trigger the caller's text stays as it was, so the result must be checked before
    // the text is used.
    if (bTriggerResult && pTrigger != nullptr)
        *pTrigger = strTrigger.c_str();
    return bTriggerResult;
}

double CFakeServices::GetTickPrice(CStringArg argProdID, CStringArg argProdID2, int nUp, double fPrice)
{
    CString strProdID = FwTakeString(argProdID);
    CString strProdID2 = FwTakeString(argProdID2);
    if (m_journal.WritesCalls())
    {
        char szPrice[64];
        // Four decimals give the entry a fixed form for tests to match: 101.5 is written as
        // 101.5000.
        std::snprintf(szPrice, sizeof(szPrice), "%.4f", fPrice);
        m_journal.Add(std::string("GetTickPrice(") + strProdID.GetString() + "," + strProdID2.GetString() +
                      "," + std::to_string(nUp) + "," + szPrice + ")");
    }
    if (onCall)
        onCall("GetTickPrice");
    // A test's function replaces the fixed step altogether, for price-dependent ticks; it gets the
    // direction and the price but no product.
    if (tickFunction)
        return tickFunction(nUp, fPrice);
    // Any nUp but 0 steps up: with fTick 0.5, 101.5 becomes 102 or, for 0, 101.
    return nUp ? fPrice + fTick : fPrice - fTick;
}

CString* CFakeServices::FormatPrice(CString* pResult, double fPrice)
{
    CString s = HostStrings().Nil();
    // Always two decimals, so 101.5 gives "101.50"; the journal shows this text and not the
    // number.
    s.Format("%.2f", fPrice);
    if (m_journal.WritesCalls())
        m_journal.Add(std::string("FormatPrice(") + s.GetString() + ")");
    if (onCall)
        onCall("FormatPrice");
    return FwReturnString(pResult, s);
}

int CFakeServices::IsSamePrice(double fPrevious, double fStepped)
{
    if (m_journal.WritesCalls())
        m_journal.Add("IsSamePrice");
    if (onCall)
        onCall("IsSamePrice");
    // A tolerance, because stepped prices gather rounding errors: 0.1 + 0.2 and 0.3 differ as
    // doubles but count as the same here.
    return std::fabs(fPrevious - fStepped) < 1e-9 ? 1 : 0;
}

COLORREF CFakeOrderSender::GetColor(int nColor)
{
    if (m_journal.WritesCalls())
        m_journal.Add("GetColor(" + std::to_string(nColor) + ")");
    return crColor;
}

CHostSentOrder::CHostSentOrder()
{
    // Seats every text before SendOrders assigns to it. A text added to the order belongs both in
    // this list and in the copy made there.
    for (CString* pText : {&m_strAccSSID, &m_strTradeID, &m_strAccUI, &m_strTradeKEY, &m_strProdID,
                           &m_strProdName, &m_strProdID2, &m_strProdName2, &m_strBatchID})
        SeatHostText(*pText);
}

// Answers 1 for any batch. A null batch counts as a batch of no slices, and the hook is still
// called with it.
int CFakeOrderSender::SendOrders(CZiridiOrderArray* pBatch)
{
    ++nBatches;
    const INT_PTR nSize = pBatch != nullptr ? pBatch->GetSize() : 0;
    nSlices += nSize;
    // Cleared before resizing so that every element is new: a null order then leaves a default
    // copy at its index, not the values of the previous batch.
    lastBatch.clear();
    lastBatch.resize(static_cast<size_t>(bHostCopies ? nSize : 0));
    for (INT_PTR i = 0; i < nSize && bHostCopies; ++i)
    {
        const CZiridiOrder* p = pBatch->GetAt(i);
        if (p == nullptr)
            continue;
        CHostSentOrder& copy = lastBatch[static_cast<size_t>(i)];
        copy.m_eType = p->m_eType;
        copy.m_eTT = p->m_eTT;
        copy.m_eBS = p->m_eBS;
        copy.m_eBS1 = p->m_eBS1;
        copy.m_eBS2 = p->m_eBS2;
        copy.m_eOT = p->m_eOT;
        copy.m_ePT = p->m_ePT;
        copy.m_eOffset = p->m_eOffset;
        copy.m_eCond = p->m_eCond;
        copy.m_strAccSSID = p->m_strAccSSID;
        copy.m_strTradeID = p->m_strTradeID;
        copy.m_strAccUI = p->m_strAccUI;
        copy.m_strTradeKEY = p->m_strTradeKEY;
        copy.m_strProdID = p->m_strProdID;
        copy.m_strProdName = p->m_strProdName;
        copy.m_strProdID2 = p->m_strProdID2;
        copy.m_strProdName2 = p->m_strProdName2;
        copy.m_nOrderVol = p->m_nOrderVol;
        copy.m_tSendTime = p->m_tSendTime;
        copy.m_fOrderPrice = p->m_fOrderPrice;
        copy.m_strBatchID = p->m_strBatchID;
    }
    // Comes before onSend, so the hook finds this batch already among the recorded ones.
    if (m_journal.bRecording)
        RecordBatch(pBatch);
    if (onSend)
        onSend(pBatch);
    return 1;
}

// Hands out the next nSlices slots of one shared store. After batches of 3 and 2 the places are
// {0, 3} and {3, 2}, and m_nSlices is 5.
std::span<SentSlice> CSentBatches::Add(size_t nSlices)
{
    const size_t nFirst = m_nSlices;
    m_nSlices += nSlices;
    // The store may already be longer than the part in use, and then its slots are handed out with
    // their old values; the caller has to set every field.
    if (m_slices.size() < m_nSlices)
        m_slices.resize(m_nSlices);
    // Kept as an index and a count because a later resize may move the slots. For the same reason
    // the span returned is good only until the next Add.
    m_places.push_back(Place{nFirst, nSlices});
    return std::span<SentSlice>(m_slices.data() + nFirst, nSlices);
}

void CFakeOrderSender::RecordBatch(const CZiridiOrderArray* pBatch)
{
    const INT_PTR nSize = pBatch != nullptr ? pBatch->GetSize() : 0;
    const std::span<SentSlice> batch = batches.Add(static_cast<size_t>(nSize));
    for (INT_PTR i = 0; i < nSize; ++i)
    {
        const CZiridiOrder* p = pBatch->GetAt(i);
        SentSlice& s = batch[static_cast<size_t>(i)];
        // Keeps the address next to the copied values, so the slice can be checked without reading
        // the order again.
        s.pOrder = p;
        s.eType = p->m_eType;
        s.eTT = p->m_eTT;
        s.eBS = p->m_eBS;
        s.eBS1 = p->m_eBS1;
        s.eBS2 = p->m_eBS2;
        s.eOT = p->m_eOT;
        s.ePT = p->m_ePT;
        s.eOffset = p->m_eOffset;
        s.eCond = p->m_eCond;
        // Assigned into the slot's texts (up to a zero, as the tests read them), whose room an earlier batch
        // may have made.
        s.strAccSSID = p->m_strAccSSID.GetString();
        s.strTradeID = p->m_strTradeID.GetString();
        s.strAccUI = p->m_strAccUI.GetString();
        s.strTradeKEY = p->m_strTradeKEY.GetString();
        s.strProdID = p->m_strProdID.GetString();
        s.strProdName = p->m_strProdName.GetString();
        s.strProdID2 = p->m_strProdID2.GetString();
        s.strProdName2 = p->m_strProdName2.GetString();
        s.nOrderVol = p->m_nOrderVol;
        s.tSendTime = p->m_tSendTime;
        s.fOrderPrice = p->m_fOrderPrice;
        s.strBatchID = p->m_strBatchID.GetString();
    }
    // Needs WritesCalls as well as the bRecording that SendOrders tests: slices may be recorded
    // without a journal entry.
    if (m_journal.WritesCalls())
        m_journal.Add("SendOrders(" + std::to_string(batch.size()) + ")");
}

// Sums recorded batches only; those sent while bRecording was off appear in nBatches and nSlices
// but not here.
int CFakeOrderSender::TotalLots() const
{
    int n = 0;
    for (const auto& batch : batches)
        for (const SentSlice& s : batch)
            n += s.nOrderVol;
    return n;
}

ITradeServices* CFakeRuleHost::GetServices()
{
    if (m_journal.WritesCalls())
        m_journal.Add("GetServices");
    return pServices;
}

IOrderSender* CFakeRuleHost::GetOrderSender()
{
    if (m_journal.WritesCalls())
        m_journal.Add("GetOrderSender");
    return pSender;
}

// The journal may be null; GetRecordText then writes no entry.
CFakeOrderRecord::CFakeOrderRecord(CFakeJournal* pJournal) : m_pJournal(pJournal)
{
    for (CString* pText : {&m_strAccSSID, &m_strTradeID, &m_strAccUI, &m_strTradeKEY, &m_strProdID,
                           &m_strProdName, &m_strProdID2, &m_strProdName2})
        SeatHostText(*pText);
}

CString* CFakeOrderRecord::GetRecordText(CString* pResult)
{
    if (m_pJournal != nullptr && m_pJournal->WritesCalls())
        m_pJournal->Add("GetRecordText");
    if (onGetText)
        onGetText();
    // The hook has run by now, so a record text it changed is the one returned.
    return FwReturnString(pResult, KeptText(m_strText, strRecordText));
}

CFakeHost::CFakeHost()
{
    // These pointers lead to members of this same object, so they hold only while the host stays
    // in place. A test may point them elsewhere afterwards.
    services.pSymbolInfo = &symbolInfo;
    services.pLogger = &logger;
    ruleHost.pServices = &services;
    ruleHost.pSender = &sender;
}

void CHostKeptRecords::Reuse()
{
    // Works on the elements in place: both lists keep their length.
    for (CHostDisplayInfo& info : infos)
        info.Reuse();
    for (CHostTaskState& state : states)
        state.Reuse();
}

// Fills an existing record, so a test can start from the same order each time and change just the
// fields it is about. A field not set here keeps its earlier value.
void FillTypicalOrder(CHostOrderRecord& record)
{
    record.m_nHostWord = 0;
    record.m_eType = 0;
    record.m_eTT = 1;
    record.m_eBS = 'B';
    record.m_eOT = 0;
    record.m_ePT = 0;
    record.m_eWPT = 0;
    record.m_eBS1 = 'N';
    record.m_eBS2 = 'N';
    record.m_eOffset = 5;
    record.m_eCond = 'R';
    record.m_strAccSSID = "SSID-1";
    record.m_strTradeID = "T-9800123";
    record.m_strAccUI = "9800-123456";
    record.m_strTradeKEY = "KEY-SECRET";
    record.m_strProdID = "2330.TW";
    record.m_strProdName = "TSMC";
    // Emptied explicitly, since a record used before may still name a second product.
    record.m_strProdID2.Empty();
    record.m_strProdName2.Empty();
    record.m_nVol = 10000;
    record.m_nVolDivide = 3000;
    record.m_nInterval = 30;
    record.m_fPrice = 101.5;
    record.m_nSpread = 0;
}
