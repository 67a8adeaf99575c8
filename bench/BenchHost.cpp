#include "BenchHost.h"

#include "fw/Clock.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <malloc.h> // malloc_trim (glibc), _heapmin (the Windows C run-time)

namespace
{
// The volume of the i-th of the distinct slices: it differs from the one before.
int DistinctVolume(int i)
{
    return 1 + i % 97;
}

FwTime64 s_tBenchNow = 0;
FwTime64 BenchNow()
{
    return s_tBenchNow;
}
} // namespace

void CBenchLogger::WriteLog(int, const CString* pText)
{
    if (pText != nullptr)
        ++m_nLines;
}

int CBenchSymbolInfo::GetTradeUnit(int, int, CStringArg argProdID)
{
    FwTakeString(argProdID);
    return 1;
}

CString* CBenchSymbolInfo::GetUnitName(CString* pResult, int, int, CStringArg argProdID, int)
{
    FwTakeString(argProdID);
    return FwReturnString(pResult, CString("shares"));
}

bool CBenchServices::GetTriggerSymbol(CString*, CString*, CString* pTrigger)
{
    if (pTrigger != nullptr)
        *pTrigger = "2330.TW";
    return true;
}

double CBenchServices::GetTickPrice(CStringArg argProdID, CStringArg argProdID2, int nUp, double fPrice)
{
    FwTakeString(argProdID);
    FwTakeString(argProdID2);
    return nUp ? fPrice + 0.5 : fPrice - 0.5;
}

CString* CBenchServices::FormatPrice(CString* pResult, double fPrice)
{
    CString strPrice;
    strPrice.Format("%.2f", fPrice);
    return FwReturnString(pResult, strPrice);
}

int CBenchServices::IsSamePrice(double fPrevious, double fStepped)
{
    return fPrevious == fStepped ? 1 : 0;
}

COLORREF CBenchSender::GetColor(int)
{
    return RGB(255, 255, 255);
}

int CBenchSender::SendOrders(CZiridiOrderArray* pBatch)
{
    ++m_nBatches;
    if (pBatch == nullptr)
        return 1;
    const INT_PTR nSize = pBatch->GetSize();
    m_nSlices += nSize;
    // Fresh records for this batch: the copies of the last one are let go first, as a host lets go of
    // what it sent before (an equal text assigned over an equal text would cost nothing and flatter).
    m_lastBatch.clear();
    m_lastBatch.resize(static_cast<size_t>(nSize));
    CZiridiOrder* const* ppBatch = pBatch->GetData();
    for (INT_PTR i = 0; i < nSize; ++i)
    {
        const CZiridiOrder* pOrder = ppBatch[i];
        if (pOrder == nullptr)
            continue;
        BenchSentOrder& copy = m_lastBatch[static_cast<size_t>(i)];
        copy.m_eType = pOrder->m_eType;
        copy.m_eTT = pOrder->m_eTT;
        copy.m_eBS = pOrder->m_eBS;
        copy.m_eBS1 = pOrder->m_eBS1;
        copy.m_eBS2 = pOrder->m_eBS2;
        copy.m_eOT = pOrder->m_eOT;
        copy.m_ePT = pOrder->m_ePT;
        copy.m_eOffset = pOrder->m_eOffset;
        copy.m_eCond = pOrder->m_eCond;
        copy.m_strAccSSID = pOrder->m_strAccSSID;
        copy.m_strTradeID = pOrder->m_strTradeID;
        copy.m_strAccUI = pOrder->m_strAccUI;
        copy.m_strTradeKEY = pOrder->m_strTradeKEY;
        copy.m_strProdID = pOrder->m_strProdID;
        copy.m_strProdName = pOrder->m_strProdName;
        copy.m_strProdID2 = pOrder->m_strProdID2;
        copy.m_strProdName2 = pOrder->m_strProdName2;
        copy.m_nOrderVol = pOrder->m_nOrderVol;
        copy.m_tSendTime = pOrder->m_tSendTime;
        copy.m_fOrderPrice = pOrder->m_fOrderPrice;
        copy.m_strBatchID = pOrder->m_strBatchID;
    }
    return 1;
}

