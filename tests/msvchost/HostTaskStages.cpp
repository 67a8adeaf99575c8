// The stages about tasks: the typical road from MakeTask to the last slice, a chase-priced order, and
// a task restored from a stored parameter string.
#include "HostSession.h"

namespace
{
// The expected texts are written as escaped bytes, so the comparisons do not depend on how this
// source file is encoded. Each must match byte for byte what the plug-in writes into the row.
constexpr const char* kWatching = "\xac~\xbb\xf9\xa4\xa4"; // 洗價中
// The literal is cut before the "e" because a hex escape takes in every hex digit that follows:
// joined, \xb0 and e would be read as the single escape \xb0e, too large for a char. The other cut
// literals below need their cut for the same reason, so do not join them.
constexpr const char* kSending = "\xb0"
                                 "e\xb3\xe6\xa4\xa4";                 // 送單中
constexpr const char* kCompleted = "\xa4w\xa7\xb9\xa6\xa8";           // 已完成
constexpr const char* kDirectOrder = "\xaa\xbd\xb1\xb5\xa4U\xb3\xe6"; // 直接下單
constexpr const char* kProductText = "\xa5x\xbfn\xb9q(2330)";         // 台積電(2330)
// The interval and the slice size here belong to the typical order: 10 lots in slices of 3, one
// slice every 30 seconds. The send times and volumes checked in RunRoad follow from the same two
// numbers.
constexpr const char* kEvery30Send3 = "\xb6\xa1\xb9j 30 \xac\xed\xb0"
                                      "e\xa5X 3 \xb1i"; // 間隔 30 秒送出 3 張
// Used by the chase order, whose slice size is the whole order, so the text names 10 lots instead
// of 3.
constexpr const char* kEvery30Send10 = "\xb6\xa1\xb9j 30 \xac\xed\xb0"
                                       "e\xa5X 10 \xb1i"; // 間隔 30 秒送出 10 張
// 類別：現買ROD\r\n價格：限價 600.00\r\n委託：10 張
constexpr const char* kLimitOrderText =
    "\xc3\xfe\xa7O\xa1G\xb2{\xb6RROD\r\n\xbb\xf9\xae\xe6\xa1G\xad\xad\xbb\xf9 "
    "600.00\r\n\xa9"
    "e\xb0U\xa1G10 \xb1i";
// 類別：現買ROD\r\n價格：追價 2 檔\r\n委託：10 張
constexpr const char* kChaseOrderText =
    "\xc3\xfe\xa7O\xa1G\xb2{\xb6RROD\r\n\xbb\xf9\xae\xe6\xa1G\xb0l\xbb\xf9 2 "
    "\xc0\xc9\r\n\xa9"
    "e\xb0U\xa1G10 \xb1i";

// A quote record of the host's byte-packed layout: exchange number at byte 2, the symbol code from
// byte 4, the price (times 10 to the symbol's decimals) at byte 49.
struct QuoteRecord
{
    // The price takes bytes 49 to 52, so the symbol code and its terminator have bytes 4 to 48, at
    // most 44 characters. MakeQuote does not check this, and a longer code would be cut into by
    // the price, which is written after it.
    unsigned char bytes[64];
};

// The price is passed already scaled: with two decimals, 600.00 is given as 60000.
QuoteRecord MakeQuote(short nExchange, const char* pszCode, int nRawPrice)
{
    QuoteRecord quote;
    // Clears the bytes that are not set below, so the plug-in reads the same record on each run
    // instead of leftover stack contents.
    memset(quote.bytes, 0, sizeof(quote.bytes));
    memcpy(quote.bytes + 2, &nExchange, 2);
    memcpy(quote.bytes + 4, pszCode, strlen(pszCode) + 1);
    // Byte 49 is not aligned for an int, so the value is copied bytewise rather than stored
    // through an int pointer. The same copy keeps the layout free of compiler padding.
    memcpy(quote.bytes + 49, &nRawPrice, 4);
    return quote;
}

// A text field of a host record, by name.
template <class Record> struct TextField
{
    // Printed when the field fails its check, so it has to match the member on the same row of the
    // table.
    const char* pszName;
    // A pointer to member lets one loop visit the same fields of whatever record it is given, so
    // Prefill and CheckHostTexts share a single table per record type.
    CString Record::*pField;
};
// Both the filling with old text before a call and the ownership check after it walk this table. A
// text member added to the record but not here would be neither prefilled nor checked.
constexpr TextField<HostDisplayInfo> kDisplayTexts[] = {
    {"m_strRuleID", &HostDisplayInfo::m_strRuleID},
    {"m_strTaskID", &HostDisplayInfo::m_strTaskID},
    {"m_strStatusText", &HostDisplayInfo::m_strStatusText},
    {"m_strAccUI", &HostDisplayInfo::m_strAccUI},
    {"m_strTradeID", &HostDisplayInfo::m_strTradeID},
    {"m_strExtra1", &HostDisplayInfo::m_strExtra1},
    {"m_strRuleName", &HostDisplayInfo::m_strRuleName},
    {"m_strExtra2", &HostDisplayInfo::m_strExtra2},
    {"m_strOrderKind", &HostDisplayInfo::m_strOrderKind},
    {"m_strProductText", &HostDisplayInfo::m_strProductText},
    {"m_strOrderText", &HostDisplayInfo::m_strOrderText},
    {"m_strSpreadText", &HostDisplayInfo::m_strSpreadText},
    {"m_strProgressText", &HostDisplayInfo::m_strProgressText},
    {"m_strProdID", &HostDisplayInfo::m_strProdID},
    {"m_strProdID2", &HostDisplayInfo::m_strProdID2},
    {"m_strRecordText", &HostDisplayInfo::m_strRecordText},
    {"m_strParam", &HostDisplayInfo::m_strParam},
};

// The counterpart for GetTaskState. It covers members whose contents are not compared later, such
// as m_strExtra1 and m_strSpreadText; for those, holding a host text is the whole requirement.
constexpr TextField<HostTaskState> kStateTexts[] = {
    {"m_strRuleID", &HostTaskState::m_strRuleID},
    {"m_strTaskID", &HostTaskState::m_strTaskID},
    {"m_strParam", &HostTaskState::m_strParam},
    {"m_strRecordText", &HostTaskState::m_strRecordText},
    {"m_strExtra1", &HostTaskState::m_strExtra1},
    {"m_strExtra2", &HostTaskState::m_strExtra2},
    {"m_strRuleName", &HostTaskState::m_strRuleName},
    {"m_strOrderKind", &HostTaskState::m_strOrderKind},
    {"m_strProductText", &HostTaskState::m_strProductText},
    {"m_strOrderText", &HostTaskState::m_strOrderText},
    {"m_strSpreadText", &HostTaskState::m_strSpreadText},
    {"m_strProgressText", &HostTaskState::m_strProgressText},
    {"m_strReserved", &HostTaskState::m_strReserved},
    {"m_strAccount", &HostTaskState::m_strAccount},
};

// Every text field of a record the plug-in filled must still be a host text: the plug-in assigns
// into the host's strings, it does not put its own buffers there. Unsound ones are forgotten.
template <class Record, class Field, int N>
bool CheckHostTexts(const char* pszName, Record* pRecord, const Field (&fields)[N])
{
    // Only the first offending name is kept for the message, but the loop runs to the end, because
    // each bad field must still be counted or abandoned before the record is destroyed.
    const char* pszFirst = nullptr;
    for (const Field& field : fields)
    {
        CString& str = pRecord->*field.pField;
        if (IsHostText(str))
            continue;
        if (pszFirst == nullptr)
            pszFirst = field.pszName;
        // A sound text of another manager can be released normally later, so it is counted as
        // received to keep taken and released in balance. An unsound one has no usable header, so
        // its pointer is dropped and nothing is released through it.
        if (str.IsSound())
            NoteReceived(str);
        else
            str.Abandon();
    }
    return Check(pszName, pszFirst == nullptr,
                 pszFirst == nullptr ? "all texts in the host's strings"
                                     : "%s (and maybe more) is not a host text",
                 pszFirst);
}

// Puts a known wrong text in each listed field before the plug-in fills the record. A field the
// plug-in skips then shows "stale" in the later comparisons, even where the expected text is
// empty.
template <class Record, class Field, int N> void Prefill(Record* pRecord, const Field (&fields)[N])
{
    for (const Field& field : fields)
        pRecord->*field.pField = "stale";
}

// The parameter string with a progress list of nSent slices and no pending one but the given tail.
void ExpectedParam(CString* pTo, const CString& strBase, int nSent, int64 tStamp, const char* pszPending)
{
    // The result is the base, then "_#F03=", the count, the stamp and the pending tail. With nSent
    // 2 and the tail "3,600.0000,1,600.0000," the added part is
    // "_#F03=2,<stamp>,3,600.0000,1,600.0000,". Callers pass the creation time plus 30 seconds per
    // slice sent: plus 60 after two, plus 120 after four.
    char szStamp[64], szHead[96];
    FormatStamp(tStamp, szStamp, sizeof(szStamp));
    _snprintf(szHead, sizeof(szHead) - 1, "_#F03=%d,%s,", nSent, szStamp);
    // _snprintf writes no terminator when the text fills the space it was given, so the last byte
    // is set by hand. The other formatted names in this file are closed the same way.
    szHead[sizeof(szHead) - 1] = '\0';
    *pTo = strBase;
    // After the assignment pTo may share strBase's buffer. Append works on a private copy in that
    // case, so strBase keeps its text and can serve for a later expectation.
    pTo->Append(szHead);
    pTo->Append(pszPending);
}

// Returns false when the task object is no longer intact or when a text is not a host text, and
// callers then leave the stage. A zero result from GetDisplayInfo is recorded as a failed check
// but does not by itself change the return value.
bool GetDisplay(ITradeTask* pTask, CPluginObject& task, HostDisplayInfo* pInfo, const char* pszWhen)
{
    Prefill(pInfo, kDisplayTexts);
    EnterCall("GetDisplayInfo");
    const int nFilled = pTask->GetDisplayInfo(pInfo);
    // The object is examined before the record, so the filled fields are judged only after a call
    // that left the task intact.
    if (!task.Intact("GetDisplayInfo"))
        return false;
    char szName[96];
    _snprintf(szName, sizeof(szName) - 1, "GetDisplayInfo %s", pszWhen);
    szName[sizeof(szName) - 1] = '\0';
    Check(szName, nFilled != 0, "%d", nFilled);
    // No new terminator is needed: this call writes at most indices 0 to 94, and the zero stored
    // above at index 95 still stands.
    _snprintf(szName, sizeof(szName) - 1, "GetDisplayInfo %s fills host texts", pszWhen);
    return CheckHostTexts(szName, pInfo, kDisplayTexts);
}

// Follows the same order as GetDisplay: prefill, call, object check, then text check. There is no
// result to judge here, so the numbers in the state are left to the callers.
bool GetState(ITradeTask* pTask, CPluginObject& task, HostTaskState* pState)
{
    Prefill(pState, kStateTexts);
    EnterCall("GetTaskState");
    pTask->GetTaskState(pState);
    if (!task.Intact("GetTaskState"))
        return false;
    return CheckHostTexts("GetTaskState fills host texts", pState, kStateTexts);
}

// Sends what is due at tWhen and checks that exactly the next slice came as one batch.
bool SendDue(ITradeTask* pTask, CPluginObject& task, COrderSender& sender, int64 tWhen, bool bLast,
             const char* pszName)
{
    // The plug-in is told the date and time as arguments, so a slice due at T+90 can be asked for
    // at once, without waiting 90 seconds.
    int nDate = 0, nTime = 0;
    LocalDateTime(tWhen, &nDate, &nTime);
    // Both start at -1, a value no passing check accepts, so an output the plug-in leaves
    // unwritten is noticed.
    int nSent = -1, nFinished = -1;
    // The sender's counters run over the whole session, so the effect of this one call is the
    // difference from the values taken here.
    const int nBatchesBefore = sender.m_nBatches;
    const int nSlicesBefore = sender.m_nSlices;
    EnterCall("CheckSendOrder");
    const int nOk = pTask->CheckSendOrder(nDate, nTime, &nSent, &nFinished);
    if (!task.Intact("CheckSendOrder"))
        return false;
    const int nBatches = sender.m_nBatches - nBatchesBefore;
    // The newest batch is the last entry. The guard keeps a call that sent nothing from reading
    // index -1 on a fresh sender or an older batch's size on a used one.
    const int nSize = nBatches > 0 ? sender.m_nBatchSizes[sender.m_nBatches - 1] : 0;
    // The batch must hold one slice by its own GetSize and also raise the count of slices actually
    // read by one. That way a wrong size and a wrong walk over the array are both caught.
    // nFinished must be 1 for the last slice and 0 before it.
    return Check(pszName,
                 nOk != 0 && nSent == 1 && nFinished == (bLast ? 1 : 0) && nBatches == 1 && nSize == 1 &&
                     sender.m_nSlices == nSlicesBefore + 1,
                 "at %08d %06d: result %d, sent %d, finished %d, %d batches, GetSize() %d, %d slices read",
                 nDate, nTime, nOk, nSent, nFinished, nBatches, nSize, sender.m_nSlices - nSlicesBefore);
}

// "3,3,3,1": the volumes in lots of the slices the order sender read.
void SentVolumes(const COrderSender& sender, char* pszTo, int nSize)
{
    // Each step may write 12 characters, so the loop stops once fewer than that plus a terminator
    // could remain: with a 64-byte buffer it goes on while n is below 52. With no slices the text
    // is empty.
    int n = 0;
    pszTo[0] = '\0';
    for (int i = 0; i < sender.m_nSlices && n < nSize - 12; ++i)
        n += _snprintf(pszTo + n, 12, i == 0 ? "%d" : ",%d", sender.m_slices[i].m_nOrderVol);
}

// Prices come out of floating-point steps, so they are compared within 1e-9 rather than exactly. A
// NaN fails, because both comparisons are false for it.
bool IsPrice(double fSeen, double fExpected)
{
    const double fDiff = fSeen - fExpected;
    return fDiff < 1e-9 && fDiff > -1e-9;
}

struct RecordTexts
{
    // Slot i belongs to the text that RecordText returns for the same i, so both loops must keep
    // the same count and order.
    TextSnapshot snaps[8];
};

// Treats the record's eight texts as an array starting at m_strAccSSID. This holds only while they
// are adjacent CString members in this order, and i must stay within 0 to 7.
CString* RecordText(CHostOrderRecord* pRecord, int i)
{
    return &pRecord->m_fields.m_strAccSSID + i;
}

// Must be taken before the record is handed to the plug-in, since the later checks measure
// characters, lengths and reference counts against it.
RecordTexts SnapshotRecord(CHostOrderRecord* pRecord)
{
    RecordTexts texts;
    for (int i = 0; i < 8; ++i)
        texts.snaps[i] = SnapshotOf(*RecordText(pRecord, i));
    return texts;
}

// The plug-in may share the record's texts while its task lives; it never changes them.
void CheckRecordTexts(const char* pszName, CHostOrderRecord* pRecord, const RecordTexts& before, bool bAlone)
{
    for (int i = 0; i < 8; ++i)
    {
        const CString& str = *RecordText(pRecord, i);
        const TextSnapshot& snap = before.snaps[i];
        // While the task lives the count may be higher than before, so it only has to stay at 1 or
        // above. With bAlone set it must be back to the earlier number, which shows that the
        // plug-in let go of each reference it took.
        const long nRefs = str.GetData()->nRefs;
        // An empty text is the nil string, whose count belongs to every empty string of the host.
        const bool bCounted = bAlone && !HostStringMgr().IsNil(str.GetData());
        // The character pointer is compared, not the characters: an equal text in a different
        // buffer also counts as a change, because the record's own string would have been
        // replaced.
        if (str.GetString() != snap.pChars || str.GetLength() != snap.nLength ||
            (bCounted ? nRefs != snap.nRefs : nRefs < 1))
        {
            // Each text object is 4 bytes and the first lies at byte 48 of the record, so text 2
            // is reported as byte 56. The loop stops at the first difference.
            Check(pszName, false,
                  "text %d (byte %d): characters %p -> %p, length %d -> %d, references %ld -> %ld", i,
                  48 + 4 * i, static_cast<const void*>(snap.pChars),
                  static_cast<const void*>(str.GetString()), snap.nLength, str.GetLength(), snap.nRefs,
                  nRefs);
            return;
        }
    }
    Check(pszName, true, "the eight texts keep their characters, lengths%s", bAlone ? " and references" : "");
}

// MakeTask on the session's rule; the task, or null after a failed check.
ITradeTask* MakeTask(CSession& session, CHostOrderRecord* pRecord, CPluginObject* pTask)
{
    // Starts as null so that a call that fails without writing the pointer ends up as a failed
    // check instead of a use of a random address.
    ITradeTask* pMade = nullptr;
    EnterCall("MakeTask");
    const int nMade = session.m_pRule->MakeTask(pRecord, &pMade);
    // The rule is checked before the result is used, and the new task is bound before it is
    // judged, because IsSound is asked of the wrapper.
    if (!session.m_rule.Intact("MakeTask"))
        return nullptr;
    pTask->Bind(pMade);
    if (!Check("MakeTask makes a task", nMade == 1 && pTask->IsSound(), "result %d, task %p", nMade,
               static_cast<void*>(pMade)))
        return nullptr;
    return pMade;
}

// The first quote of 2330.TW at 600.00; T, the moment right after it, through pT.
bool FirstQuote(ITradeTask* pTask, CPluginObject& task, CString* pBatch, int64* pTBefore, int64* pT)
{
    // 60000 at byte 49 is 600.00 with the symbol's two decimals. The clock is read just before and
    // just after CheckTask, so whatever moment the plug-in takes as its start lies between the
    // two; RunRoad uses both ends to bound the slices' send times.
    const QuoteRecord quote = MakeQuote(1, "2330", 60000);
    int nHandled = 0, nStarted = 0;
    *pTBefore = _time64(nullptr);
    EnterCall("CheckTask");
    const int nActed = pTask->CheckTask(quote.bytes, &nHandled, &nStarted, pBatch);
    *pT = _time64(nullptr);
    if (!task.Intact("CheckTask"))
        return false;
    Check("CheckTask starts the slicing on the first quote", nActed == 1 && nHandled == 1 && nStarted == 1,
          "result %d, handled %d, started %d", nActed, nHandled, nStarted);
    // The characters are read as an identifier only once the text is known to be the host's.
    if (Check("CheckTask's batch id is a host text", IsHostText(*pBatch), "characters %p",
              static_cast<const void*>(pBatch->GetString())))
        Check("CheckTask's batch id", IsGuidText(pBatch->GetString()), "%s", Show(pBatch->GetString()));
    else
        pBatch->Abandon(); // the slices' batch ids are then compared with nothing
    EnterCall("GetStatus");
    const int nStatus = pTask->GetStatus();
    // The && keeps the status from being judged when the object did not survive the call. Status 4
    // is the value expected while slices are pending.
    return task.Intact("GetStatus") && CheckNumber("GetStatus after the first quote", nStatus, 4);
}
// The row and the state of the road's task after its last slice.
bool CheckRowsAtEnd(ITradeTask* pTask, CPluginObject& task, const CString& strBase, int64 tCreate,
                    int64 tMakeBefore, int64 tMakeAfter)
{
    HostDisplayInfo info;
    if (!GetDisplay(pTask, task, &info, "after the last slice"))
        return false;
    CString strFinal;
    // Built from the parameter string read after two slices, since the base part must not change
    // as the task progresses. Four slices sent give a stamp 120 seconds after creation and leave
    // the pending list empty.
    ExpectedParam(&strFinal, strBase, 4, tCreate + 120, "");
    // The rows hold references into info and a character pointer into strFinal, so both must stay
    // alive and unchanged until the loop below has finished.
    const struct
    {
        const char* pszName;
        const CString& strSeen;
        const char* pszExpected;
    } kRow[] = {
        {"row m_strRuleID", info.m_strRuleID, kRuleID},
        {"row m_strStatusText", info.m_strStatusText, kCompleted},
        {"row m_strAccUI", info.m_strAccUI, "9800-1234567"},
        {"row m_strTradeID", info.m_strTradeID, "T9800123"},
        {"row m_strExtra1", info.m_strExtra1, "--"},
        {"row m_strRuleName", info.m_strRuleName, kRuleName},
        {"row m_strExtra2", info.m_strExtra2, "--"},
        {"row m_strOrderKind", info.m_strOrderKind, kDirectOrder},
        {"row m_strProductText", info.m_strProductText, kProductText},
        {"row m_strOrderText", info.m_strOrderText, kLimitOrderText},
        {"row m_strSpreadText", info.m_strSpreadText, "--"},
        {"row m_strProgressText", info.m_strProgressText, kEvery30Send3},
        {"row m_strProdID", info.m_strProdID, "2330.TW"},
        {"row m_strProdID2", info.m_strProdID2, ""},
        {"row m_strRecordText", info.m_strRecordText, kRecordText},
        {"row m_strParam (the stored string)", info.m_strParam, strFinal.GetString()},
    };
    for (const auto& row : kRow)
        CheckText(row.pszName, row.strSeen.IsAbandoned() ? nullptr : row.strSeen.GetString(),
                  row.pszExpected);
    // Status 8 is expected once the last slice is out, and 10 lots is the sum 3+3+3+1.
    CheckNumber("row m_nStatus", info.m_nStatus, 8);
    CheckNumber("row m_nSentVol (lots)", info.m_nSentVol, 10);
    CheckNumber("row m_eType", info.m_eType, 0);
    CheckNumber("row m_tCreateTime", info.m_tCreateTime, tCreate);
    // The identifier is new on each run, so only its form can be checked here. It then becomes the
    // expected value for the state's m_strTaskID, the tail of the parameter string and GetTaskID.
    Check("row m_strTaskID", IsGuidText(info.m_strTaskID.GetString()), "%s",
          Show(info.m_strTaskID.GetString()));

    HostTaskState state;
    if (!GetState(pTask, task, &state))
        return false;
    const struct
    {
        const char* pszName;
        const CString& strSeen;
        const char* pszExpected;
    } kState[] = {
        {"state m_strRuleID", state.m_strRuleID, kRuleID},
        {"state m_strTaskID", state.m_strTaskID, info.m_strTaskID.GetString()},
        {"state m_strRecordText", state.m_strRecordText, kRecordText},
        {"state m_strRuleName", state.m_strRuleName, kRuleName},
        {"state m_strOrderKind", state.m_strOrderKind, kDirectOrder},
        {"state m_strProgressText", state.m_strProgressText, kEvery30Send3},
        {"state m_strReserved", state.m_strReserved, ""},
        {"state m_strAccount", state.m_strAccount, "9800-1234567"},
    };
    for (const auto& row : kState)
        CheckText(row.pszName, row.strSeen.IsAbandoned() ? nullptr : row.strSeen.GetString(),
                  row.pszExpected);
    // The prefix compared is 16 characters long, and the identifier starts at index 41 and fills
    // the remaining 36, which gives the length of 77. The length is tested before index 41 is
    // read, so a short string fails without a read past its end.
    Check("state m_strParam is the parameter string MakeTask composed",
          strncmp(state.m_strParam.GetString(), "_#F00=1.00_#F01=", 16) == 0 &&
              state.m_strParam.GetLength() == 77 &&
              strcmp(state.m_strParam.GetString() + 41, info.m_strTaskID.GetString()) == 0,
          "%s", Show(state.m_strParam.GetString()));
    // The previous status of 4 shows that the task went to 8 straight from sending. The count is
    // in slices, the volume in lots.
    Check("state numbers",
          state.m_nStatus == 8 && state.m_nPrevStatus == 4 && state.m_nSentCount == 4 &&
              state.m_nSentVol == 10 && state.m_bTextsReady == 1,
          "status %d, previous %d, sent %d slices, %d lots, texts ready %d", state.m_nStatus,
          state.m_nPrevStatus, state.m_nSentCount, state.m_nSentVol, state.m_bTextsReady);
    // The plug-in reads the clock itself, so the creation time can only be bounded by the two
    // readings taken around MakeTask, not matched exactly.
    Check("state m_tCreateTime is the moment of MakeTask", tCreate >= tMakeBefore && tCreate <= tMakeAfter,
          "%+I64d s after MakeTask", tCreate - tMakeBefore);
    {
        // The braces end the life of the received text inside this function, so it is gone before
        // the caller releases the task that gave it.
        CTextResult taskID;
        const bool bTaskID = taskID.Receive("GetTaskID gives a text", [&] { return pTask->GetTaskID(); });
        if (!task.Intact("GetTaskID"))
            return false;
        if (bTaskID)
            CheckText("GetTaskID is the row's identity", taskID.Chars(), info.m_strTaskID.GetString());
    }

    return true;
}

} // namespace

