/*
 * Drives one task through the host's interface while a model of its own works out what the task
 * must hold, and reports the first difference. An operation notes itself in the journal, calls the
 * task, moves the model and hands over to CheckAgainstModel, which compares status, counts and
 * pending slices. What the task sends is read from the batches the fake host recorded, and the
 * time comes from the test clock. Make or MakeFromParam has to give a task before the other
 * operations can run. A stored string can replace the task in the middle of a run (Restart), with
 * the model rebuilt from the same text.
 */
#include "support/TaskHarness.h"

#include "support/OsObjects.h"

#include "MarketStore.h"
#include "fw/Clock.h"
#include "fw/Exception.h"
#include "rule/TradeRule.h"
#include "task/TaskCheckPrice.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>

FW_EXPORT ITradeRule* FW_CDECL GetTradeRule(HWND hOwner, IRuleHost* pHost, int nIgnored, HWND hParent);

typedef CdaTradeRule_Orvel_PartTimeAndVolCheckPrice CTask;

namespace
{
const char kProgressMarker[] = "_#F03=";
// Without the '=' of kProgressMarker: ModelComposedParam cuts the old progress at this shorter
// text, so a string holding "_#F03" but no '=' is cut there too, although ModelProgressItemViews
// finds no progress in it.
const char kOldProgressCut[] = "_#F03";

bool IsBlank(char ch)
{
    // The six characters that isspace takes in the C locale, written out so that neither the
    // locale nor a negative char matters.
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

bool IsDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

FwTime64 AddSaturated(FwTime64 t, long long nSeconds)
{
    // Tested before the addition, so that the sum never leaves the range of the type. With
    // nSeconds 5 and t three below the maximum, t is above max - 5 and the maximum comes back.
    if (nSeconds > 0 && t > std::numeric_limits<FwTime64>::max() - nSeconds)
        return std::numeric_limits<FwTime64>::max();
    if (nSeconds < 0 && t < std::numeric_limits<FwTime64>::min() - nSeconds)
        return std::numeric_limits<FwTime64>::min();
    return t + nSeconds;
}

int ClampInt(long long n)
{
    return n < INT_MIN ? INT_MIN : n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// The local (date, time of day) of a moment, compared as one moment; false without a local time.
struct Moment
{
    long long nDate = 0; // year * 10000 + month * 100 + day, 64-bit so that no year overflows it
    int nTime = 0;
    bool operator<=(const Moment& other) const
    {
        // The date decides first and the time only within one day: 20240305 at 235959 comes before
        // 20240306 at 0.
        return nDate < other.nDate || (nDate == other.nDate && nTime <= other.nTime);
    }
};

bool LocalMoment(FwTime64 t, Moment* pMoment)
{
    struct tm calendar = {};
    if (!FwLocalTime(t, &calendar))
        return false;
    // tm_year counts from 1900 and tm_mon from 0. 5 March 2024, 09:05:07 arrives as 124, 2, 5 and
    // gives nDate 20240305 and nTime 90507, the two numbers that Send passes to CheckSendOrder.
    pMoment->nDate = (static_cast<long long>(calendar.tm_year) + 1900) * 10000 + (calendar.tm_mon + 1) * 100 +
                     calendar.tm_mday;
    pMoment->nTime = calendar.tm_hour * 10000 + calendar.tm_min * 100 + calendar.tm_sec;
    return true;
}

std::string FormatLocal(FwTime64 t, const char* pszFormat, bool* pbOk)
{
    struct tm calendar = {};
    *pbOk = FwLocalTime(t, &calendar);
    if (!*pbOk)
        return std::string();
    char szText[128];
    // strftime returns 0 when the text does not fit, which would give an empty string with *pbOk
    // still true. The stamp format in use here takes 19 characters for a four-digit year, far
    // below the 128.
    const size_t n = std::strftime(szText, sizeof(szText), pszFormat, &calendar);
    return std::string(szText, n);
}

std::string Text(const CString& s)
{
    // The length is passed along, so that a NUL inside the text does not end the copy.
    return std::string(s.GetString(), static_cast<size_t>(s.GetLength()));
}

// The same into strOut, in the room it has.
void AssignText(std::string& strOut, const CString& s)
{
    strOut.assign(s.GetString(), static_cast<size_t>(s.GetLength()));
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    // Only A to Z are folded, whatever the locale; other bytes must match exactly. Texts of
    // different length are never equal, so the loop can index both by one counter.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
    }
    return true;
}

std::string PriceText(double f)
{
    // The largest double has 309 digits before the point; with sign, point, four decimals and the
    // NUL that makes 316 bytes.
    char sz[512];
    std::snprintf(sz, sizeof(sz), "%.4f", f);
    return sz;
}

// The value of field F01 as the task's splitter gives it: each field's marker is searched from the start
// of the field before it (a missing marker leaves an empty value and the search start where it was).
std::string CreateTimeField(const std::string& strParam)
{
    static const char* const kMarkers[3] = {"_#F00=", "_#F01=", "_#F02="};
    size_t nFrom = 0;
    for (int i = 0; i < 2; ++i)
    {
        // In "_#F00=X_#F01=2024-3-5 9:0:0_#F02=ID" the first marker is at 0 and moves nFrom to 6,
        // the second is found at 7, its value starts at 13, and _#F02= at 27 ends it: 14
        // characters.
        const size_t nMarker = strParam.find(kMarkers[i], nFrom);
        if (nMarker == std::string::npos)
        {
            if (i == 1)
                return std::string();
            continue;
        }
        const size_t nStart = nMarker + 6;
        if (i == 1)
        {
            // Searched from nFrom and not from nStart, so that a _#F02= standing before _#F01= is
            // found as well. The end then lies before the start and the value is empty.
            size_t nEnd = strParam.find(kMarkers[2], nFrom);
            if (nEnd == std::string::npos)
                nEnd = strParam.size();
            return nEnd > nStart ? strParam.substr(nStart, nEnd - nStart) : std::string();
        }
        nFrom = nStart;
    }
    return std::string();
}

// "%d-%d-%d %d:%d:%d" with every number required; false when one is missing.
bool ReadSixNumbers(const std::string& s, int (&numbers)[6])
{
    static const char kAfter[5] = {'-', '-', ' ', ':', ':'};
    size_t i = 0;
    for (int k = 0; k < 6; ++k)
    {
        while (i < s.size() && IsBlank(s[i]))
            ++i;
        // One sign belongs to the number. In "2024--3" the first '-' is the separator and the
        // second the sign, so the month is read as -3 and it is left to ModelCreateTime to turn it
        // down.
        size_t nDigits = i;
        if (nDigits < s.size() && (s[nDigits] == '+' || s[nDigits] == '-'))
            ++nDigits;
        if (nDigits >= s.size() || !IsDigit(s[nDigits]))
            return false;
        size_t nEnd = nDigits;
        while (nEnd < s.size() && IsDigit(s[nEnd]))
            ++nEnd;
        numbers[k] = ModelReadInteger(s.substr(i, nEnd - i));
        i = nEnd;
        // Whatever follows the sixth number is not looked at.
        if (k == 5)
            break;
        // The blank of the format stands for any run of blanks, even none: "5+9" reads as day 5
        // and hour 9. The other separators must follow their number at once, so "2024 -3" is
        // refused.
        if (kAfter[k] == ' ')
        {
            while (i < s.size() && IsBlank(s[i]))
                ++i;
        }
        else if (i < s.size() && s[i] == kAfter[k])
            ++i;
        else
            return false;
    }
    return true;
}

// The creation time of a stored string: 0 with the time, or the error it raises.
HRESULT ModelCreateTime(const std::string& strParam, FwTime64* pTime)
{
    int n[6] = {};
    if (!ReadSixNumbers(CreateTimeField(strParam), n))
        return E_FAIL;
    // The day is only held to 1..31, so 31 February passes here and is left to FwMakeLocalTime.
    // The two failures stay apart, since MakeFromParam looks for the exact error value in the log:
    // E_FAIL for unreadable or out-of-range numbers, E_INVALIDARG for a date and time that gives
    // no moment.
    if (n[0] < 1970 || n[1] < 1 || n[1] > 12 || n[2] < 1 || n[2] > 31 || n[3] < 0 || n[3] > 23 || n[4] < 0 ||
        n[4] > 59 || n[5] < 0 || n[5] > 59)
        return E_FAIL;
    struct tm calendar = {};
    calendar.tm_year = n[0] - 1900;
    calendar.tm_mon = n[1] - 1;
    calendar.tm_mday = n[2];
    calendar.tm_hour = n[3];
    calendar.tm_min = n[4];
    calendar.tm_sec = n[5];
    // By mktime's convention a negative value leaves it to the library whether daylight saving
    // time applies.
    calendar.tm_isdst = -1;
    if (!FwMakeLocalTime(&calendar, pTime))
        return E_INVALIDARG;
    return 0;
}
} // namespace

// Reads as atoi does: leading blanks, one sign, then digits up to the first other character.
// "12ab" gives 12, a text without digits 0. Unlike atoi, a number too large for an int has a
// defined result, the nearest int.
int ModelReadInteger(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    bool bNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        bNegative = s[i++] == '-';
    long long n = 0;
    // Digits past the limit are passed over but no longer added, so n stays far inside 64 bits.
    // "99999999999" stops growing at 9999999999, its tenth digit, and ClampInt makes it
    // 2147483647.
    for (; i < s.size() && IsDigit(s[i]); ++i)
        if (n <= 1LL << 32)
            n = n * 10 + (s[i] - '0');
    return ClampInt(bNegative ? -n : n);
}

// Finds the end of the number by hand and shows strtod that part only. Forms that strtod would
// also take are thereby read by their plain decimal start or not at all: "0x10", "inf" and "nan"
// all give 0.
double ModelReadPrice(std::string_view s, bool* pbTiny)
{
    if (pbTiny != nullptr)
        *pbTiny = false;
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    bool bNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        bNegative = s[i++] == '-';
    const size_t nBegin = i;
    while (i < s.size() && IsDigit(s[i]))
        ++i;
    const bool bIntegerDigits = i > nBegin;
    bool bFractionDigits = false;
    if (i < s.size() && s[i] == '.')
    {
        const size_t nPoint = i++;
        while (i < s.size() && IsDigit(s[i]))
            ++i;
        bFractionDigits = i > nPoint + 1;
    }
    // Digits on one side of the point are enough, so "5." and ".5" are prices, while "." alone is
    // not.
    if (!bIntegerDigits && !bFractionDigits)
        return 0.0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        // The exponent counts only when a digit follows it; "5e" and "5e+" both read as 5. The
        // second index j keeps i at the end of the mantissa until that is known.
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < s.size() && IsDigit(s[j]))
        {
            while (j < s.size() && IsDigit(s[j]))
                ++j;
            i = j;
        }
    }
    // strtod reads a terminated text: a short number from a buffer on the stack, a long one from a copy.
    const std::string_view number = s.substr(nBegin, i - nBegin);
    char szShort[64];
    std::string strLong;
    const char* pszNumber = szShort;
    if (number.size() < sizeof(szShort))
    {
        std::memcpy(szShort, number.data(), number.size());
        szShort[number.size()] = '\0';
    }
    else
    {
        strLong.assign(number);
        pszNumber = strLong.c_str();
    }
    // strtod sets errno on a range error but does not clear it on success, so an ERANGE left by an
    // earlier call would make a true zero look like an underflow.
    errno = 0;
    const double f = std::strtod(pszNumber, nullptr);
    // Too large is no price; too small to be held is none either (a true zero keeps its sign).
    if (!std::isfinite(f) || (f == 0.0 && errno == ERANGE))
        return 0.0;
    // Below DBL_MIN a double is subnormal and has lost digits. The value is still returned; the
    // flag lets a caller treat it apart.
    if (std::fabs(f) < DBL_MIN && f != 0.0 && pbTiny != nullptr)
        *pbTiny = true;
    // The sign was read before nBegin and strtod never saw it, so it is put back here; "-0" gives
    // a negative zero.
    return bNegative ? -f : f;
}

