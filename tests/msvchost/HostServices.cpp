// The host services; see HostServices.h.
#include "HostServices.h"

#include "HostChecks.h"

namespace
{
// Only ever goes up. A stage notes BoundaryFaults() before its calls and compares afterwards, so
// faults of an earlier stage are not charged to it.
int g_nFaults = 0;
char g_szFirstFault[512] = "";

// Tells whether a call arrived with the host's own object as this. The order of the tests matters:
// m_nMagic is read only after the pointer has passed the null test and the read test over
// sizeof(T) bytes.
template <class T> bool IsObject(const T* pThis, int nMagic, const char* pszCall)
{
    if (pThis != nullptr && !IsBadReadPtr(pThis, sizeof(T)) && pThis->m_nMagic == nMagic)
        return true;
    BoundaryFault("%s was called with this = %p, which is not the host's object", pszCall,
                  static_cast<const void*>(pThis));
    return false;
}

// A text argument by value: the plug-in built it; an unsound one is forgotten, not released.
bool TakeText(CString& str, const char* pszCall)
{
    if (str.IsSound())
    {
        NoteReceived(str);
        return true;
    }
    BoundaryFault("%s received a text argument that is not a CString (its pointer %p has no sound header)",
                  pszCall, static_cast<const void*>(str.GetString()));
    // In the MSVC ABI the called function destroys its by-value arguments, so without this the
    // destructor would follow the unsound header on return.
    str.Abandon();
    return false;
}

bool EndsWith(const CString& str, const char* pszEnd)
{
    // The length test keeps the comparison from starting before the text. For "2330.TW" and ".TW"
    // it starts at 7 - 3 = 4.
    const int nEnd = static_cast<int>(strlen(pszEnd));
    return str.GetLength() >= nEnd && strcmp(str.GetString() + str.GetLength() - nEnd, pszEnd) == 0;
}

bool IsStock(const CString& str)
{
    return EndsWith(str, ".TW") || EndsWith(str, ".TWO");
}

// One tick of a Taiwan stock at this price, for a step up or down.
double TickAt(double fPrice, bool bUp)
{
    static constexpr double kBounds[] = {10.0, 50.0, 100.0, 500.0, 1000.0};
    static constexpr double kTicks[] = {0.01, 0.05, 0.1, 0.5, 1.0, 5.0};
    int i = 0;
    // A price on a bound takes the tick of the side it moves to. Up from 100 passes three bounds
    // and gives 0.5; down from 100 passes two and gives 0.1. Above the last bound i is 5, the
    // extra entry of kTicks.
    while (i < 5 && (bUp ? fPrice >= kBounds[i] : fPrice > kBounds[i]))
        ++i;
    return kTicks[i];
}

const void* ReadPointer(const void* pBase, int nOffset)
{
    const void* p = nullptr;
    memcpy(&p, static_cast<const char*>(pBase) + nOffset, sizeof(p));
    return p;
}

// A text field of a slice: the slice's CString, copied into a host string when it is sound.
void TakeSliceText(const void* pSlice, int nOffset, CString* pTo, const char* pszField)
{
    // The pointer refers to the plug-in's string in place; nothing is constructed or destroyed, so
    // the slice keeps its text. GetString passes plain characters, which gives the host's copy a
    // buffer of its own.
    CString* pField =
        reinterpret_cast<CString*>(const_cast<char*>(static_cast<const char*>(pSlice)) + nOffset);
    if (pField->IsSound())
        *pTo = pField->GetString();
    else
        BoundaryFault("SendOrders: the slice's %s at byte %d is not a CString", pszField, nOffset);
}
} // namespace

int BoundaryFaults()
{
    return g_nFaults;
}
const char* FirstBoundaryFault()
{
    return g_szFirstFault;
}