// The typical road; with bRows the task's row and state are read along the way and at the end, without
// them only the sending is seen (a way round calls that fail before the slices go out).
void RunRoad(bool bRows)
{
    // Locals are destroyed in reverse order, so the session, declared first, outlives the record,
    // the task wrapper and the strings below.
    CSession session;
    if (!session.Open())
        return;
    COrderSender& sender = session.m_host.m_sender;
    CHostOrderRecord record;
    FillTypicalOrder(&record);
    const RecordTexts recordBefore = SnapshotRecord(&record);
    // Fault counts accumulate over the run; this baseline lets the closing check look only at the
    // calls made by this stage.
    const int nFaults = BoundaryFaults();
    CPluginObject task;
    const int64 tMakeBefore = _time64(nullptr);
    ITradeTask* pTask = MakeTask(session, &record, &task);
    const int64 tMakeAfter = _time64(nullptr);
    if (pTask == nullptr)
        return;
    // The false leaves the reference counts open, because the living task may hold the record's
    // texts. The strict form of the check follows after Release.
    CheckRecordTexts("MakeTask leaves the record's texts as they were", &record, recordBefore, false);
    CheckNumber("MakeTask asks the record's GetRecordText once", record.m_nRecordTextCalls, 1);
    Check("MakeTask logs its parameter string",
          session.Log().HasPrefix("CdaTradeRule_Orvel_PartTimeAndVol::"
                                  "MakeTaskCenter _#F00=1.00_#F01="),
          "%d lines", session.Log().m_nLines);
    EnterCall("GetStatus");
    const int nStatus = pTask->GetStatus();
    if (!task.Intact("GetStatus") || !CheckNumber("GetStatus of a new task", nStatus, 1))
        return;
    if (bRows)
    {
        HostDisplayInfo info;
        if (!GetDisplay(pTask, task, &info, "before the first quote"))
            return;
        CheckNumber("the row's status before the first quote", info.m_nStatus, 1);
        CheckText("the row's status word before the first quote", info.m_strStatusText.GetString(),
                  kWatching);
    }

    // This has to come before the first quote, which fixes T. The sends reach T+90, and their date
    // and time are passed as separate numbers, so the span asked for covers all four with room to
    // spare.
    KeepWithinOneDay(150);
    // The old text makes a batch id that CheckTask never writes fail the identifier check.
    CString strBatch("stale");
    int64 tQuoteBefore = 0, tQuote = 0;
    if (!FirstQuote(pTask, task, &strBatch, &tQuoteBefore, &tQuote))
        return;
    if (bRows)
    {
        HostDisplayInfo info;
        if (!GetDisplay(pTask, task, &info, "while sending"))
            return;
        CheckText("the row's status word while sending", info.m_strStatusText.GetString(), kSending);
    }
    // Both are filled only in the pass with k equal to 1 and only when bRows is set. Without bRows
    // they stay empty and zero, and nothing below reads them.
    CString strBase;
    int64 tCreate = 0;
    for (int k = 0; k < 4; ++k)
    {
        char szName[64];
        _snprintf(szName, sizeof(szName) - 1, "CheckSendOrder at T+%d sends one slice", 30 * k);
        szName[sizeof(szName) - 1] = '\0';
        // The four sends are asked for at T, T+30, T+60 and T+90; only the one with k equal to 3
        // must report the task as finished.
        if (!SendDue(pTask, task, sender, tQuote + 30 * k, k == 3, szName))
            return;
        if (k != 1 || !bRows)
            continue;
        HostTaskState state;
        if (!GetState(pTask, task, &state))
            return;
        // GetTaskState gives the parameter string without the progress list, so it serves as the
        // base for this expectation and for the final one.
        strBase = state.m_strParam;
        tCreate = state.m_tCreateTime;
        HostDisplayInfo info;
        if (!GetDisplay(pTask, task, &info, "after two slices"))
            return;
        CString strExpected;
        // After two slices of 3, four of the 10 lots remain, listed as volume and price pairs: 3
        // at 600 and 1 at 600. The stamp is the creation time plus 2 times 30 seconds.
        ExpectedParam(&strExpected, strBase, 2, tCreate + 60, "3,600.0000,1,600.0000,");
        CheckText("the stored parameter string after two slices", info.m_strParam.GetString(),
                  strExpected.GetString());
    }
    char szVolumes[64];
    SentVolumes(sender, szVolumes, sizeof(szVolumes));
    CheckText("the batches' volumes in lots, read from the array", szVolumes, "3,3,3,1");
    // Capped at the four expected slices, so extra ones do not repeat the output; their number has
    // already been checked send by send.
    for (int i = 0; i < sender.m_nSlices && i < 4; ++i)
    {
        const SentSlice& slice = sender.m_slices[i];
        char szName[64];
        _snprintf(szName, sizeof(szName) - 1, "slice %d as SendOrders read it", i + 1);
        szName[sizeof(szName) - 1] = '\0';
        // The send time must lie within the window of the first quote moved by 30 seconds per
        // slice: for the third slice, from tQuoteBefore+60 to tQuote+60. The batch id is compared
        // without regard to case, and an abandoned one is replaced by an empty text so that no
        // null pointer is read.
        Check(szName,
              slice.m_eType == 0 && slice.m_eBS == 'B' && IsPrice(slice.m_fOrderPrice, 600.0) &&
                  slice.m_strProdID == "2330.TW" && slice.m_strAccUI == "9800-1234567" &&
                  _stricmp(slice.m_strBatchID.GetString(),
                           strBatch.IsAbandoned() ? "" : strBatch.GetString()) == 0 &&
                  slice.m_tSendTime >= tQuoteBefore + 30 * i && slice.m_tSendTime <= tQuote + 30 * i,
              "type %d, side %d, price %.4f, product %s, account %s, batch %s, sent at T%+I64d",
              slice.m_eType, slice.m_eBS, slice.m_fOrderPrice, Show(slice.m_strProdID.GetString()),
              Show(slice.m_strAccUI.GetString()), Show(slice.m_strBatchID.GetString()),
              slice.m_tSendTime - tQuote);
    }

    if (bRows && !CheckRowsAtEnd(pTask, task, strBase, tCreate, tMakeBefore, tMakeAfter))
        return;
    EnterCall("ITradeTask::Release");
    pTask->Release();
    // The pointer is dead after Release, so the wrapper drops it before anything can look at the
    // task again.
    task.Bind(nullptr);
    // By now the rows and states read above have gone out of scope and the task is released, so
    // any extra reference on a record text would be one the plug-in kept.
    CheckRecordTexts("after Release the record's texts are the host's alone", &record, recordBefore, true);
    session.NoFaultsSince(nFaults, "the road's calls into the host");
}