bool ModelProgressItems(const std::string& strParam, std::vector<std::string>& items)
{
    // The views point into strParam and are good only as long as that text is; the copies in items
    // belong to the caller.
    std::vector<std::string_view> places;
    const bool bMarker = ModelProgressItemViews(strParam, places);
    items.assign(places.begin(), places.end());
    return bMarker;
}

// Gives the items behind "_#F03=", each of them ended by a comma.
// "_#F03=2,2024/03/05_09:00:20,3,101.5000," has four: sent count, stamp, and one pair of volume
// and price. Text after the last comma is no item, so a string cut off in the middle of a number
// loses that number and does not yield a shorter one. The result is true when the marker is there,
// even with no items behind it.
bool ModelProgressItemViews(std::string_view strParam, std::vector<std::string_view>& items)
{
    items.clear();
    const size_t nMarker = strParam.find(kProgressMarker);
    if (nMarker == std::string_view::npos)
        return false;
    size_t nStart = nMarker + 6;
    items.reserve(static_cast<size_t>(
        std::count(strParam.begin() + static_cast<std::ptrdiff_t>(nStart), strParam.end(), ',')));
    for (size_t i = nStart; i < strParam.size(); ++i)
    {
        if (strParam[i] == ',')
        {
            items.push_back(strParam.substr(nStart, i - nStart));
            nStart = i + 1;
        }
    }
    return true;
}

// This form owns its host and records. The later initialisers read through m_pOwnHost and
// m_pOwnRecords, so those two have to be built first.
CTaskHarness::CTaskHarness(CTestClock& clock, HWND hParent)
    : m_clock(clock), m_hParent(hParent), m_pOwnHost(new CFakeHost), m_pHost(m_pOwnHost.get()),
      m_pOwnRecords(new CHostKeptRecords), m_record(m_pOwnRecords->record),
      m_hostState(m_pOwnRecords->states[0]), m_hostInfo(m_pOwnRecords->infos[0])
{
    m_strJournal.reserve(1024);
}

// Host, rule, records and room are the caller's and have to outlive the harness, since the
// destructor still swaps the buffers back into the room. No parent window is needed as long as a
// rule is handed in, because only GetTradeRule takes it.
CTaskHarness::CTaskHarness(CTestClock& clock, CFakeHost& host, ITradeRule* pRule, CHostKeptRecords& records,
                           Room* pRoom)
    : m_clock(clock), m_hParent(nullptr), m_pRoom(pRoom), m_pHost(&host), m_pSharedRule(pRule),
      m_record(records.record), m_hostState(records.states[0]), m_hostInfo(records.infos[0])
{
    SwapRoom();
    m_strJournal.reserve(1024);
}

CTaskHarness::~CTaskHarness()
{
    // The task goes before the rule that made it, and the room gets its buffers back once nothing
    // uses them.
    ReleaseTask();
    ReleaseRule();
    SwapRoom();
}