void BoundaryFault(const char* pszFormat, ...)
{
    char szText[512];
    va_list args;
    __builtin_va_start(args, pszFormat);
    // Given one byte less than the buffer, because _vsnprintf leaves a text that fills the space
    // without a terminator; the last byte is set below.
    _vsnprintf(szText, sizeof(szText) - 1, pszFormat, args);
    __builtin_va_end(args);
    szText[sizeof(szText) - 1] = '\0';
    // Copies the whole buffer, so szText and g_szFirstFault must keep the same size. Later faults
    // are counted and noted but do not replace the first.
    if (g_nFaults++ == 0)
        memcpy(g_szFirstFault, szText, sizeof(szText));
    HostNote(szText);
}

void CTradeLogger::WriteLog(int nLevel, const CString* pText)
{
    if (!IsObject(this, 0x4C6F6720, "ITradeLogger::WriteLog"))
        return;
    if (nLevel != 1)
        BoundaryFault("WriteLog received the level %d", nLevel);
    if (pText == nullptr || IsBadReadPtr(pText, sizeof(CString)) || !pText->IsSound())
    {
        const char* pChars = reinterpret_cast<const char*>(pText);
        const bool bChars = pChars != nullptr && !IsBadReadPtr(pChars, 1);
        BoundaryFault("WriteLog received %p, which is no CString object%s%s", static_cast<const void*>(pText),
                      bChars ? "; it reads as the characters " : "", bChars ? Show(pChars) : "");
        return;
    }
    if (Replaying())
        return ReplayWriteLog(nLevel, pText);
    if (m_nLines < kMaxLines)
        m_lines[m_nLines++] = *pText;
}

bool CTradeLogger::Has(const char* pszLine) const
{
    for (int i = 0; i < m_nLines; ++i)
    {
        if (m_lines[i] == pszLine)
            return true;
    }
    return false;
}

bool CTradeLogger::HasPrefix(const char* pszPrefix) const
{
    const size_t n = strlen(pszPrefix);
    for (int i = 0; i < m_nLines; ++i)
    {
        if (strncmp(m_lines[i].GetString(), pszPrefix, n) == 0)
            return true;
    }
    return false;
}

int CSymbolInfo::GetTradeUnit(int eType, int eTT, CString strProdID)
{
    ++m_nTradeUnitCalls;
    if (!IsObject(this, 0x53796D20, "ISymbolInfo::GetTradeUnit") || !TakeText(strProdID, "GetTradeUnit"))
        return 1;
    m_strLastProdID = strProdID;
    if (Replaying())
        return ReplayTradeUnit(eType, eTT, strProdID);
    return IsStock(strProdID) ? 1000 : 1;
}

CString CSymbolInfo::GetUnitName(int eType, int eTT, CString strProdID, int nZero)
{
    if (!IsObject(this, 0x53796D20, "ISymbolInfo::GetUnitName") || !TakeText(strProdID, "GetUnitName"))
        return CString();
    if (Replaying())
        return ReplayUnitName(eType, eTT, strProdID, nZero);
    if (nZero != 0)
        BoundaryFault("GetUnitName received %d as its last argument", nZero);
    return CString(IsStock(strProdID) ? "\xb1i" /* 張 */ : "\xa4\x66" /* 口 */);
}

CSymbolInfo* CTradeServices::GetSymbolInfo()
{
    if (!IsObject(this, 0x53727620, "ITradeServices::GetSymbolInfo"))
        return nullptr;
    if (Replaying())
        ReplayCall("GetSymbolInfo");
    return &m_symbolInfo;
}

CTradeLogger* CTradeServices::GetLogger()
{
    if (!IsObject(this, 0x53727620, "ITradeServices::GetLogger"))
        return nullptr;
    if (Replaying())
        ReplayCall("GetLogger");
    return &m_logger;
}