void StageRoad()
{
    BeginStage("road");
    RunRoad(true);
}

void StageSlices()
{
    BeginStage("slices");
    RunRoad(false);
}

// Runs one order whose price is not fixed but counted in ticks from the quote, which brings the
// host's GetTickPrice into play. The slice size equals the whole order, so a single send both
// carries the computed price and finishes the task.
void StageChase()
{
    BeginStage("chase");
    CSession session;
    if (!session.Open())
        return;
    CTradeServices& services = session.m_host.m_services;
    CHostOrderRecord record;
    FillTypicalOrder(&record);
    record.m_fields.m_eWPT = 1; // two ticks above the current price
    record.m_fields.m_nSpread = 2;
    // The slice size is given in shares: 10000 at 1000 to the lot is the full 10 lots, so nothing
    // is left for a second slice.
    record.m_fields.m_nVolDivide = 10000;
    const int nFaults = BoundaryFaults();
    CPluginObject task;
    ITradeTask* pTask = MakeTask(session, &record, &task);
    if (pTask == nullptr)
        return;
    KeepWithinOneDay(30);
    CString strBatch;
    int64 tQuoteBefore = 0, tQuote = 0;
    if (!FirstQuote(pTask, task, &strBatch, &tQuoteBefore, &tQuote))
        return;
    // Each step starts from the price the previous one returned: 600 gives 601, and 601 gives 602.
    // The two prices recorded are the inputs of the calls, so 602 is first seen in the slice
    // itself.
    Check("GetTickPrice steps twice upward from the quote's price",
          services.m_nTickCalls == 2 && IsPrice(services.m_fTickPrices[0], 600.0) &&
              IsPrice(services.m_fTickPrices[1], 601.0) && services.m_nTickUp[0] == 1 &&
              services.m_nTickUp[1] == 1,
          "%d calls, prices %.4f, %.4f, up %d, %d", services.m_nTickCalls, services.m_fTickPrices[0],
          services.m_fTickPrices[1], services.m_nTickUp[0], services.m_nTickUp[1]);
    Check("GetTickPrice receives the product ids by value",
          services.m_strTickProdID == "2330.TW" && services.m_strTickProdID2 == "", "%s, %s",
          Show(services.m_strTickProdID.GetString()), Show(services.m_strTickProdID2.GetString()));
    COrderSender& sender = session.m_host.m_sender;
    // Passes true for the last slice at once, because this order has only one.
    if (!SendDue(pTask, task, sender, tQuote, true, "CheckSendOrder at T sends the one slice"))
        return;
    Check("the slice is priced two ticks above the quote",
          IsPrice(sender.m_slices[0].m_fOrderPrice, 602.0) && sender.m_slices[0].m_nOrderVol == 10,
          "%d lots at %.4f", sender.m_slices[0].m_nOrderVol, sender.m_slices[0].m_fOrderPrice);
    HostDisplayInfo info;
    if (!GetDisplay(pTask, task, &info, "of the chase order"))
        return;
    CheckText("row m_strOrderText of the chase order", info.m_strOrderText.GetString(), kChaseOrderText);
    // The spread text carries the number of ticks here, while the limit order's row shows "--" in
    // the same place.
    CheckText("row m_strSpreadText of the chase order", info.m_strSpreadText.GetString(), "2");
    CheckText("row m_strProgressText of the chase order", info.m_strProgressText.GetString(), kEvery30Send10);
    EnterCall("ITradeTask::Release");
    pTask->Release();
    task.Bind(nullptr);
    session.NoFaultsSince(nFaults, "the chase order's calls into the host");
}