// Trades the harness's containers for those of the room. Clearing a vector keeps its memory, so
// harnesses that follow each other on one room work in buffers that have already grown. The
// constructor calls this to borrow them and the destructor to return them; without a room it does
// nothing.
void CTaskHarness::SwapRoom()
{
    if (m_pRoom == nullptr)
        return;
    Room& room = *m_pRoom;
    m_pending.swap(room.pending);
    m_due.swap(room.due);
    m_kept.swap(room.kept);
    m_batchIDs.swap(room.batchIDs);
    m_seen.swap(room.seen);
    m_strJournal.swap(room.strJournal);
    m_strParam.swap(room.strParam);
    m_strLastParam.swap(room.strLastParam);
    m_strExpected.swap(room.strExpected);
    // Both sides emptied: the harness starts with nothing of the input before, the room keeps nothing of
    // the harness's.
    for (auto* pSlices : {&m_pending, &m_due, &m_kept, &room.pending, &room.due, &room.kept})
        pSlices->clear();
    for (auto* pText : {&m_strJournal, &m_strParam, &m_strLastParam, &m_strExpected, &room.strJournal,
                        &room.strParam, &room.strLastParam, &room.strExpected})
        pText->clear();
    m_batchIDs.clear();
    room.batchIDs.clear();
    m_seen.clear();
    room.seen.clear();
}

// Returns false so that a caller can write "return Fail(...)". Only the first text is kept: once
// task and model have parted, later differences are mostly consequences of it.
bool CTaskHarness::Fail(const std::string& strWhat)
{
    if (m_strFailure.empty())
        m_strFailure = strWhat;
    return false;
}

void AppendPiece(std::string& strOut, std::string_view strPiece)
{
    strOut += strPiece;
}

void AppendPiece(std::string& strOut, long long nPiece)
{
    // The longest long long takes 20 characters with its sign. to_chars writes no NUL, so the
    // length comes from the end it returns.
    char szNumber[24];
    const std::to_chars_result end = std::to_chars(szNumber, szNumber + sizeof(szNumber), nPiece);
    strOut.append(szNumber, end.ptr);
}

std::string CTaskHarness::Journal() const
{
    return m_strJournal;
}

// Lets go of the rule of the life before and gets the next one. A shared rule is simply taken up
// again, without a call to GetTradeRule.
bool CTaskHarness::NewRule()
{
    ReleaseRule();
    m_pRule = m_pSharedRule != nullptr
                  ? m_pSharedRule
                  : GetTradeRule(reinterpret_cast<HWND>(0x4711), &m_pHost->ruleHost, 0, m_hParent);
    return m_pRule != nullptr || Fail("GetTradeRule gave no rule");
}

void CTaskHarness::ReleaseRule()
{
    // A shared rule belongs to whoever passed it in: it is forgotten here, not released.
    if (m_pRule != nullptr && m_pRule != m_pSharedRule)
        m_pRule->Release();
    m_pRule = nullptr;
}

void CTaskHarness::ReleaseTask()
{
    if (m_pTask != nullptr)
        static_cast<ITradeTask*>(m_pTask)->Release();
    // Cleared so that the destructor does not release a second time what Finish or Restart has
    // already released.
    m_pTask = nullptr;
}

void MarkUnwritten(CString& strText)
{
    // Empties what an earlier call left in the text, so that a call which writes nothing is seen
    // as an empty text and not as the old answer, which might well be right.
    if (strText.IsEmpty())
        return;
    char* pch = strText.GetBufferToOverwrite(1); // its own buffer, which has the room
    pch[0] = '\0';
    strText.ReleaseBuffer(0);
}

const TaskState& CTaskHarness::HostTaskState(ITradeTask* pTask)
{
    TaskState& state = m_hostState;
    // Values the model does not reach, set before the call so that a field GetTaskState leaves
    // alone shows as a difference. The returned reference is to the one m_hostState, which the
    // next call overwrites.
    state.m_nStatus = state.m_nPrevStatus = state.m_nSentCount = state.m_nSentVol = -12345;
    MarkUnwritten(state.m_strParam);
    pTask->GetTaskState(&state);
    return state;
}

int CTaskHarness::ModelLot() const
{
    // Without symbol information a lot is one unit. The symbol information itself may give 0 or
    // less, which is why the divisions by this value are made only behind a test for nLot > 0.
    return m_order.bSymbolInfo ? m_order.nLot : 1;
}

// The price a slice must carry. With m_eWPT 0 it is the order's own price; otherwise it lies
// m_nSpread ticks from the reference price, up for a buy and down for a sell, and the other way
// round for a negative spread. From 100 with a tick of 0.5 and a spread of 3, 'B' gives 101.5 and
// 'S' 98.5.
double CTaskHarness::ModelOrderPrice(double fRefPrice) const
{
    if (m_order.eWPT == 0)
        return m_order.fPrice;
    int nUp = 1;
    if ((m_order.eBS == 'B' && m_order.nSpread < 0) || (m_order.eBS == 'S' && m_order.nSpread >= 0))
        nUp = 0;
    // Widened before the sign is changed, since -INT_MIN does not fit in an int.
    const long long nSteps = m_order.nSpread < 0 ? -static_cast<long long>(m_order.nSpread) : m_order.nSpread;
    double fPrevious = fRefPrice, fPrice = fRefPrice;
    const CFakeServices& services = m_pHost->services;
    for (long long i = 0; i < nSteps; ++i)
    {
        // One tick at a time, because the tick function may give another step at each price. With
        // the fixed tick too, repeated addition can round differently from one multiplication, and
        // CheckAgainstModel compares prices exactly.
        if (services.tickFunction)
            fPrice = services.tickFunction(nUp, fPrevious);
        else
            fPrice = nUp ? fPrevious + services.fTick : fPrevious - services.fTick;
        // A step that no longer moves the price ends the walk, so a huge spread does not keep the
        // loop running at a price it cannot leave.
        if (std::fabs(fPrevious - fPrice) < 1e-9)
            break;
        fPrevious = fPrice;
    }
    return fPrice;
}

void FillHarnessOrder(CHostOrderRecord& record, const HarnessOrder& order)
{
    // Called first, so that the values of the HarnessOrder below win over what it set.
    FillTypicalOrder(record);
    record.m_nVol = order.nVol;
    record.m_nVolDivide = order.nDivide;
    record.m_nInterval = order.nInterval;
    record.m_eBS = order.eBS;
    record.m_eWPT = order.eWPT;
    record.m_nSpread = order.nSpread;
    record.m_fPrice = order.fPrice;
    record.m_strProdID = order.strProdID.c_str();
}

void CTaskHarness::UseOrder(const HarnessOrder& order)
{
    m_order = order;
    FillHarnessOrder(m_record, order);
    m_pHost->symbolInfo.nLot = order.nLot;
    // The lot is stored in any case; a null pointer here is what makes the host know no symbol
    // information.
    m_pHost->services.pSymbolInfo = order.bSymbolInfo ? &m_pHost->symbolInfo : nullptr;
    const int nLot = ModelLot();
    // Whole lots only: a volume of 2500 with lots of 1000 is an order of 2. This is the ceiling
    // CheckAgainstModel holds received and pending lots to.
    m_nOrderLots = nLot > 0 ? order.nVol / nLot : 0;
}

bool CTaskHarness::Make(const HarnessOrder& order)
{
    UseOrder(order);
    if (order.bSymbolInfo)
        Note("MakeTask vol ", order.nVol, " divide ", order.nDivide, " interval ", order.nInterval, " lot ",
             order.nLot, " wpt ", order.eWPT, " spread ", order.nSpread, " at ", m_clock.Now());
    else
        Note("MakeTask vol ", order.nVol, " divide ", order.nDivide, " interval ", order.nInterval,
             " lot none wpt ", order.eWPT, " spread ", order.nSpread, " at ", m_clock.Now());
    if (!NewRule())
        return false;

    ITradeTask* pTask = nullptr;
    const int nResult = m_pRule->MakeTask(&m_record, &pTask);
    // A slice size of 0 has to be refused, so true here means that the refusal came and not that
    // there is a task.
    if (order.nDivide == 0)
        return nResult == 0 && pTask == nullptr ? true : Fail("MakeTask took a slice size of 0");
    if (nResult == 0 || pTask == nullptr)
        return Fail("MakeTask refused a valid order");
    m_pTask = static_cast<CTask*>(pTask);
    // The numbers as the model uses them: 1 waits for a quote, 4 has slices to send, 8 is
    // finished, 16 is an order that cannot be sent, 0 is stopped.
    m_nStatus = m_nPrevStatus = 1;
    m_nSentCount = 0;
    m_nSentVol = 0;
    m_pending.clear();
    m_tCreateTime = m_clock.Now();
    m_bLotsBounded = true;
    const int nLot = ModelLot();
    m_nOrderLots = nLot > 0 ? order.nVol / nLot : 0;
    // A shared host may still hold batches of earlier tasks; only those after this mark count as
    // this task's.
    m_nBatchesSeen = m_pHost->sender.batches.size();
    // The model cannot foretell the parameter string of a new task, so it takes the task's own.
    // ModelComposedParam later builds on its part before the progress.
    AssignText(m_strParam, HostTaskState(pTask).m_strParam);
    return CheckAgainstModel("MakeTask");
}