CString* CBenchOrderRecord::GetRecordText(CString* pResult)
{
    return FwReturnString(pResult, CString("bench order record"));
}

void FillBenchOrder(CHostOrderRecord& record, int nVol, int nVolDivide, int nInterval)
{
    record.m_eType = 0;
    record.m_eTT = 1;
    record.m_eBS = 'B';
    record.m_eOT = 0;
    record.m_ePT = 0;
    record.m_eWPT = 0;
    record.m_eCond = 'R';
    record.m_strAccSSID = "SSID-1";
    record.m_strTradeID = "T-9800123";
    record.m_strAccUI = "9800-123456";
    record.m_strTradeKEY = "KEY-SECRET";
    record.m_strProdID = "2330.TW";
    record.m_strProdName = "TSMC";
    record.m_nVol = nVol;
    record.m_nVolDivide = nVolDivide;
    record.m_nInterval = nInterval;
    record.m_fPrice = 101.5;
    record.m_nSpread = 0;
}

CBenchClock::CBenchClock(FwTime64 tStart)
{
    s_tBenchNow = tStart;
    FwSetTimeSource(&BenchNow);
}

CBenchClock::~CBenchClock()
{
    FwSetTimeSource(nullptr);
}

void CBenchClock::Set(FwTime64 tNow)
{
    s_tBenchNow = tNow;
}

LocalKey LocalKeyOf(FwTime64 tTime)
{
    struct tm calendar = {};
    FwLocalTime(tTime, &calendar);
    return LocalKey{(calendar.tm_year + 1900) * 10000 + (calendar.tm_mon + 1) * 100 + calendar.tm_mday,
                    calendar.tm_hour * 10000 + calendar.tm_min * 100 + calendar.tm_sec};
}

FwTime64 BenchStartTime()
{
    struct tm calendar = {};
    calendar.tm_year = 2024 - 1900;
    calendar.tm_mon = 2;
    calendar.tm_mday = 5;
    calendar.tm_hour = 9;
    calendar.tm_min = 30;
    calendar.tm_isdst = -1;
    FwTime64 tTime = 0;
    FwMakeLocalTime(&calendar, &tTime);
    return tTime;
}

size_t BenchParamLength(int nSize)
{
    return sizeof(kBenchStoredBase) - 1 + std::strlen("_#F03=0,2024/03/05_09:30:00,") +
           static_cast<size_t>(nSize) * std::strlen("1,101.5000,");
}

int DistinctPairsVolume(int nSize)
{
    int nVolume = 0;
    for (int i = 0; i < nSize; ++i)
        nVolume += DistinctVolume(i);
    return nVolume;
}

std::string DistinctPairs(int nSize)
{
    std::string strPairs;
    strPairs.reserve(static_cast<size_t>(nSize) * 13);
    char szPair[64];
    for (int i = 0; i < nSize; ++i)
    {
        const int nWritten =
            std::snprintf(szPair, sizeof(szPair), "%d,%.4f,", DistinctVolume(i), 100.0 + (i % 9973) * 0.0001);
        strPairs.append(szPair, static_cast<size_t>(nWritten));
    }
    return strPairs;
}

CBenchTask* MakeBenchTask(CBenchHost& host, int nVol, int nInterval)
{
    CBenchTask* pTask = new CBenchTask;
    IdaTradeRuleCheckPrice* pControl = pTask;
    pControl->SetServices(&host.services);
    pControl->SetOrderSender(&host.sender);
    pControl->SetIdentity("E5206F73-F8E2-4249-A528-A8C55C3B54BF", "5b0e7c1a-93d2-4f6e-b8a4-2c71d90e3f58");
    CBenchOrderRecord record;
    FillBenchOrder(record, nVol, 1, nInterval);
    pControl->CopySettingData(&record);
    return pTask;
}

void BenchColdHeap()
{
#if defined(_WIN32)
    _heapmin();
#else
    malloc_trim(0);
#endif
}