// Rebuilds a half-finished task from its stored text and carries it to the end. Two slices count
// as sent already, so only the two pending ones may go out, and the final text must show four.
void StageRestore()
{
    BeginStage("restore");
    CSession session;
    if (!session.Open())
        return;
    CSymbolInfo& symbols = session.m_host.m_services.m_symbolInfo;
    CHostOrderRecord record;
    FillTypicalOrder(&record);
    const CString strStored(kStoredWithProgress);
    // Taken before the call, so that the check after Release can tell whether the plug-in changed
    // the string or its buffer.
    const TextSnapshot stored = SnapshotOf(strStored);
    const int nFaults = BoundaryFaults();
    ITradeTask* pMade = nullptr;
    int nSending = -1;
    EnterCall("MakeTaskByParam");
    const int nMade = session.m_pRule->MakeTaskByParam(strStored, &record, &pMade, &nSending);
    // Read after the restore, so a pending slice that became due at the restore is already due at
    // this moment.
    const int64 tRestored = _time64(nullptr);
    if (!session.m_rule.Intact("MakeTaskByParam"))
        return;
    CPluginObject task;
    task.Bind(pMade);
    if (!Check("MakeTaskByParam restores the task, sending", nMade == 1 && task.IsSound() && nSending == 1,
               "result %d, task %p, sending %d", nMade, static_cast<void*>(pMade), nSending))
        return;
    Check("GetTradeUnit receives the product id", symbols.m_strLastProdID == "2330.TW", "%d calls, last %s",
          symbols.m_nTradeUnitCalls, Show(symbols.m_strLastProdID.GetString()));
    ITradeTask* pTask = pMade;
    {
        CTextResult taskID;
        const bool bTaskID = taskID.Receive("GetTaskID gives a text", [&] { return pTask->GetTaskID(); });
        if (!task.Intact("GetTaskID"))
            return;
        if (bTaskID)
            CheckText("the restored task's identity", taskID.Chars(), kStoredTaskID);
    }
    // tm counts years from 1900 and months from 0, so 2 is March. The -1 leaves daylight saving to
    // the runtime, and _mktime64 reads the fields as local time. The result must equal the
    // creation time held in the stored string.
    tm created = {};
    created.tm_year = 2024 - 1900;
    created.tm_mon = 2;
    created.tm_mday = 5;
    created.tm_hour = 9;
    created.tm_min = 30;
    created.tm_isdst = -1;
    const int64 tCreate = _mktime64(&created);
    {
        HostTaskState state;
        if (!GetState(pTask, task, &state))
            return;
        // Two slices of 3 lots make the 6 lots expected. The volume is converted with the lot
        // size, which is why GetTradeUnit is checked first.
        Check("the restored progress (lot size 1000)",
              state.m_nStatus == 4 && state.m_nSentCount == 2 && state.m_nSentVol == 6 &&
                  state.m_tCreateTime == tCreate,
              "status %d, sent %d slices, %d lots, created at %I64d (expected %I64d)", state.m_nStatus,
              state.m_nSentCount, state.m_nSentVol, state.m_tCreateTime, tCreate);
        CheckText("the restored task's parameter string", state.m_strParam.GetString(), kStoredWithProgress);
    }
    KeepWithinOneDay(30);
    COrderSender& sender = session.m_host.m_sender;
    // The || stops at the first failure, so the second send is tried only when the first one
    // worked. The second is asked for at 30 seconds later and must finish the task.
    if (!SendDue(pTask, task, sender, tRestored, false,
                 "CheckSendOrder sends the first pending slice at once") ||
        !SendDue(pTask, task, sender, tRestored + 30, true, "CheckSendOrder sends the second one 30 s later"))
        return;
    // Both prices come from the stored text, not from a quote; no quote is given in this stage.
    Check("the pending slices as SendOrders read them",
          sender.m_slices[0].m_nOrderVol == 3 && IsPrice(sender.m_slices[0].m_fOrderPrice, 101.5) &&
              sender.m_slices[1].m_nOrderVol == 1 && IsPrice(sender.m_slices[1].m_fOrderPrice, 101.5) &&
              sender.m_slices[0].m_strProdID == "2330.TW",
          "%d lots at %.4f, %d lots at %.4f", sender.m_slices[0].m_nOrderVol,
          sender.m_slices[0].m_fOrderPrice, sender.m_slices[1].m_nOrderVol, sender.m_slices[1].m_fOrderPrice);
    HostDisplayInfo info;
    if (!GetDisplay(pTask, task, &info, "of the restored task"))
        return;
    // 6 lots from before the restore plus the 3 and 1 sent here.
    CheckNumber("row m_nSentVol of the restored task (lots)", info.m_nSentVol, 10);
    CString strFinal;
    // Four slices in total again put the stamp 120 seconds after the stored creation time, not
    // after the restore.
    ExpectedParam(&strFinal, CString(kStoredBase), 4, tCreate + 120, "");
    CheckText("the restored task's stored string at the end", info.m_strParam.GetString(),
              strFinal.GetString());
    EnterCall("ITradeTask::Release");
    pTask->Release();
    task.Bind(nullptr);
    // Done after Release, when the task can no longer hold a reference to the stored string.
    CheckUnchanged("MakeTaskByParam leaves the stored string as it was", strStored, stored,
                   kStoredWithProgress);
    session.NoFaultsSince(nFaults, "the restore's calls into the host");
}