// Sets the model to what a task restored from these items must hold: item 0 is the sent count,
// item 1 the stamp, which is not used, and from item 2 on come pairs of volume and price. The
// stored numbers are not believed beyond the order. For 10 lots in steps of 3 there are at most 4
// slices; a stored count of 2 means 6 lots sent, and pending pairs of 3 and 3 become 3 and 1.
void CTaskHarness::ModelRestore(const std::string& strParam, const std::vector<std::string_view>& items)
{
    m_strParam = strParam;
    m_nStatus = m_nPrevStatus = 1;
    m_nSentCount = 0;
    m_nSentVol = 0;
    m_pending.clear();
    if (items.size() < 2)
        return; // no progress: a fresh task
    // Every slice sent is taken as the size the slicing gives (a step, or the whole volume when the step
    // is below one lot), up to the total; without a lot size nothing is counted. The sent count is held
    // to the number of slices the order is cut into, the pending lots to what was not sent.
    const int nLot = ModelLot();
    long long nTotal = 0;
    long long nMaxSlices = INT_MAX;
    long long nPerSlice = 0;
    if (nLot > 0)
    {
        nTotal = m_order.nVol / nLot;
        const long long nStep = m_order.nDivide / nLot;
        nPerSlice = nStep >= 1 ? nStep : nTotal;
        // Rounded up, so that the smaller last slice counts as well: 10 lots in steps of 3 give
        // (10 + 2) / 3 = 4.
        nMaxSlices = nTotal < 1 ? 0 : nStep >= 1 ? (nTotal + nStep - 1) / nStep : 1;
    }
    const long long nStored = ModelReadInteger(items[0]);
    m_nSentCount = static_cast<int>(std::clamp(nStored, 0LL, nMaxSlices));
    // The minimum accounts for that last slice: 4 slices of 3 would be 12 lots, but only 10 exist.
    if (nLot > 0)
        m_nSentVol = ClampInt(std::min(nPerSlice * m_nSentCount, nTotal));
    long long nRoom = nLot > 0 ? nTotal - m_nSentVol : INT_MAX;
    FwTime64 tSend = m_clock.Now();
    m_pending.reserve(items.size() / 2);
    // Stops before a volume that has no price behind it.
    for (size_t i = 2; i + 1 < items.size(); i += 2)
    {
        const long long nVol = ModelReadInteger(items[i]);
        const long long nKeep = nVol < 1 ? 0 : std::min(nVol, nRoom);
        // A pair without a positive volume, or one met when no lots are left, is dropped and takes
        // no place in the timing.
        if (nKeep <= 0)
            continue;
        nRoom -= nKeep;
        ModelSlice slice;
        slice.nVol = static_cast<int>(nKeep);
        slice.fPrice = ModelReadPrice(items[i + 1]);
        // Pending slices are timed afresh from now, one interval apart, whatever times they had
        // before. The string carries no batch ids, so none is set.
        slice.tSend = tSend;
        tSend = AddSaturated(tSend, m_order.nInterval);
        m_pending.push_back(slice);
    }
    // An order below one lot is an error order. Nothing pending: done when the volume is all sent or
    // anything was sent (the rest was cancelled); watching again when nothing went out yet (also without a
    // lot size, as before the restart).
    m_nPrevStatus = 1;
    if (nLot > 0 && nTotal < 1)
        m_nStatus = 16;
    else if (!m_pending.empty())
        m_nStatus = 4;
    else
        m_nStatus = (nLot > 0 && m_nSentVol == nTotal) || m_nSentCount > 0 ? 8 : 1;
}

// Works out first what the string must lead to, then makes the call and checks one of four
// outcomes: an empty string makes a new order, a string without _#F02= or a slice size of 0 is
// refused, an unreadable creation time is refused and logged, and anything else brings a task
// back. *pbMade tells whether there is a task; true with *pbMade false is a refusal that was
// right.
bool CTaskHarness::MakeFromParam(const HarnessOrder& order, const std::string& strParam, bool* pbMade)
{
    *pbMade = false;
    UseOrder(order);
    Note("MakeTaskByParam (", strParam.size(), " bytes)");
    if (!NewRule())
        return false;

    // What the model expects of the string.
    HRESULT hrExpected = 0;
    // Settled before the creation time is looked at, so a string that has both defects is expected
    // to be refused without an error line.
    bool bRefused = order.nDivide == 0 || strParam.empty() || strParam.find("_#F02=") == std::string::npos;
    FwTime64 tCreate = 0;
    if (!bRefused)
        hrExpected = ModelCreateTime(strParam, &tCreate);

    // The error line a string whose creation time cannot be read must leave, watched for during the call.
    char szError[16];
    std::snprintf(szError, sizeof(szError), "0x%08X", static_cast<unsigned int>(hrExpected));
    const std::string strErrorLine =
        hrExpected != 0 ? "CdaTradeRule_Orvel_PartTimeAndVol::MakeTaskByParam error " + std::string(szError)
                        : std::string();
    if (hrExpected != 0)
        m_pHost->logger.Watch(strErrorLine, true);
    const int nBoxesBefore = CountOsObjects().nMessageBoxes;
    ITradeTask* pTask = nullptr;
    // Start values that are no valid answer, so that an output left unwritten fails the
    // comparisons below.
    int bSending = -1;
    HRESULT hrRaised = 0;
    int nResult = -1;
    const CString strStored(strParam.data(), static_cast<int>(strParam.size()));
    try
    {
        // Caught and kept as a value, so that an error passing through to the host becomes a
        // reported failure and does not end the test run.
        nResult = m_pRule->MakeTaskByParam(strStored, &m_record, &pTask, &bSending);
    }
    catch (const CFwException& e)
    {
        hrRaised = e.GetResult();
    }
    const int nErrorLines = m_pHost->logger.nWatched;
    m_pHost->logger.Watch({});
    if (strParam.empty())
    {
        // An empty stored string is a new order.
        if (order.nDivide == 0)
            return nResult == 0 && pTask == nullptr ? true : Fail("MakeTaskByParam took a slice size of 0");
        if (nResult == 0 || pTask == nullptr || bSending != 0)
            return Fail("MakeTaskByParam refused an empty stored string");
        m_pTask = static_cast<CTask*>(pTask);
        *pbMade = true;
        ModelRestore(std::string(), {});
        m_tCreateTime = m_clock.Now();
        AssignText(m_strParam, HostTaskState(pTask).m_strParam);
        m_bLotsBounded = false;
        m_nBatchesSeen = m_pHost->sender.batches.size();
        return CheckAgainstModel("MakeTaskByParam");
    }
    if (bRefused)
    {
        if (hrRaised != 0 || nResult != 0 || pTask != nullptr || bSending != 0)
            return Fail("MakeTaskByParam took a string it must refuse");
        // A count of -1 means that this window system does not record boxes, and then none can be
        // asked for.
        if (order.nDivide == 0 && nBoxesBefore >= 0 && CountOsObjects().nMessageBoxes != nBoxesBefore + 1)
            return Fail("a slice size of 0 showed no error box");
        // The count is that of the whole store, so this check needs no other task to be holding a
        // symbol at the time.
        return CMarketStore::Get().OpenHandleCount() == 0 ? true
                                                          : Fail("a refused task left a symbol handle");
    }
    if (hrRaised != 0)
        return Fail("MakeTaskByParam let an error reach the host");
    if (hrExpected != 0)
    {
        // The creation time cannot be read: no task, the failure value and the error in the log.
        if (nResult != 0 || pTask != nullptr || bSending != 0)
            return Fail("MakeTaskByParam made a task of a string whose creation time cannot be read");
        if (nErrorLines != 1)
            return Fail("MakeTaskByParam did not log the error " + std::string(szError));
        return CMarketStore::Get().OpenHandleCount() == 0
                   ? true
                   : Fail("a task that raised an error kept its symbol");
    }
    if (hrRaised != 0 || nResult == 0 || pTask == nullptr)
    {
        std::ostringstream s;
        s << "MakeTaskByParam refused a valid stored string (result " << nResult << ", error 0x" << std::hex
          << static_cast<unsigned long>(hrRaised) << ")";
        return Fail(s.str());
    }
    m_pTask = static_cast<CTask*>(pTask);
    *pbMade = true;
    std::vector<std::string_view> items;
    ModelProgressItemViews(strParam, items);
    ModelRestore(strParam, items);
    m_tCreateTime = tCreate;
    // What an earlier life of the task handed out, as the restore counts it; from now on the lots
    // received and pending stay within the order.
    m_bLotsBounded = true;
    m_nReceivedSlices = m_nSentCount;
    m_nReceivedLots = m_nSentVol;
    m_nBatchesSeen = m_pHost->sender.batches.size();
    // The flag must be set exactly when the restored task has slices to send, which is status 4.
    if (bSending != ((m_nStatus & 4) != 0 ? 1 : 0))
        return Fail("the sending flag of MakeTaskByParam does not match the restored status");

    // The identity is the text between the markers.
    const size_t nStart = strParam.find("_#F02=") + 6;
    size_t nEnd = strParam.find(kProgressMarker);
    if (nEnd == std::string::npos)
        nEnd = strParam.size();
    const std::string strIdentity = nEnd > nStart ? strParam.substr(nStart, nEnd - nStart) : std::string();
    if (Text(pTask->GetTaskID()) != strIdentity)
        return Fail("the restored identity is not the text between _#F02= and _#F03=");
    return CheckAgainstModel("MakeTaskByParam");
}