// The trigger symbol is the second product; the text to fill is the plug-in's, so the host's assignment
// copies into the plug-in's own manager.
bool CTradeServices::GetTriggerSymbol(const CString* pProdID, const CString* pProdID2, CString* pSymbol)
{
    if (!IsObject(this, 0x53727620, "ITradeServices::GetTriggerSymbol"))
        return false;
    ++m_nTriggerCalls;
    const CString* const texts[] = {pProdID, pProdID2, pSymbol};
    for (const CString* pText : texts)
    {
        if (pText == nullptr || IsBadReadPtr(pText, sizeof(CString)) || !pText->IsSound())
        {
            BoundaryFault("GetTriggerSymbol received %p, which is no CString object",
                          static_cast<const void*>(pText));
            return false;
        }
    }
    if (Replaying())
        return ReplayTriggerSymbol(pProdID, pProdID2, pSymbol);
    m_strTriggerProdID = *pProdID;
    m_strTriggerProdID2 = *pProdID2;
    NoteReceived(*pSymbol);
    *pSymbol = *pProdID2;
    m_pTriggerMgr = pSymbol->GetData()->pStringMgr;
    NoteHandedBack(*pSymbol);
    return true;
}

double CTradeServices::GetTickPrice(CString strProdID, CString strProdID2, int nUp, double fPrice)
{
    const bool bProd = TakeText(strProdID, "GetTickPrice (product id)");
    const bool bProd2 = TakeText(strProdID2, "GetTickPrice (second product id)");
    if (!IsObject(this, 0x53727620, "ITradeServices::GetTickPrice"))
        return fPrice;
    if (Replaying())
        return ReplayTickPrice(strProdID, strProdID2, nUp, fPrice);
    if (m_nTickCalls < kMaxTicks)
    {
        m_fTickPrices[m_nTickCalls] = fPrice;
        m_nTickUp[m_nTickCalls] = nUp;
    }
    ++m_nTickCalls;
    if (bProd)
        m_strTickProdID = strProdID;
    if (bProd2)
        m_strTickProdID2 = strProdID2;
    if (ITradeTask* pTask = m_pTickCallBack)
    {
        // A terminal whose price service reaches the task list: the task is called back while it prices.
        m_pTickCallBack = nullptr;
        m_nTickCallsAtCallBack = m_nTickCalls;
        if (m_nTickCallBack == kTickRelease)
        {
            EnterCall("ITradeTask::Release from GetTickPrice");
            pTask->Release();
        }
        else
        {
            EnterCall("ITradeTask::SetStatusStartStop(0) from GetTickPrice");
            pTask->SetStatusStartStop(0);
        }
        EnterCall("GetTickPrice after calling the task back");
    }
    const double fTick = TickAt(fPrice, nUp != 0);
    return nUp != 0 ? fPrice + fTick : fPrice - fTick;
}

CString CTradeServices::FormatPrice(double fPrice)
{
    char szPrice[64];
    _snprintf(szPrice, sizeof(szPrice) - 1, "%.2f", fPrice);
    szPrice[sizeof(szPrice) - 1] = '\0';
    if (!IsObject(this, 0x53727620, "ITradeServices::FormatPrice"))
        return CString();
    if (Replaying())
        return ReplayFormatPrice(fPrice);
    return CString(szPrice);
}

int CTradeServices::IsSamePrice(double fPrevious, double fStepped)
{
    if (!IsObject(this, 0x53727620, "ITradeServices::IsSamePrice"))
        return 1;
    if (Replaying())
        ReplayCall("IsSamePrice");
    const double fDiff = fPrevious - fStepped;
    return fDiff < 1e-9 && fDiff > -1e-9 ? 1 : 0;
}

COLORREF COrderSender::GetColor(int nColor)
{
    if (!IsObject(this, 0x53656E64, "IOrderSender::GetColor"))
        return 0;
    ++m_nColorCalls;
    if (Replaying())
        return ReplayColor(nColor);
    if (nColor != 4)
        BoundaryFault("GetColor received the colour number %d", nColor);
    return 0x00F0F0F0;
}