void StageTrigger()
{
    BeginStage("trigger");
    CSession session;
    if (!session.Open())
        return;
    CTradeServices& services = session.m_host.m_services;
    CHostOrderRecord record;
    FillTypicalOrder(&record);
    record.m_fields.m_eType = 6; // the watched symbol comes from GetTriggerSymbol
    record.m_fields.m_strProdID2 = "2317.TW";
    const int nFaults = BoundaryFaults();
    CPluginObject task;
    ITradeTask* pTask = MakeTask(session, &record, &task);
    // Tested before the null check on purpose of order: the call happens inside MakeTask, so its
    // arguments are still reported when no task came back.
    Check("GetTriggerSymbol receives both products",
          services.m_nTriggerCalls == 1 && services.m_strTriggerProdID == "2330.TW" &&
              services.m_strTriggerProdID2 == "2317.TW",
          "%d calls, %s, %s", services.m_nTriggerCalls, Show(services.m_strTriggerProdID.GetString()),
          Show(services.m_strTriggerProdID2.GetString()));
    // The host writes its answer into a string object of the plug-in's. That string has to keep
    // its own manager, or the plug-in would later release a buffer made by the host's.
    Check("the text GetTriggerSymbol filled stays in the plug-in's manager",
          services.m_pTriggerMgr != nullptr && services.m_pTriggerMgr != &HostStringMgr(), "manager %p",
          static_cast<const void*>(services.m_pTriggerMgr));
    if (pTask == nullptr)
        return;
    EnterCall("ITradeTask::Release");
    pTask->Release();
    task.Bind(nullptr);
    session.NoFaultsSince(nFaults, "the trigger order's calls into the host");
}