// Compares all that can be seen of the task with the model and changes neither. The sent count is
// checked twice, against the model's own count and against the slices that reached the sender, so
// an error shared by task and model would still show against the sender.
bool CTaskHarness::CheckAgainstModel(const char* pszAfter)
{
    // Made only for a failure's message.
    const auto after = [pszAfter] { return std::string(" after ") + pszAfter; };
    if (m_pTask == nullptr)
        return Fail("no task" + after());
    ITradeTask* pTask = m_pTask;
    if (pTask->GetStatus() != m_nStatus)
        return Fail("status " + std::to_string(pTask->GetStatus()) + ", model " + std::to_string(m_nStatus) +
                    after());
    const TaskState& state = HostTaskState(pTask);
    if (state.m_nStatus != m_nStatus || state.m_nPrevStatus != m_nPrevStatus)
        return Fail("status/previous " + std::to_string(state.m_nStatus) + "/" +
                    std::to_string(state.m_nPrevStatus) + ", model " + std::to_string(m_nStatus) + "/" +
                    std::to_string(m_nPrevStatus) + after());
    if (state.m_nSentCount != m_nSentCount)
        return Fail("m_nSentCount " + std::to_string(state.m_nSentCount) + ", model " +
                    std::to_string(m_nSentCount) + after());
    if (state.m_nSentCount != ClampInt(m_nReceivedSlices))
        return Fail("m_nSentCount " + std::to_string(state.m_nSentCount) + " but the host received " +
                    std::to_string(m_nReceivedSlices) + " slices" + after());
    // Without a positive lot size the model does not count lots, so the volume is left out.
    if (ModelLot() > 0 && state.m_nSentVol != m_nSentVol)
        return Fail("m_nSentVol " + std::to_string(state.m_nSentVol) + ", model " +
                    std::to_string(m_nSentVol) + after());

    const CZiridiOrderArray& orders = m_pTask->PeekOrders();
    if (orders.GetSize() != static_cast<INT_PTR>(m_pending.size()))
        return Fail(std::to_string(orders.GetSize()) + " slices pending, model " +
                    std::to_string(m_pending.size()) + after());
    long long nPendingLots = 0;
    for (size_t i = 0; i < m_pending.size(); ++i)
    {
        const CZiridiOrder* p = orders[static_cast<INT_PTR>(i)];
        const ModelSlice& m = m_pending[i];
        if (p == nullptr)
            return Fail("a null slice pending" + after());
        const bool bSameBatch =
            static_cast<size_t>(p->m_strBatchID.GetLength()) == m.strBatchID.size() &&
            std::memcmp(p->m_strBatchID.GetString(), m.strBatchID.data(), m.strBatchID.size()) == 0;
        // Times and prices must agree to the last bit; the model makes them by the same steps and
        // allows no tolerance.
        if (p->m_nOrderVol != m.nVol || p->m_tSendTime != m.tSend || !(p->m_fOrderPrice == m.fPrice) ||
            !bSameBatch)
        {
            std::ostringstream s;
            s << "pending slice " << i << ": " << p->m_nOrderVol << " lots at " << p->m_tSendTime << " price "
              << PriceText(p->m_fOrderPrice) << " batch '" << Text(p->m_strBatchID) << "', model " << m.nVol
              << " lots at " << m.tSend << " price " << PriceText(m.fPrice) << " batch '" << m.strBatchID
              << "'" << after();
            return Fail(s.str());
        }
        nPendingLots += m.nVol;
    }
    // CheckBatches moves the mark past the batches it has examined. One more here means that a
    // call other than CheckSendOrder sent something, or that it came unasked.
    if (m_pHost->sender.batches.size() != m_nBatchesSeen)
        return Fail("SendOrders was called" + after());
    // No lot may go out twice or be invented. With 10 lots and 6 received, 4 pending pass and 5
    // fail; fewer are allowed, because a cancel takes lots away for good.
    if (m_bLotsBounded && ModelLot() > 0 && m_nOrderLots >= 0 &&
        m_nReceivedLots + nPendingLots > m_nOrderLots)
        return Fail("the host received " + std::to_string(m_nReceivedLots) + " lots and " +
                    std::to_string(nPendingLots) + " are pending, but the order has " +
                    std::to_string(m_nOrderLots) + after());
    return true;
}