void COrderSender::SendOrders(const HostArrayView* pBatch)
{
    if (!IsObject(this, 0x53656E64, "IOrderSender::SendOrders"))
        return;
    const int nBatch = m_nBatches < kMaxBatches ? m_nBatches : kMaxBatches - 1;
    ++m_nBatches;
    if (pBatch == nullptr || IsBadReadPtr(pBatch, sizeof(HostArrayView)))
        return BoundaryFault("SendOrders received %p, which is no array", static_cast<const void*>(pBatch));
    m_nBatchSizes[nBatch] = pBatch->m_nSize;
    if (pBatch->pVtbl == nullptr)
        BoundaryFault("SendOrders: the array has no table pointer");
    if (pBatch->m_nSize < 0 || pBatch->m_nSize > pBatch->m_nMaxSize || pBatch->m_nSize > 1000)
        return BoundaryFault("SendOrders: GetSize() (byte 8) is %d with a capacity (byte 12) of %d",
                             pBatch->m_nSize, pBatch->m_nMaxSize);
    if (pBatch->m_nSize > 0 && (pBatch->m_pData == nullptr ||
                                IsBadReadPtr(pBatch->m_pData, 4u * static_cast<unsigned>(pBatch->m_nSize))))
        return BoundaryFault("SendOrders: the data pointer (byte 4) is %p, which cannot hold %d slices",
                             static_cast<const void*>(pBatch->m_pData), pBatch->m_nSize);
    if (Replaying())
        return ReplaySendOrders(pBatch);
    for (int i = 0; i < pBatch->m_nSize; ++i)
    {
        const void* pSlice = pBatch->m_pData[i];
        if (pSlice == nullptr || IsBadReadPtr(pSlice, 104) || ReadPointer(pSlice, 0) == nullptr)
        {
            BoundaryFault("SendOrders: slice %d is %p, which is no slice", i, pSlice);
            continue;
        }
        if (m_nSlices == kMaxSlices)
            continue;
        SentSlice& slice = m_slices[m_nSlices++];
        const char* pBytes = static_cast<const char*>(pSlice);
        memcpy(&slice.m_eType, pBytes + SliceAt::kType, 4);
        memcpy(&slice.m_eBS, pBytes + SliceAt::kBS, 4);
        memcpy(&slice.m_nOrderVol, pBytes + SliceAt::kOrderVol, 4);
        memcpy(&slice.m_tSendTime, pBytes + SliceAt::kSendTime, 8);
        memcpy(&slice.m_fOrderPrice, pBytes + SliceAt::kOrderPrice, 8);
        TakeSliceText(pSlice, SliceAt::kStrAccUI, &slice.m_strAccUI, "m_strAccUI");
        TakeSliceText(pSlice, SliceAt::kStrProdID, &slice.m_strProdID, "m_strProdID");
        TakeSliceText(pSlice, SliceAt::kStrBatchID, &slice.m_strBatchID, "m_strBatchID");
    }
}

CTradeServices* CRuleHost::GetServices()
{
    if (!IsObject(this, 0x486F7374, "IRuleHost::GetServices"))
        return nullptr;
    if (m_nAsked < 7)
        m_szAsked[m_nAsked++] = 'S';
    if (Replaying())
        ReplayCall("GetServices");
    return &m_services;
}

COrderSender* CRuleHost::GetOrderSender()
{
    if (!IsObject(this, 0x486F7374, "IRuleHost::GetOrderSender"))
        return nullptr;
    if (m_nAsked < 7)
        m_szAsked[m_nAsked++] = 'O';
    if (Replaying())
        ReplayCall("GetOrderSender");
    return &m_sender;
}

CString CHostOrderRecord::GetRecordText()
{
    if (!IsObject(this, 0x52656364, "host order record GetRecordText"))
        return CString();
    ++m_nRecordTextCalls;
    if (Replaying())
        return ReplayRecordText();
    return CString(kRecordText);
}