namespace
{
// A chase order (two ticks above the quote, one slice of 10 lots) whose first quote is priced by a
// GetTickPrice that calls the task back on its first step.
ITradeTask* MakeChaseTask(CSession& session, CHostOrderRecord* pRecord, CPluginObject* pTask, int nCallBack)
{
    FillTypicalOrder(pRecord);
    pRecord->m_fields.m_eWPT = 1;
    pRecord->m_fields.m_nSpread = 2;
    pRecord->m_fields.m_nVolDivide = 10000;
    ITradeTask* pMade = MakeTask(session, pRecord, pTask);
    if (pMade != nullptr)
    {
        // The callback needs the task's address, so it is set up only after MakeTask has succeeded
        // and before the first quote triggers the pricing.
        session.m_host.m_services.m_pTickCallBack = pMade;
        session.m_host.m_services.m_nTickCallBack = nCallBack;
    }
    return pMade;
}

// CheckTask on the first quote at 600.00, with the two ticks priced; false after a failed check.
bool QuoteCallingBack(ITradeTask* pTask, CTradeServices& services, const char* pszWhat, int64* pT)
{
    // No object check is made here, because after a callback that releases the task there may be
    // nothing left to look at. The caller that keeps its task checks it afterwards.
    const QuoteRecord quote = MakeQuote(1, "2330", 60000);
    int nHandled = 0, nStarted = 0;
    EnterCall("CheckTask");
    const int nActed = pTask->CheckTask(quote.bytes, &nHandled, &nStarted, nullptr);
    *pT = _time64(nullptr);
    char szName[96];
    _snprintf(szName, sizeof(szName) - 1, "CheckTask slices the order though GetTickPrice %s", pszWhat);
    szName[sizeof(szName) - 1] = '\0';
    // The callback must have come during tick call 1, and the total of 2 shows that the pricing
    // went on to its second step after it.
    return Check(szName,
                 nActed == 1 && nHandled == 1 && nStarted == 1 && services.m_nTickCallsAtCallBack == 1 &&
                     services.m_nTickCalls == 2,
                 "result %d, handled %d, started %d, called back at tick call %d, %d tick calls", nActed,
                 nHandled, nStarted, services.m_nTickCallsAtCallBack, services.m_nTickCalls);
}
} // namespace