// Holds the SendOrders calls since the last mark to the slices that were due: one call with
// exactly these in this order, or no call at all when nothing was due. An empty batch would
// therefore fail too.
bool CTaskHarness::CheckBatches(const std::vector<ModelSlice>& expected, const char* pszAfter)
{
    // Made only for a failure's message.
    const auto after = [pszAfter] { return std::string(" after ") + pszAfter; };
    const auto& batches = m_pHost->sender.batches;
    const size_t nNew = batches.size() - m_nBatchesSeen;
    if (nNew != (expected.empty() ? 0u : 1u))
        return Fail(std::to_string(nNew) + " SendOrders calls, model " + (expected.empty() ? "0" : "1") +
                    after());
    if (expected.empty())
        return true;
    const CSentBatches::Batch batch = batches.back();
    m_nBatchesSeen = batches.size();
    if (batch.size() != expected.size())
        return Fail("a batch of " + std::to_string(batch.size()) + " slices, model " +
                    std::to_string(expected.size()) + after());
    // The first place that holds a slice of an earlier place (none: the batch's size), from the places
    // sorted by slice: what a set of the slices seen so far finds at that place, without a set.
    m_seen.clear();
    // With slices A, B, A at places 0, 1, 2 the sorted pairs are (A,0), (A,2), (B,1), if A sorts
    // first. The neighbours with the same slice give place 2, the first repeat.
    for (size_t i = 0; i < batch.size(); ++i)
        m_seen.emplace_back(batch[i].pOrder, i);
    const auto bySlice =
        [](const std::pair<const CZiridiOrder*, size_t>& a, const std::pair<const CZiridiOrder*, size_t>& b)
    { return a.first != b.first ? std::less<const CZiridiOrder*>()(a.first, b.first) : a.second < b.second; };
    std::sort(m_seen.begin(), m_seen.end(), bySlice);
    size_t nFirstTwice = batch.size();
    for (size_t k = 1; k < m_seen.size(); ++k)
        if (m_seen[k].first == m_seen[k - 1].first)
            nFirstTwice = std::min(nFirstTwice, m_seen[k].second);
    for (size_t i = 0; i < batch.size(); ++i)
    {
        const SentSlice& s = batch[i];
        const ModelSlice& m = expected[i];
        if (i == nFirstTwice)
            return Fail("one slice twice in a batch" + after());
        if (s.nOrderVol != m.nVol || s.tSendTime != m.tSend || !(s.fOrderPrice == m.fPrice) ||
            s.strBatchID != m.strBatchID)
        {
            std::ostringstream o;
            o << "sent slice " << i << ": " << s.nOrderVol << " lots at " << s.tSendTime << " price "
              << PriceText(s.fOrderPrice) << ", model " << m.nVol << " lots at " << m.tSend << " price "
              << PriceText(m.fPrice) << after();
            return Fail(o.str());
        }
        // Counted from the batch and not from the model, so that CheckAgainstModel has a second
        // source for the sent count and the lots.
        ++m_nReceivedSlices;
        m_nReceivedLots += s.nOrderVol;
    }
    return true;
}

// Hands the task a quote. pfRefPrice is the reference price the model shall use, or null when the
// caller does not know it; bSymbolKnown says whether the directory can give one. Only a task in
// status 1 may act, and the model then adds the slices the quote must create.
bool CTaskHarness::Quote(const QuoteRecord& quote, const double* pfRefPrice, bool bSymbolKnown)
{
    if (pfRefPrice != nullptr)
        Note("CheckTask at ", m_clock.Now(), " price ", PriceText(*pfRefPrice));
    else
        Note("CheckTask at ", m_clock.Now());
    if (m_pTask == nullptr)
        return Fail("Quote without a task");
    // Neither 7 nor the text "untouched" is an answer of the task, so each output shows whether
    // the call wrote to it.
    int bHandled = 7, bStarted = 7;
    CString strBatch = HostStrings().Make("untouched");
    const int nResult = static_cast<ITradeTask*>(m_pTask)->CheckTask(&quote, &bHandled, &bStarted, &strBatch);
    if (m_nStatus != 1)
    {
        if (nResult != 0 || bHandled != 7 || bStarted != 7 || Text(strBatch) != "untouched")
            return Fail("CheckTask acted in status " + std::to_string(m_nStatus));
        return CheckAgainstModel("CheckTask");
    }
    if (!m_order.bSymbolInfo)
    {
        // Here the call returns 0 and leaves both flags alone, yet has written a batch id; 36 is
        // the length of a GUID text.
        if (nResult != 0 || bHandled != 7 || bStarted != 7 || strBatch.GetLength() != 36)
            return Fail("CheckTask without symbol information: not the defined result");
        return CheckAgainstModel("CheckTask");
    }
    if (nResult != 1 || bHandled != 1 || strBatch.GetLength() != 36)
        return Fail("CheckTask in status 1 did not act on the quote");
    m_batchIDs.push_back(Text(strBatch));
    const std::string& strBatchID = m_batchIDs.back();

    const int nLot = ModelLot();
    // An order that cannot be sent: ticks from a price the directory cannot give, or less than one lot.
    if (nLot > 0 && ((m_order.eWPT != 0 && !bSymbolKnown) || m_order.nVol / nLot < 1))
    {
        if (bStarted != 7 || !m_pTask->PeekOrders().IsEmpty())
            return Fail("CheckTask started an order that cannot be sent");
        m_nPrevStatus = 1;
        m_nStatus = 16;
        return CheckAgainstModel("CheckTask");
    }
    // The slices the quote adds, at the end of the pending ones.
    const size_t nFirstAdded = m_pending.size();
    if (nLot > 0)
    {
        const long long nTotal = m_order.nVol / nLot;
        // A volume of 10000 in slices of 3000 with lots of 1000 gives nTotal 10 and nStep 3, so
        // nCount 3 and nRest 1, raised to 4 slices of 3, 3, 3 and 1. A step below one lot puts the
        // whole volume into a single slice.
        const long long nStep = m_order.nDivide / nLot;
        long long nCount = 1, nRest = 0;
        if (nStep >= 1)
        {
            nCount = nTotal / nStep;
            nRest = nTotal % nStep;
            if (nRest > 0)
                ++nCount;
        }
        const double fRef = pfRefPrice != nullptr ? *pfRefPrice : 0.0;
        const double fOrderPrice = ModelOrderPrice(fRef);
        FwTime64 t = m_clock.Now();
        m_pending.reserve(nFirstAdded + static_cast<size_t>(nCount));
        for (long long i = 0; i < nCount; ++i)
        {
            ModelSlice& slice = m_pending.emplace_back();
            slice.tSend = t;
            // The first slice is due at once, each further one m_nInterval seconds later.
            t = AddSaturated(t, m_order.nInterval);
            slice.nVol = static_cast<int>(nStep >= 1 ? nStep : nTotal);
            slice.strBatchID = strBatchID;
            slice.fPrice = fOrderPrice;
        }
        // Only the last slice takes the remainder; until here it carries a full step like the
        // others.
        if (nRest > 0 && m_pending.size() > nFirstAdded)
            m_pending.back().nVol = static_cast<int>(nRest);
    }
    // Without a known reference price the task's own prices are taken, once they are finite and agree.
    const size_t nAdded = m_pending.size() - nFirstAdded;
    if (pfRefPrice == nullptr && nAdded != 0)
    {
        const CZiridiOrderArray& orders = m_pTask->PeekOrders();
        const INT_PTR nFirst = orders.GetSize() - static_cast<INT_PTR>(nAdded);
        // The price of the first added slice is taken for all of them, so CheckAgainstModel still
        // finds a slice priced differently from its neighbours.
        const double fPrice = nFirst >= 0 ? orders[nFirst]->m_fOrderPrice : 0.0;
        if (nFirst < 0 || !std::isfinite(fPrice))
        {
            // The model as before the quote, with the failure.
            m_pending.resize(nFirstAdded);
            return Fail(nFirst < 0 ? std::string("CheckTask made fewer slices than the model")
                                   : "a slice priced " + PriceText(fPrice));
        }
        for (size_t i = nFirstAdded; i < m_pending.size(); ++i)
            m_pending[i].fPrice = fPrice;
    }
    if (nLot > 0)
    {
        if (bStarted != 1)
            return Fail("CheckTask did not set the started flag");
        m_nPrevStatus = 1;
        m_nStatus = 4;
    }
    return CheckAgainstModel("CheckTask");
}

// Calls CheckSendOrder as a host does, with a moment given as local date and time of day. A moment
// without a local time, or with a year too large for the int date, cannot be passed on and is a
// failure of the test itself.
bool CTaskHarness::Send(FwTime64 tMoment)
{
    Moment given;
    if (!LocalMoment(tMoment, &given) || given.nDate > INT_MAX || given.nDate < INT_MIN)
        return Fail("the harness cannot pass the moment " + std::to_string(tMoment));
    const int nDate = static_cast<int>(given.nDate);
    Note("CheckSendOrder ", nDate, " ", given.nTime, " (clock ", m_clock.Now(), ")");
    if (m_pTask == nullptr)
        return Fail("Send without a task");
    int bSent = 7, bFinished = 7;
    const int nResult =
        static_cast<ITradeTask*>(m_pTask)->CheckSendOrder(nDate, given.nTime, &bSent, &bFinished);
    // A finished task in status 8 does not belong here: with nothing pending it must still answer
    // that it is finished, which the code further down expects.
    if (m_nStatus == 0 || (m_pending.empty() && (m_nStatus == 1 || m_nStatus == 16)))
    {
        // A stopped task hands nothing out; one with nothing sliced is not finished.
        if (!CheckBatches({}, "CheckSendOrder while stopped"))
            return false;
        if (nResult == 0 || bSent != 0 || bFinished != 0)
            return Fail("CheckSendOrder while stopped: not the defined result");
        return CheckAgainstModel("CheckSendOrder while stopped");
    }
    std::vector<ModelSlice>& due = m_due;
    std::vector<ModelSlice>& kept = m_kept;
    due.clear();
    kept.clear();
    due.reserve(m_pending.size());
    kept.reserve(m_pending.size());
    for (ModelSlice& slice : m_pending)
    {
        Moment at;
        // Compared as local date and time, the form the task is given, and not as seconds. A slice
        // whose time has no local form is never due and stays pending. Slices keep their order in
        // both lists.
        if (LocalMoment(slice.tSend, &at) && at <= given)
            due.push_back(std::move(slice));
        else
            kept.push_back(std::move(slice));
    }
    if (nResult == 0)
        return Fail("CheckSendOrder returned 0");
    // Done before the counts move, so that a wrong batch is reported as such and not as a wrong
    // count.
    if (!CheckBatches(due, "CheckSendOrder"))
        return false;
    m_nSentCount = ClampInt(static_cast<long long>(m_nSentCount) + static_cast<long long>(due.size()));
    for (const ModelSlice& slice : due)
        m_nSentVol = ClampInt(m_nSentVol + slice.nVol);
    m_pending.swap(kept);
    if (bSent != (due.empty() ? 0 : 1))
        return Fail("sent flag " + std::to_string(bSent) + " for " + std::to_string(due.size()) +
                    " due slices");
    if (bFinished != (m_pending.empty() ? 1 : 0))
        return Fail("finished flag " + std::to_string(bFinished) + " with " +
                    std::to_string(m_pending.size()) + " slices pending");
    // A finished task that is asked again comes through here as well, and its previous status then
    // becomes 8 too.
    if (m_pending.empty())
    {
        m_nPrevStatus = m_nStatus;
        m_nStatus = 8;
    }
    return CheckAgainstModel("CheckSendOrder");
}

// Gives the matching slices new times from now on; an empty id matches all. Slices that do not
// match keep their time and take no place in the row: with now 1000, an interval of 10 and batches
// A, B, A, the id A gives 1000, unchanged, 1010.
void CTaskHarness::RetimeMatching(const std::string& strBatchID, bool* pbAny)
{
    *pbAny = false;
    FwTime64 t = m_clock.Now();
    for (ModelSlice& slice : m_pending)
    {
        if (strBatchID.empty() || EqualNoCase(slice.strBatchID, strBatchID))
        {
            slice.tSend = t;
            t = AddSaturated(t, m_order.nInterval);
            *pbAny = true;
        }
    }
}

bool CTaskHarness::Stop()
{
    Note("SetStatusStartStop(0)");
    if (m_pTask == nullptr)
        return Fail("Stop without a task");
    static_cast<ITradeTask*>(m_pTask)->SetStatusStartStop(0);
    // A second stop changes nothing. Otherwise the previous status would become 0 and a start
    // could not bring back the one from before.
    if (m_nStatus != 0)
    {
        m_nPrevStatus = m_nStatus;
        m_nStatus = 0;
    }
    return CheckAgainstModel("stop");
}

bool CTaskHarness::Start(int nArgument)
{
    Note("SetStatusStartStop(", nArgument, ") at ", m_clock.Now());
    if (m_pTask == nullptr)
        return Fail("Start without a task");
    static_cast<ITradeTask*>(m_pTask)->SetStatusStartStop(nArgument);
    // An argument of 0 is a stop and follows the same rule as Stop.
    if (nArgument == 0)
    {
        if (m_nStatus != 0)
        {
            m_nPrevStatus = m_nStatus;
            m_nStatus = 0;
        }
    }
    else if (m_nStatus == 0)
    {
        // Only a stopped task starts; its slices are re-timed from now.
        bool bAny = false;
        RetimeMatching(std::string(), &bAny);
        if (bAny)
            m_nStatus = 4;
        // The status from before the stop comes back, and the previous status keeps its value, so
        // both are the same after a start.
        m_nStatus = m_nPrevStatus;
    }
    return CheckAgainstModel("start");
}

bool CTaskHarness::Cancel(const std::string& strBatchID)
{
    Note("CancelOrder('", strBatchID, "')");
    if (m_pTask == nullptr)
        return Fail("Cancel without a task");
    const CString strID(strBatchID.c_str());
    const int nResult = static_cast<ITradeTask*>(m_pTask)->CancelOrder(strID);
    // m_pending is still as before the call here, so this asks whether there was anything to
    // cancel. With slices pending the call must return nonzero even when the id matches none of
    // them.
    if (m_pending.empty())
        return nResult == 0 ? CheckAgainstModel("CancelOrder")
                            : Fail("CancelOrder on no slice returned nonzero");
    if (nResult == 0)
        return Fail("CancelOrder returned 0");
    std::vector<ModelSlice>& kept = m_kept;
    kept.clear();
    if (!strBatchID.empty())
        kept.reserve(m_pending.size());
    for (const ModelSlice& slice : m_pending)
        if (!(strBatchID.empty() || EqualNoCase(slice.strBatchID, strBatchID)))
            kept.push_back(slice);
    m_pending.swap(kept);
    // Cancelling the last slice finishes the task, a stopped one too, which then has 0 as its
    // previous status. The error status 16 stays.
    if (m_pending.empty() && m_nStatus != 16)
    {
        m_nPrevStatus = m_nStatus;
        m_nStatus = 8;
    }
    return CheckAgainstModel("CancelOrder");
}

bool CTaskHarness::Reschedule(const std::string& strBatchID)
{
    Note("RescheduleOrders('", strBatchID, "') at ", m_clock.Now());
    if (m_pTask == nullptr)
        return Fail("Reschedule without a task");
    const CString strID(strBatchID.c_str());
    const int nResult = static_cast<ITradeTask*>(m_pTask)->RescheduleOrders(strID);
    if (m_pending.empty())
        return nResult == 0 ? CheckAgainstModel("RescheduleOrders")
                            : Fail("RescheduleOrders on no slice returned nonzero");
    if (nResult == 0)
        return Fail("RescheduleOrders returned 0");
    bool bAny = false;
    RetimeMatching(strBatchID, &bAny);
    // A stopped task gets the new times but stays stopped, and an id that matches nothing leaves
    // the status alone.
    if (bAny && m_nStatus != 0)
        m_nStatus = 4;
    return CheckAgainstModel("RescheduleOrders");
}