namespace
{
// A chase order whose price service calls the task back, once, on its first tick: nCallBack says how. The
// released task's slicing goes on to its end with the services it started with, and the task ends when
// CheckTask returns; the stopped one stays stopped with its slice pending, and the start sends it.
void RunTickCallBack(const char* pszStage, int nCallBack)
{
    BeginStage(pszStage);
    CSession session;
    if (!session.Open())
        return;
    CHostOrderRecord record;
    const int nFaults = BoundaryFaults();
    CPluginObject task;
    ITradeTask* pTask = MakeChaseTask(session, &record, &task, nCallBack);
    if (pTask == nullptr)
        return;
    // In this branch the callback has already released the task, so the host must neither call it
    // nor release it again; it only drops the pointer and looks at its own counters.
    if (nCallBack == CTradeServices::kTickRelease)
    {
        int64 tQuote = 0;
        QuoteCallingBack(pTask, session.m_host.m_services, "releases the task", &tQuote);
        task.Bind(nullptr); // ended with CheckTask's return
        Check("the released task sent nothing", session.m_host.m_sender.m_nBatches == 0, "%d batches",
              session.m_host.m_sender.m_nBatches);
        session.NoFaultsSince(nFaults, "the released chase order's calls into the host");
        return;
    }
    KeepWithinOneDay(30);
    int64 tQuote = 0;
    // With a stop the task is still the host's to use, so the object is checked before the state
    // is read.
    if (!QuoteCallingBack(pTask, session.m_host.m_services, "stops the task", &tQuote) ||
        !task.Intact("CheckTask"))
        return;
    HostTaskState state;
    if (!GetState(pTask, task, &state))
        return;
    // Status 0 is the stop and 4 the status it holds back: the slicing that finished after the
    // callback must not put the task back to sending.
    Check("the stop stands over the slicing", state.m_nStatus == 0 && state.m_nPrevStatus == 4,
          "status %d, previous %d", state.m_nStatus, state.m_nPrevStatus);
    COrderSender& sender = session.m_host.m_sender;
    int nDate = 0, nTime = 0;
    // The slice is due at this very moment, as the chase stage shows, so a send that does not
    // happen is due to the stop alone.
    LocalDateTime(tQuote, &nDate, &nTime);
    int nSent = -1, nFinished = -1;
    EnterCall("CheckSendOrder");
    const int nOk = pTask->CheckSendOrder(nDate, nTime, &nSent, &nFinished);
    if (!task.Intact("CheckSendOrder"))
        return;
    // A stopped task still answers with result 1; only the count of slices sent and the sender's
    // batches show that nothing went out.
    Check("the stopped task sends nothing", nOk == 1 && nSent == 0 && sender.m_nBatches == 0,
          "result %d, sent %d, %d batches", nOk, nSent, sender.m_nBatches);
    EnterCall("SetStatusStartStop(1)");
    pTask->SetStatusStartStop(1);
    if (!task.Intact("SetStatusStartStop"))
        return;
    EnterCall("GetStatus");
    const int nStatus = pTask->GetStatus();
    // The start brings back status 4 without a new quote, so the slices made before the stop are
    // still in place.
    if (!task.Intact("GetStatus") || !CheckNumber("GetStatus after the start", nStatus, 4))
        return;
    if (!SendDue(pTask, task, sender, _time64(nullptr), true,
                 "CheckSendOrder after the start sends the slice"))
        return;
    // The price is the one worked out during the interrupted pricing, 600 plus two steps, so
    // neither the stop nor the start changed it.
    Check("the slice is priced two ticks above the quote",
          IsPrice(sender.m_slices[0].m_fOrderPrice, 602.0) && sender.m_slices[0].m_nOrderVol == 10,
          "%d lots at %.4f", sender.m_slices[0].m_nOrderVol, sender.m_slices[0].m_fOrderPrice);
    EnterCall("ITradeTask::Release");
    pTask->Release();
    task.Bind(nullptr);
    session.NoFaultsSince(nFaults, "the stopped chase order's calls into the host");
}
} // namespace

void StageTickRelease()
{
    RunTickCallBack("tickrelease", CTradeServices::kTickRelease);
}

void StageTickStop()
{
    RunTickCallBack("tickstop", CTradeServices::kTickStop);
}