// Builds the string the task must give out for storing: its text up to the old progress, then
// count, stamp and pending pairs. Created at 09:00:00 with an interval of 10, 2 slices sent and
// one of 3 lots left, it ends in "_#F03=2,2024/03/05_09:00:20,3,101.5000,". False when the stamp
// has no local time; *pParam is then left alone.
bool CTaskHarness::ModelComposedParam(std::string* pParam) const
{
    const size_t nCut = m_strParam.find(kOldProgressCut);
    bool bOk = false;
    const FwTime64 tStamp = AddSaturated(m_tCreateTime, static_cast<long long>(m_order.nInterval) *
                                                            static_cast<long long>(m_nSentCount));
    const std::string strStamp = FormatLocal(tStamp, "%Y/%m/%d_%H:%M:%S", &bOk);
    if (!bOk)
        return false;
    // Written into the caller's text, in the room it has.
    std::string& s = *pParam;
    // Without old progress nCut is npos and the whole text is taken.
    s.assign(m_strParam, 0, nCut);
    s.reserve(s.size() + 48 + 16 * m_pending.size());
    AppendPieces(s, "_#F03=", m_nSentCount, ",", strStamp, ",");
    for (const ModelSlice& slice : m_pending)
    {
        char szItems[600];
        const int n = std::snprintf(szItems, sizeof(szItems), "%d,%.4f,", slice.nVol, slice.fPrice);
        s.append(szItems, static_cast<size_t>(n));
    }
    return true;
}

bool CTaskHarness::Display()
{
    Note("GetDisplayInfo");
    if (m_pTask == nullptr)
        return Fail("Display without a task");
    std::string& strExpected = m_strExpected;
    // Composed before the call, from the model alone, so that nothing the call does can colour the
    // expectation.
    const bool bStamp = ModelComposedParam(&strExpected);
    TaskDisplayInfo& info = m_hostInfo;
    info.m_nStatus = info.m_nSentVol = -12345;
    MarkUnwritten(info.m_strParam);
    int nResult = -1;
    HRESULT hrRaised = 0;
    try
    {
        nResult = static_cast<ITradeTask*>(m_pTask)->GetDisplayInfo(&info);
    }
    catch (const CFwException& e)
    {
        hrRaised = e.GetResult();
    }
    if (hrRaised != 0)
        return Fail("GetDisplayInfo let an error reach the host");
    // The task cannot write a stamp either in this case, so its call must fail, and the failure
    // must leave its state as it was.
    if (!bStamp)
        return nResult == 0 ? CheckAgainstModel("GetDisplayInfo")
                            : Fail("GetDisplayInfo with a stamp outside local time did not fail");
    if (nResult == 0)
        return Fail("GetDisplayInfo failed");
    if (info.m_nStatus != m_nStatus)
        return Fail("GetDisplayInfo status " + std::to_string(info.m_nStatus));
    if (ModelLot() > 0 && info.m_nSentVol != m_nSentVol)
        return Fail("GetDisplayInfo sent volume " + std::to_string(info.m_nSentVol) + ", model " +
                    std::to_string(m_nSentVol));
    // Kept after the check because Restart stores this very string.
    AssignText(m_strLastParam, info.m_strParam);
    if (m_strLastParam != strExpected)
        return Fail("GetDisplayInfo parameter string\n    " + m_strLastParam.substr(0, 400) +
                    "\n  model\n    " + strExpected.substr(0, 400));
    return CheckAgainstModel("GetDisplayInfo");
}

bool CTaskHarness::State()
{
    Note("GetTaskState");
    // CheckAgainstModel asks the task for its state itself, so the check is the whole operation.
    return CheckAgainstModel("GetTaskState");
}

// Tells whether the stored string leads back to the same task. The creation time is kept as local
// text, so a time in an hour that the clocks repeat may be read back as another moment, and the
// model would no longer fit. Restart treats a string that brings no task back as a failure, so it
// needs a task for which this holds.
bool CTaskHarness::CanComeBack() const
{
    const std::string strBase = m_strParam.substr(0, m_strParam.find(kOldProgressCut));
    FwTime64 tCreate = 0;
    return strBase.find("_#F02=") != std::string::npos && ModelCreateTime(strBase, &tCreate) == 0 &&
           tCreate == m_tCreateTime;
}

// Ends the task and brings it back from the string it gave out, as a host does between two runs.
// Display comes first: it checks the string and leaves it in m_strLastParam.
bool CTaskHarness::Restart()
{
    if (!Display())
        return false;
    std::string strComposed;
    if (!ModelComposedParam(&strComposed))
    {
        Note("no restart: GetDisplayInfo gave no string to store");
        return true;
    }
    Note("restart at ", m_clock.Now());
    // A copy of its own, since items below holds views into it and m_strLastParam is written again
    // by the next Display.
    const std::string strStored = m_strLastParam;
    ReleaseTask();
    // Looked at between the two lives, when no task is there to hold a handle.
    if (CMarketStore::Get().OpenHandleCount() != 0)
        return Fail("a released task left a symbol handle open");
    if (!NewRule())
        return false;
    ITradeTask* pTask = nullptr;
    int bSending = -1;
    const CString strText(strStored.data(), static_cast<int>(strStored.size()));
    const int nResult = m_pRule->MakeTaskByParam(strText, &m_record, &pTask, &bSending);
    if (nResult == 0 || pTask == nullptr)
        return Fail("the stored string did not bring the task back");
    m_pTask = static_cast<CTask*>(pTask);
    const int nSentCount = m_nSentCount;
    const size_t nStoredSlices = m_pending.size();
    std::vector<std::string_view> items;
    ModelProgressItemViews(strStored, items);
    ModelRestore(strStored, items);
    // ModelRestore trims whatever exceeds the order. A task's own string must pass through it
    // untrimmed, so count and number of slices have to be those from before. The counts of
    // received slices and lots run on, as the host has kept them.
    if (m_nSentCount != nSentCount || m_pending.size() != nStoredSlices)
        return Fail("the stored string does not carry the task's progress");
    if (bSending != ((m_nStatus & 4) != 0 ? 1 : 0))
        return Fail("the sending flag of MakeTaskByParam does not match the restored status");
    return CheckAgainstModel("restart");
}

// Plays a host that calls at each due time: the clock goes to the earliest pending slice and what
// is due then is sent. A stopped task hands nothing out, and then nMaxCalls is what ends the loop.
bool CTaskHarness::SendAll(int nMaxCalls)
{
    for (int i = 0; i < nMaxCalls && !m_pending.empty(); ++i)
    {
        FwTime64 tEarliest = m_pending.front().tSend;
        for (const ModelSlice& slice : m_pending)
            tEarliest = slice.tSend < tEarliest ? slice.tSend : tEarliest;
        Moment at;
        if (!LocalMoment(tEarliest, &at) || at.nDate > INT_MAX || at.nDate < 0)
            return true; // a moment the host cannot name: nothing more to hand out
        m_clock.Set(tEarliest);
        if (!Send(tEarliest))
            return false;
    }
    return true;
}

// The first nSingles calls go by due time, one last call at the latest time takes all the rest.
// With 100 slices an interval apart and nSingles 3, that is 3 calls of one slice and a fourth with
// 97.
bool CTaskHarness::SendAllInFew(int nSingles)
{
    if (!SendAll(nSingles) || m_pending.empty())
        return m_strFailure.empty();
    FwTime64 tLatest = m_pending.front().tSend;
    for (const ModelSlice& slice : m_pending)
        tLatest = slice.tSend > tLatest ? slice.tSend : tLatest;
    Moment at;
    if (!LocalMoment(tLatest, &at) || at.nDate > INT_MAX || at.nDate < 0)
        return true; // a moment the host cannot name: nothing more to hand out
    m_clock.Set(tLatest);
    return Send(tLatest);
}

// Ends the run and checks that nothing is left open. The destructor may follow, as both pointers
// are null by then.
bool CTaskHarness::Finish()
{
    Note("Release");
    ReleaseTask();
    ReleaseRule();
    if (CMarketStore::Get().OpenHandleCount() != 0)
        return Fail("symbol handles still open after Release");
    return true;
}
