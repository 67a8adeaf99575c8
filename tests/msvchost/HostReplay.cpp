// daMsvcHost --replay FILE: the host-call scripts that the Linux model test wrote of its seeded sequences
// (the format in tests/support/ModelScript.h) replayed through the DLL as this host, built for the
// terminal's ABI, calls it. Each host call of the script is made with its arguments, at its depth (from
// inside the service that the script shows calling back); each call the plug-in makes of the host's
// services, the quote proxy among them, is compared with the script's next line and answered as the
// script's host answered it; each result, and at the end of a sequence the digest of all its lines, is
// compared with the script. The first line that differs is printed with its sequence's seed, and the rest
// of that sequence is left out. The clock the plug-in reads (msvcrt's _time64) and its quote proxy are
// this host's: their entries in the DLL's import table are pointed here, as dasim points the clock.
//
// The sequences run in parts, each in a process of its own with the DLL loaded afresh, so that a crash
// ends one part only and the host's string manager, which keeps every block it made, stays small.
#include "HostSession.h"

namespace
{
// Also the largest exit code that ReplayScripts reads as a number of differing sequences, so it
// has to stay below 0x100, the first of the codes a part uses for a failed start.
constexpr int kSequencesPerPart = 50;
// Bytes for one line with its closing zero. CLine and ReadText cut a longer text off here.
constexpr int kLineRoom = 1 << 14;
constexpr int kLineBuffers = 96; // lines being made at once: a few for each call running
constexpr int kMaxGuids = 512;
// Calls at the depths 0 to 3 have a display record and a state record each; deeper calls that need
// one are reported as a difference.
constexpr int kDepths = 4;
constexpr int kMaxTasks = 16;
constexpr int kMaxHandles = 64;
// Put into a variable before the call; finding it there afterwards shows that the call wrote
// nothing.
constexpr int kNotWritten = -7; // a status or flag a call of a released task must leave as it is

// The fake host's fixed answers (tests/support/FakeHost.h), which the script's host gave.
constexpr const char* kUnitName = "shares";
constexpr const char* kFakeRecordText = "host order record";
constexpr const char* kTriggerSymbol = "2330.TW";
// A COLORREF holds red in its lowest byte, so 10, 20 and 30 read from right to left as 0A, 14 and
// 1E.
constexpr COLORREF kColor = 0x001E140A; // RGB(10, 20, 30)
constexpr double kTick = 0.5;

using uint64 = unsigned long long;

// ---- the script file ----

struct ScriptFile
{
    // The lines are pointers into pText, whose line ends have become zeros, so both blocks must
    // stay in place for as long as a replay reads the script.
    char* pText = nullptr;
    char** ppLines = nullptr;
    int nLines = 0;
};

// Reads the whole file into one block, counts its line ends, then cuts the block at them. Text
// after the last line end is not a line: "a\nb" gives the one line "a". A file that cannot be
// opened or is read short gives false and leaves *pScript alone.
bool ReadScript(const char* pszPath, ScriptFile* pScript)
{
    HANDLE hFile = CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    const DWORD nSize = GetFileSize(hFile, nullptr);
    // One byte more than the file, for the zero that ends the text.
    char* pText = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, nSize + 1));
    DWORD nRead = 0;
    const bool bRead = pText != nullptr && ReadFile(hFile, pText, nSize, &nRead, nullptr) && nRead == nSize;
    CloseHandle(hFile);
    if (!bRead)
        return false;
    pText[nSize] = '\0';
    int nLines = 0;
    for (DWORD i = 0; i < nSize; ++i)
        nLines += pText[i] == '\n' ? 1 : 0;
    // One pointer more than needed, so that a file without lines still asks for a block that is
    // not empty.
    char** ppLines = static_cast<char**>(HeapAlloc(GetProcessHeap(), 0, sizeof(char*) * (nLines + 1)));
    if (ppLines == nullptr)
        return false;
    int nLine = 0;
    char* pStart = pText;
    for (DWORD i = 0; i < nSize; ++i)
    {
        if (pText[i] != '\n')
            continue;
        pText[i] = '\0';
        ppLines[nLine++] = pStart;
        pStart = pText + i + 1;
    }
    *pScript = ScriptFile{pText, ppLines, nLines};
    return true;
}

bool StartsWith(const char* psz, const char* pszStart)
{
    return strncmp(psz, pszStart, strlen(pszStart)) == 0;
}

// A decimal integer at *ppsz (a sign allowed), *ppsz moved past it and one blank.
int64 ReadInt(const char** ppsz)
{
    // Reads "-12 7" as -12 and leaves *ppsz at the 7. Where there is no digit the result is 0,
    // without an error, so the caller must know that a number stands here. Just one blank is
    // passed over, which makes the single blank between fields part of the format.
    const char* p = *ppsz;
    const bool bNegative = *p == '-';
    if (bNegative)
        ++p;
    int64 n = 0;
    while (*p >= '0' && *p <= '9')
        n = n * 10 + (*p++ - '0');
    if (*p == ' ')
        ++p;
    *ppsz = p;
    return bNegative ? -n : n;
}

// A price of the script ("%.4f") at *ppsz.
double ReadPrice(const char** ppsz)
{
    // The digits before and after the point are gathered in one integer and divided once at the
    // end, so rounding happens in a single step: "600.5000" gives 6005000 with 4 decimals, and
    // 6005000 / 10000 is 600.5.
    const char* p = *ppsz;
    const bool bNegative = *p == '-';
    if (bNegative)
        ++p;
    int64 n = 0;
    while (*p >= '0' && *p <= '9')
        n = n * 10 + (*p++ - '0');
    int nDecimals = 0;
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p, ++nDecimals)
            n = n * 10 + (*p - '0');
    if (*p == ' ')
        ++p;
    *ppsz = p;
    double fScale = 1.0;
    while (nDecimals-- > 0)
        fScale *= 10.0;
    return (bNegative ? -static_cast<double>(n) : static_cast<double>(n)) / fScale;
}

// Expects a hexadecimal digit and does not check it; whatever is neither 0-9 nor A-F is taken for
// a small letter.
int HexValue(char ch)
{
    return ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : ch - 'a' + 10;
}

// A text of the script (escaped, "-" for none) at *ppsz as a host text.
CString ReadText(const char** ppsz)
{
    // The buffer is shared by all calls, which works because the text is copied into the result
    // before the function returns and nothing in between reads another text.
    static char szText[kLineRoom];
    const char* p = *ppsz;
    int n = 0;
    // A "-" stands for the empty text only when a blank or the end follows; otherwise it is the
    // first character of a text.
    if (p[0] == '-' && (p[1] == ' ' || p[1] == '\0'))
        ++p;
    else
        for (; *p != ' ' && *p != '\0' && n < kLineRoom - 1; ++p)
        {
            // "%20" gives 2 * 16 + 0 = 32, the blank. A '%' with fewer than two characters after
            // it is taken as it stands.
            if (*p == '%' && p[1] != '\0' && p[2] != '\0')
            {
                szText[n++] = static_cast<char>(HexValue(p[1]) * 16 + HexValue(p[2]));
                p += 2;
            }
            else
                szText[n++] = *p;
        }
    if (*p == ' ')
        ++p;
    *ppsz = p;
    // The length is passed on, so a zero byte written as "%00" does not end the text.
    return CString(szText, n);
}

bool IsHex(char ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// Tests for the form 8-4-4-4-12, with hyphens at 8, 13, 18 and 23. nLeft is checked first so that
// nothing is read past the end of the text.
bool IsGuidAt(const char* p, int nLeft)
{
    if (nLeft < 36)
        return false;
    for (int i = 0; i < 36; ++i)
    {
        const bool bHyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (bHyphen ? p[i] != '-' : !IsHex(p[i]))
            return false;
    }
    return true;
}

// ---- the replay ----

struct TaskEntry
{
    // nRunning counts the calls into this task that have not returned yet. A task released from
    // inside one of its own calls keeps its entry, marked bReleased, until the last of them
    // returns.
    ITradeTask* pTask;
    int nRunning;
    bool bReleased;
};

struct SymbolHandle
{
    // An open handle of the quote proxy with the numbers of its quote and tick subscriptions, from
    // which the answer to a removal follows.
    unsigned nHandle;
    int nQuotes;
    int nTicks;
};

// *pn divided by 10, the remainder returned: by shifts, as this program has no run-time division of 64-bit
// numbers.
unsigned DivideBy10(unsigned long long* pn)
{
    // Long division in base two: each bit is shifted into the rest, and when the rest reaches 10
    // the quotient gets a 1 in that place. For 25 (binary 11001) the rest runs 1, 3, 6, 12 less 10
    // = 2, then 5, which gives the quotient 2 and the rest 5.
    unsigned long long nQuotient = 0, nRest = 0;
    for (int nBit = 63; nBit >= 0; --nBit)
    {
        nRest = (nRest << 1) | ((*pn >> nBit) & 1);
        if (nRest >= 10)
        {
            nRest -= 10;
            nQuotient |= 1ULL << nBit;
        }
    }
    *pn = nQuotient;
    return static_cast<unsigned>(nRest);
}

// The room of the lines being made, taken and given back in turn (calls nest); the stack of this program
// has no probe for frames of that size.
char g_lineBuffers[kLineBuffers][kLineRoom];
// The number of buffers in use, which is also the index of the next free one.
int g_nLineBuffers = 0;

// A line being made: the bytes written so far.
class CLine
{
public:
    // Takes the next buffer of the pool. As lines are local objects of nested calls, the last one
    // made is the first one gone, and a plain count is enough to manage the pool.
    CLine()
    {
        if (g_nLineBuffers == kLineBuffers)
            HostFatal("replay: calls nested deeper than the host has room for");
        m_sz = g_lineBuffers[g_nLineBuffers++];
        m_sz[0] = '\0';
    }
    ~CLine() { --g_nLineBuffers; }
    // A copy would share the buffer and give it back a second time, which would break the count.
    CLine(const CLine&) = delete;
    CLine& operator=(const CLine&) = delete;
    // Copies bytes by count, so zero bytes are kept. What goes beyond the room is dropped, and the
    // buffer ends with a zero after each call.
    CLine& Add(const char* p, int n)
    {
        for (int i = 0; i < n && m_nLength < kLineRoom - 1; ++i)
            m_sz[m_nLength++] = p[i];
        m_sz[m_nLength] = '\0';
        return *this;
    }
    CLine& Add(const char* psz) { return Add(psz, static_cast<int>(strlen(psz))); }
    CLine& Add(int64 n)
    {
        char sz[24];
        int i = sizeof(sz);
        // The magnitude is taken in unsigned arithmetic, since the smallest 64-bit number has no
        // positive counterpart. Digits are written from the end of the buffer backwards, and the
        // do loop makes 0 come out as "0".
        unsigned long long nLeft =
            n < 0 ? 0 - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
        do
            sz[--i] = static_cast<char>('0' + DivideBy10(&nLeft));
        while (nLeft != 0);
        if (n < 0)
            sz[--i] = '-';
        return Add(sz + i, static_cast<int>(sizeof(sz)) - i);
    }
    CLine& AddFormatted(const char* pszFormat, double f)
    {
        char sz[64];
        _snprintf(sz, sizeof(sz) - 1, pszFormat, f);
        // _snprintf writes no closing zero when the text fills its room, so the last byte is set
        // by hand.
        sz[sizeof(sz) - 1] = '\0';
        return Add(sz);
    }
    const char* Get() const { return m_sz; }
    int Length() const { return m_nLength; }

private:
    char* m_sz;
    int m_nLength = 0;
};

// Works in both directions at one script position, m_nAt. RunCall reads a call from the script and
// makes it; while the plug-in runs, its calls of the host's services arrive here, are compared
// with the lines that follow, and may start further calls through CallsFromInside. Whoever takes a
// line moves the position on, so the order of all calls is checked without any further
// bookkeeping.
class CReplay
{
public:
    CReplay(const ScriptFile& script, GetTradeRuleFn pfnGetTradeRule)
        : m_script(script), m_pfnGetTradeRule(pfnGetTradeRule)
    {
    }

    // Replays nCount sequences from the nFirst-th; the number of those that differed.
    int Run(int nFirst, int nCount);

    // The services.
    void WriteLog(int nLevel, const CString* pText);
    int TradeUnit(int eType, int eTT, const CString& strProdID);
    CString UnitName(int eType, int eTT, const CString& strProdID, int nZero);
    void Call(const char* pszName);
    bool TriggerSymbol(const CString* pProdID, const CString* pProdID2, CString* pSymbol);
    double TickPrice(const CString& strProdID, const CString& strProdID2, int nUp, double fPrice);
    CString FormatPrice(double fPrice);
    COLORREF Color(int nColor);
    void SendOrders(const HostArrayView* pBatch);
    unsigned TqGetSymbol(const char* pszSymbol);
    void TqReleaseSymbol(unsigned hSymbol);
    int TqSubscribe(const char* pszCall, unsigned hSymbol, int nKind, int nFrom, int nCode);

    int64 Now() const { return m_tNow; }

private:
    // Looks at the next line without taking it. Past the end it gives a text that is neither a
    // call nor an expected line, so loops stop there and comparisons fail instead of reading
    // beyond the array.
    const char* Next() const { return m_nAt < m_script.nLines ? m_script.ppLines[m_nAt] : "(the end)"; }
    void Digest(const char* psz);
    // The script's next line taken as an input of the host's (a call, an order, an argument).
    const char* Take();
    // The line the host saw compared with the script's next one; false once the sequence differs.
    bool Expect(const char* pszSeen);
    void Differs(const char* pszWhat, const char* pszExpected, const char* pszSeen);
    // A text as the script writes it, its GUIDs numbered in order of appearance.
    void AddText(CLine& line, const char* p, int n);
    // Stops at the first zero byte, whereas AddGuid below passes the whole length of the text.
    void AddText(CLine& line, const CString& str)
    {
        AddText(line, str.GetString(), static_cast<int>(strlen(str.GetString())));
    }
    void AddGuid(CLine& line, const CString& str);
    // A service seen: its line compared, then the calls the script's host made from inside it.
    bool Service(const CLine& raw);
    void CallsFromInside();
    bool IsCallAtDepth(const char* pszLine, int nDepth) const;
    void RunCall();
    void RunTaskCall(int nDepth, const char* pszCall);
    void Result(int nDepth, const CLine& result);
    TaskEntry* Entry(ITradeTask* pTask);
    void Running(ITradeTask* pTask, int nChange);
    bool RunSequence();
    void EndSequence();
    SymbolHandle* FindHandle(unsigned hSymbol);

    const ScriptFile& m_script;
    GetTradeRuleFn m_pfnGetTradeRule;
    // The index of the next script line not taken yet.
    int m_nAt = 0;
    int m_nSequenceLine = 0;
    // Once set, services are no longer compared and no calls are made from inside them; they still
    // return their answers, so that the plug-in's running calls can finish.
    bool m_bDiffers = false;
    uint64 m_nDigest = 0;
    // The GUIDs of the sequence in the order they appeared, each with a closing zero: "g1" in a
    // line is the entry 0.
    char m_szGuids[kMaxGuids][37] = {};
    int m_nGuids = 0;
    int64 m_tNow = 0;
    int m_nLot = 1;
    // Calls of all tasks, and of the rule while it makes a task, that are running now. It equals
    // the depth at which the script notes a call made from inside.
    int m_nRunning = 0;
    HWND m_hWindow = nullptr;
    CRuleHost m_host;
    CHostOrderRecord m_record;
    ITradeRule* m_pRule = nullptr;
    // The task that calls in the script refer to; null before the first is made and from the
    // moment its release begins.
    ITradeTask* m_pTask = nullptr;
    TaskEntry m_tasks[kMaxTasks] = {};
    int m_nTasks = 0;
    // One record for each depth, so that a GetDisplayInfo made from inside another does not write
    // over the outer one's record. MakeTaskByParam restarts from the text left in the record of
    // its own depth.
    HostDisplayInfo m_infos[kDepths] = {};
    HostTaskState m_states[kDepths] = {};
    SymbolHandle m_handles[kMaxHandles] = {};
    int m_nHandles = 0;
};

// Set by ReplayScriptPart around Run. The functions that the import table and the host's services
// lead to use it without a check, so the plug-in may be called only while it is set.
CReplay* g_pReplay = nullptr;

// The 64-bit FNV-1a hash over the bytes of the line, then over a line end, so that "ab" followed
// by "c" does not give the digest of "a" followed by "bc". The cast keeps bytes from 0x80 up from
// being extended by their sign.
void CReplay::Digest(const char* psz)
{
    for (; *psz != '\0'; ++psz)
    {
        m_nDigest ^= static_cast<unsigned char>(*psz);
        m_nDigest *= 0x100000001b3ULL;
    }
    m_nDigest ^= '\n';
    m_nDigest *= 0x100000001b3ULL;
}

// What the host does itself cannot differ from the script, so the line goes into the digest as it
// is read. Lines that the plug-in causes go through Expect instead.
const char* CReplay::Take()
{
    const char* psz = Next();
    Digest(psz);
    ++m_nAt;
    return psz;
}

void CReplay::Differs(const char* pszWhat, const char* pszExpected, const char* pszSeen)
{
    m_bDiffers = true;
    // Skips the 9 characters of "sequence " to reach the seed.
    const char* pszSeed = m_script.ppLines[m_nSequenceLine] + 9;
    printf("FAIL  replay: sequence with seed %s (DA_MODEL_SEED=%s), script line %d: %s\n", pszSeed, pszSeed,
           m_nAt + 1, pszWhat);
    printf("      the script:  %.400s\n      this host saw: %.400s\n", pszExpected, pszSeen);
    fflush(nullptr);
}

bool CReplay::Expect(const char* pszSeen)
{
    if (m_bDiffers)
        return false;
    // Digests what was seen, not what the script holds; the two are equal as long as the
    // comparison below succeeds. On a difference the position stays at the line, where EndSequence
    // starts to skip.
    Digest(pszSeen);
    if (strcmp(Next(), pszSeen) != 0)
    {
        Differs("the first call that differs", Next(), pszSeen);
        return false;
    }
    ++m_nAt;
    return true;
}

void CReplay::AddText(CLine& line, const char* p, int n)
{
    static const char kHex[] = "0123456789ABCDEF";
    if (n == 0)
    {
        // An empty text needs a sign of its own, or the fields after it in the line would move up
        // by one.
        line.Add("-");
        return;
    }
    for (int i = 0; i < n;)
    {
        // GUIDs are new in every run, so the text itself cannot be compared. It is replaced by its
        // number of first appearance: the second different GUID of a sequence is "g2" wherever it
        // returns, which still shows whether the same id is used in the same places.
        if (IsGuidAt(p + i, n - i))
        {
            int nGuid = 0;
            while (nGuid < m_nGuids && memcmp(m_szGuids[nGuid], p + i, 36) != 0)
                ++nGuid;
            if (nGuid == m_nGuids && m_nGuids < kMaxGuids)
            {
                memcpy(m_szGuids[m_nGuids], p + i, 36);
                m_szGuids[m_nGuids++][36] = '\0';
            }
            line.Add("g").Add(nGuid + 1);
            i += 36;
            continue;
        }
        const unsigned char ch = static_cast<unsigned char>(p[i++]);
        // Blanks separate the fields of a line and '%' starts an escape, so both are written in
        // hexadecimal like control characters and bytes from 0x7F up: a blank becomes "%20", a '%'
        // becomes "%25".
        if (ch <= 0x20 || ch >= 0x7f || ch == '%')
        {
            const char sz[3] = {'%', kHex[ch >> 4], kHex[ch & 15]};
            // The three characters have no closing zero, hence the explicit length.
            line.Add(sz, 3);
        }
        else
            line.Add(reinterpret_cast<const char*>(&ch), 1);
    }
}

void CReplay::AddGuid(CLine& line, const CString& str)
{
    // A GUID the script numbers, or "-" for an empty id.
    AddText(line, str.GetString(), str.GetLength());
}

// Escapes the whole call, not only its texts: WriteLog(1,a b) is compared as "S
// WriteLog(1,a%20b)". False means that the sequence differs, and the caller then makes no calls
// from inside the service.
bool CReplay::Service(const CLine& raw)
{
    if (m_bDiffers)
        return false;
    CLine line;
    line.Add("S ");
    AddText(line, raw.Get(), raw.Length());
    return Expect(line.Get());
}

bool CReplay::IsCallAtDepth(const char* pszLine, int nDepth) const
{
    if (pszLine[0] != 'C' || pszLine[1] != ' ')
        return false;
    const char* p = pszLine + 2;
    return ReadInt(&p) == nDepth;
}

void CReplay::CallsFromInside()
{
    // The script notes a call made from inside a service with the number of calls then running.
    // Without the test for m_nRunning > 0, a service called while no call is counted, as during
    // GetTradeRule, would take the depth 0 lines that belong to RunSequence.
    while (!m_bDiffers && m_nRunning > 0 && IsCallAtDepth(Next(), m_nRunning))
        RunCall();
}

void CReplay::Result(int nDepth, const CLine& result)
{
    CLine line;
    line.Add("R ").Add(nDepth);
    // A call without a result gives "R 1" with no blank after it.
    if (result.Length() > 0)
        line.Add(" ").Add(result.Get(), result.Length());
    Expect(line.Get());
}

TaskEntry* CReplay::Entry(ITradeTask* pTask)
{
    // Finds the task's entry or adds one. The pointer holds only until an entry is removed,
    // because Running then moves the last entry into the gap.
    for (int i = 0; i < m_nTasks; ++i)
        if (m_tasks[i].pTask == pTask)
            return &m_tasks[i];
    if (m_nTasks == kMaxTasks)
        HostFatal("replay: more tasks than the host keeps");
    m_tasks[m_nTasks] = TaskEntry{pTask, 0, false};
    return &m_tasks[m_nTasks++];
}

void CReplay::Running(ITradeTask* pTask, int nChange)
{
    // Called with 1 before a call into the task and with -1 after it. When the last running call
    // of a released task returns, its entry goes, so a later task at the same address starts with
    // a fresh one.
    TaskEntry* pEntry = Entry(pTask);
    pEntry->nRunning += nChange;
    m_nRunning += nChange;
    if (pEntry->nRunning == 0 && pEntry->bReleased)
        *pEntry = m_tasks[--m_nTasks]; // the task ended with this return
}

void CReplay::RunCall()
{
    // Passes over "C "; the depth and the name of the call follow.
    const char* pszLine = Take() + 2;
    const int nDepth = static_cast<int>(ReadInt(&pszLine));
    CLine result;
    if (strcmp(pszLine, "GetTradeRule") == 0)
    {
        m_pRule = m_pfnGetTradeRule(m_hWindow, &m_host, 0, m_hWindow);
        result.Add(m_pRule != nullptr ? 1 : 0);
    }
    else if (strcmp(pszLine, "ReleaseRule") == 0)
    {
        m_pRule->Release();
        m_pRule = nullptr;
    }
    else if (StartsWith(pszLine, "MakeTask vol "))
    {
        ITradeTask* pTask = nullptr;
        // There is no task to count the call on yet, so the total is raised directly; services
        // called while the task is being made can then start calls at the right depth.
        ++m_nRunning;
        const int nMade = m_pRule->MakeTask(&m_record, &pTask);
        --m_nRunning;
        m_pTask = pTask;
        if (pTask != nullptr)
            Entry(pTask);
        result.Add(nMade).Add(pTask != nullptr ? " 1" : " 0");
    }
    else if (StartsWith(pszLine, "clock at "))
    {
        const char* p = pszLine + 9;
        // Moves the clock that ReplayTime64 gives to the plug-in. The plug-in is not called, so
        // the script has no result line for it.
        m_tNow = ReadInt(&p);
        return; // no result: the host's own clock
    }
    else if (strcmp(pszLine, "MakeTaskByParam") == 0)
    {
        // Checked before the index is used, as the stored text comes from the record of this
        // depth.
        if (nDepth >= kDepths)
            return Differs("a restart deeper than the host keeps records", pszLine, "");
        const CString strStored(m_infos[nDepth].m_strParam.GetString());
        ITradeTask* pNew = nullptr;
        // Starts at -1, so a flag that the plug-in leaves unwritten shows in the result line.
        int bSending = -1;
        ++m_nRunning;
        const int nMade = m_pRule->MakeTaskByParam(strStored, &m_record, &pNew, &bSending);
        --m_nRunning;
        m_pTask = pNew;
        if (pNew != nullptr)
            Entry(pNew);
        result.Add(nMade).Add(pNew != nullptr ? " 1 " : " 0 ").Add(bSending);
    }
    else if (strcmp(pszLine, "GetStatus") == 0)
        result.Add(m_pTask->GetStatus());
    else if (strcmp(pszLine, "Release") == 0)
    {
        ITradeTask* pTask = m_pTask;
        // Cleared before the release, so a call from inside it cannot reach the task as the
        // current one, only as the released one.
        m_pTask = nullptr;
        // The mark comes before Running, and the release counts as a running call itself: the
        // entry then stays findable during the release and goes at the Running(pTask, -1) below,
        // or when an outer call of the same task returns.
        Entry(pTask)->bReleased = true;
        Running(pTask, 1);
        pTask->Release();
        Running(pTask, -1);
    }
    else
        return RunTaskCall(nDepth, pszLine);
    Result(nDepth, result);
}

void CReplay::RunTaskCall(int nDepth, const char* pszCall)
{
    CLine result;
    const bool bReleasedCall = StartsWith(pszCall, "a call of the released task (");
    ITradeTask* pTask = m_pTask;
    if (bReleasedCall)
    {
        pTask = nullptr;
        // Looks for a released task that still has a call running. Entries of released tasks
        // without one are gone, so there is no other that could be called.
        for (int i = 0; i < m_nTasks; ++i)
            if (m_tasks[i].bReleased && m_tasks[i].nRunning > 0)
                pTask = m_tasks[i].pTask;
    }
    if (pTask == nullptr)
        return Differs("a call of a task the host does not have", pszCall, "no such task");
    // The argument of a cancel by batch follows the call.
    CString strBatchID;
    if (strcmp(pszCall, "CancelOrder(batch)") == 0)
    {
        const char* pszArgument = Take();
        if (pszArgument[0] != 'A' || pszArgument[1] != ' ')
            return Differs("a cancel by batch without its batch", pszArgument, "");
        if (strcmp(pszArgument + 2, "-") != 0)
        {
            // The argument line reads "A g3": 3 characters are passed over, and number 3 leads to
            // the entry 2. The plug-in thus gets back the id it made in this run, not the one from
            // the run that wrote the script.
            const char* p = pszArgument + 3;
            const int64 nGuid = ReadInt(&p);
            if (nGuid < 1 || nGuid > m_nGuids)
                return Differs("a batch id the host never saw", pszArgument, "");
            strBatchID = m_szGuids[nGuid - 1];
        }
    }
    // Comes after the argument has been read, so the returns above need no counterpart. From here
    // on each way out has to call Running(pTask, -1).
    Running(pTask, 1);
    if (StartsWith(pszCall, "CheckTask at "))
    {
        const char* p = pszCall + 13;
        const int nPrice = static_cast<int>(ReadInt(&p));
        // The quote is put together byte by byte: a short at 2, the symbol with its zero at 4 and
        // the price at 49, where 49 + 4 gives the size of 53. memcpy is used since the offset 49
        // is not aligned for an int.
        unsigned char quote[53] = {};
        const short nExchange = 1;
        memcpy(quote + 2, &nExchange, 2);
        memcpy(quote + 4, "2330", 5);
        memcpy(quote + 49, &nPrice, 4);
        CString strBatch;
        const int nResult = pTask->CheckTask(quote, nullptr, nullptr, &strBatch);
        result.Add(nResult).Add(" ");
        // The batch id that the call filled in joins the result as its number, or as "-" when it
        // stayed empty.
        AddGuid(result, strBatch);
    }
    else if (StartsWith(pszCall, "CheckSendOrder at "))
    {
        const char* p = pszCall + 18;
        const int64 tMoment = ReadInt(&p);
        int nDate = 0, nTime = 0;
        LocalDateTime(tMoment, &nDate, &nTime);
        // The moment of the script is split into a date and a time of day, the form that this call
        // takes.
        result.Add(pTask->CheckSendOrder(nDate, nTime, nullptr, nullptr));
    }
    else if (StartsWith(pszCall, "CancelOrder("))
        result.Add(pTask->CancelOrder(strBatchID));
    else if (StartsWith(pszCall, "RescheduleOrders('')"))
        result.Add(pTask->RescheduleOrders(CString()));
    else if (StartsWith(pszCall, "SetStatusStartStop("))
    {
        const char* p = pszCall + 19;
        // Has no return value, so its result line holds the depth alone.
        pTask->SetStatusStartStop(static_cast<int>(ReadInt(&p)));
    }
    else if (nDepth >= kDepths &&
             (strcmp(pszCall, "GetTaskState") == 0 || StartsWith(pszCall, "GetDisplayInfo")))
    {
        // The count is lowered before the difference is reported, since this way out skips the
        // common end of the function.
        Running(pTask, -1);
        return Differs("a call deeper than the host keeps records", pszCall, "");
    }
    else if (strcmp(pszCall, "GetTaskState") == 0)
    {
        HostTaskState& state = m_states[nDepth];
        pTask->GetTaskState(&state);
        result.Add(state.m_nStatus)
            .Add(" ")
            .Add(state.m_nPrevStatus)
            .Add(" ")
            .Add(state.m_nSentCount)
            .Add(" ");
        result.Add(state.m_nSentVol);
    }
    else if (StartsWith(pszCall, "GetDisplayInfo"))
    {
        HostDisplayInfo& info = m_infos[nDepth];
        const int nResult = pTask->GetDisplayInfo(&info);
        result.Add(nResult);
        // The fields are compared only when the plug-in says it filled them in.
        if (nResult == 1)
        {
            result.Add(" ").Add(info.m_nStatus).Add(" ").Add(info.m_nSentVol).Add(" ");
            AddText(result, info.m_strStatusText);
            result.Add(" ");
            AddText(result, info.m_strProgressText);
            result.Add(" ");
            AddText(result, info.m_strParam);
        }
    }
    else if (bReleasedCall)
    {
        // Passes over the 29 characters up to the bracket; the number after it picks one of the
        // calls below.
        const char* p = pszCall + 29;
        const int nCall = static_cast<int>(ReadInt(&p));
        int nResult = 0;
        int bFlag = kNotWritten;
        HostTaskState state = {};
        // The status and the flag start at kNotWritten, and all three values go into the result
        // whichever call was made. A GetTaskState (number 6) that leaves the state alone gives "0
        // -7 -7".
        state.m_nStatus = kNotWritten;
        switch (nCall)
        {
        case 0:
            nResult = pTask->CheckSendOrder(20240305, 93000, &bFlag, nullptr);
            break;
        case 1:
        {
            HostDisplayInfo info = {};
            nResult = pTask->GetDisplayInfo(&info);
            break;
        }
        case 2:
            pTask->SetStatusStartStop(nResult);
            break;
        case 3:
            nResult = pTask->CancelOrder(CString());
            break;
        case 4:
            nResult = pTask->RescheduleOrders(CString());
            break;
        case 5:
        {
            unsigned char quote[53] = {};
            const short nExchange = 1;
            const int nPrice = 60000;
            memcpy(quote + 2, &nExchange, 2);
            memcpy(quote + 4, "2330", 5);
            memcpy(quote + 49, &nPrice, 4);
            nResult = pTask->CheckTask(quote, &bFlag, nullptr, nullptr);
            break;
        }
        case 6:
            pTask->GetTaskState(&state);
            break;
        default:
            pTask->Release();
            break;
        }
        // One form for all numbers, so a value that a call should not have touched shows up even
        // where that call returns nothing.
        result.Add(nResult).Add(" ").Add(bFlag).Add(" ").Add(state.m_nStatus);
    }
    else
    {
        Running(pTask, -1);
        return Differs("a call this host does not know", pszCall, "");
    }
    Running(pTask, -1);
    Result(nDepth, result);
}

bool CReplay::RunSequence()
{
    m_nSequenceLine = m_nAt;
    m_bDiffers = false;
    m_nDigest = 0xcbf29ce484222325ULL;
    // GUID numbers begin at 1 again in each sequence, as do the entries of tasks and handles.
    m_nGuids = 0;
    m_nTasks = 0;
    m_nHandles = 0;
    m_nRunning = 0;
    m_pTask = nullptr;
    m_pRule = nullptr;
    Take(); // sequence SEED
    const char* p = Take();
    if (p[0] != 'O' || p[1] != ' ')
    {
        Differs("a sequence without its order", p, "");
        EndSequence();
        return false;
    }
    p += 2;
    HostOrderFields& f = m_record.m_fields;
    // The order of this list is the order of the fields in the script: 13 integers, then the
    // price, the spread, the lot size, the clock and the 8 texts. Changing it means changing the
    // writer of the scripts too.
    int* const pInts[] = {&f.m_eType, &f.m_eTT,        &f.m_eBS,      &f.m_eBS1,    &f.m_eBS2,
                          &f.m_eOT,   &f.m_ePT,        &f.m_eWPT,     &f.m_eOffset, &f.m_eCond,
                          &f.m_nVol,  &f.m_nVolDivide, &f.m_nInterval};
    for (int* pInt : pInts)
        *pInt = static_cast<int>(ReadInt(&p));
    // The script has no value for this field; clearing it gives every sequence the same record.
    f.m_nAlign = 0;
    f.m_fPrice = ReadPrice(&p);
    f.m_nSpread = static_cast<int>(ReadInt(&p));
    m_nLot = static_cast<int>(ReadInt(&p));
    m_tNow = ReadInt(&p);
    CString* const pTexts[] = {&f.m_strAccSSID, &f.m_strTradeID,  &f.m_strAccUI,   &f.m_strTradeKEY,
                               &f.m_strProdID,  &f.m_strProdName, &f.m_strProdID2, &f.m_strProdName2};
    for (CString* pText : pTexts)
        *pText = ReadText(&p);

    // Runs the outermost calls; those at greater depths are taken while these run. The first line
    // that is no call at depth 0, normally the digest, ends the loop.
    while (!m_bDiffers && IsCallAtDepth(Next(), 0))
        RunCall();
    EndSequence();
    return !m_bDiffers;
}

void CReplay::EndSequence()
{
    if (!m_bDiffers)
    {
        char szDigest[24];
        // The 64 bits are printed as two halves of 8 digits, the high one first, because a long
        // has 32 bits here. The digest line itself is not part of the digest.
        _snprintf(szDigest, sizeof(szDigest) - 1, "D %08lx%08lx", static_cast<unsigned long>(m_nDigest >> 32),
                  static_cast<unsigned long>(m_nDigest));
        szDigest[sizeof(szDigest) - 1] = '\0';
        if (strcmp(Next(), szDigest) != 0)
            Differs("the digest of the sequence's lines differs (or the sequence went on)", Next(), szDigest);
        else
            ++m_nAt;
    }
    // Not an else: a digest that differs has just set the flag, and its sequence is cleaned up in
    // the same way.
    if (m_bDiffers)
    {
        // What the sequence left is ended as its host would, the rest of its lines skipped.
        for (int i = 0; i < m_nTasks; ++i)
            if (!m_tasks[i].bReleased)
                m_tasks[i].pTask->Release();
        if (m_pRule != nullptr)
            m_pRule->Release();
        // Skips to the digest line that ends the sequence and, below, past it, so the next
        // sequence starts at its own first line. Service calls caused by the releases above have
        // not moved the position, as the flag is set.
        while (m_nAt < m_script.nLines && !StartsWith(m_script.ppLines[m_nAt], "D "))
            ++m_nAt;
        ++m_nAt;
    }
    m_pRule = nullptr;
    m_pTask = nullptr;
}

int CReplay::Run(int nFirst, int nCount)
{
    // Has no visible style, so nothing appears on the screen; it gives the plug-in a real window
    // handle for the time of the run.
    m_hWindow = CreateWindowExA(0, "STATIC", "daMsvcHost replay", WS_OVERLAPPED, 0, 0, 320, 200, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    int nSequence = -1;
    // Counts the first lines of sequences until the nFirst-th, counted from 0, has been passed:
    // for 50 it stops after the 51st. The position is then one line too far, which the step back
    // corrects.
    while (m_nAt < m_script.nLines && nSequence < nFirst)
        if (StartsWith(m_script.ppLines[m_nAt++], "sequence "))
            ++nSequence;
    --m_nAt;
    int nDiffering = 0;
    // The last part may hold fewer than nCount sequences; it ends at the first line that does not
    // start one.
    for (int i = 0; i < nCount && m_nAt < m_script.nLines && StartsWith(Next(), "sequence "); ++i)
        nDiffering += RunSequence() ? 0 : 1;
    DestroyWindow(m_hWindow);
    return nDiffering;
}

void CReplay::WriteLog(int nLevel, const CString* pText)
{
    CLine line;
    // The length is given, so a zero byte inside the text is compared as well.
    line.Add("WriteLog(").Add(nLevel).Add(",").Add(pText->GetString(), pText->GetLength()).Add(")");
    if (Service(line))
        CallsFromInside();
}

int CReplay::TradeUnit(int eType, int eTT, const CString& strProdID)
{
    CLine line;
    line.Add("GetTradeUnit(").Add(eType).Add(",").Add(eTT).Add(",").Add(strProdID.GetString()).Add(")");
    if (Service(line))
        CallsFromInside();
    // The lot size comes from the sequence's order line and is the same for any product.
    return m_nLot;
}

CString CReplay::UnitName(int eType, int eTT, const CString& strProdID, int nZero)
{
    CLine line;
    line.Add("GetUnitName(").Add(eType).Add(",").Add(eTT).Add(",").Add(strProdID.GetString()).Add(",");
    line.Add(nZero).Add(")");
    if (Service(line))
        CallsFromInside();
    return CString(kUnitName);
}

void CReplay::Call(const char* pszName)
{
    CLine line;
    line.Add(pszName);
    if (Service(line))
        CallsFromInside();
}

bool CReplay::TriggerSymbol(const CString* pProdID, const CString* pProdID2, CString* pSymbol)
{
    CLine line;
    line.Add("GetTriggerSymbol(").Add(pProdID != nullptr ? pProdID->GetString() : "null").Add(",");
    // A null pointer is written as "null", so a missing product differs from an empty one. Calls
    // from inside are not looked for in this service.
    line.Add(pProdID2 != nullptr ? pProdID2->GetString() : "null").Add(")");
    Service(line);
    if (pSymbol != nullptr)
        *pSymbol = kTriggerSymbol;
    return true;
}

double CReplay::TickPrice(const CString& strProdID, const CString& strProdID2, int nUp, double fPrice)
{
    CLine line;
    line.Add("GetTickPrice(").Add(strProdID.GetString()).Add(",").Add(strProdID2.GetString()).Add(",");
    line.Add(nUp).Add(",").AddFormatted("%.4f", fPrice).Add(")");
    if (Service(line))
        CallsFromInside();
    // Moves by the fixed 0.5 at any price and for any product; the spread tables of a market play
    // no part in a replay.
    return nUp ? fPrice + kTick : fPrice - kTick;
}

CString CReplay::FormatPrice(double fPrice)
{
    CLine text;
    // The same text is compared and returned, so a price of 1050 is checked as "1050.00" and comes
    // back as that.
    text.AddFormatted("%.2f", fPrice);
    CLine line;
    line.Add("FormatPrice(").Add(text.Get()).Add(")");
    if (Service(line))
        CallsFromInside();
    return CString(text.Get());
}

COLORREF CReplay::Color(int nColor)
{
    CLine line;
    line.Add("GetColor(").Add(nColor).Add(")");
    Service(line);
    return kColor;
}

void CReplay::SendOrders(const HostArrayView* pBatch)
{
    CLine line;
    line.Add("SendOrders(").Add(pBatch->m_nSize).Add(")");
    if (!Service(line))
        return;
    // After the line with the number of slices comes one line for each, in the order of the array,
    // such as "B 3 1050.0000 1700000000 g1". These go straight to Expect, without the "S " and the
    // escaping that Service adds, so their blanks stay.
    for (int i = 0; i < pBatch->m_nSize; ++i)
    {
        const char* pSlice = static_cast<const char*>(pBatch->m_pData[i]);
        int nVol = 0;
        int64 tSend = 0;
        double fPrice = 0.0;
        // The slice is seen as plain memory and its fields are read at the offsets of SliceAt, so
        // those must agree with the layout that the plug-in was built with.
        memcpy(&nVol, pSlice + SliceAt::kOrderVol, 4);
        memcpy(&tSend, pSlice + SliceAt::kSendTime, 8);
        memcpy(&fPrice, pSlice + SliceAt::kOrderPrice, 8);
        const CString* pBatchID = reinterpret_cast<const CString*>(pSlice + SliceAt::kStrBatchID);
        CLine slice;
        slice.Add("B ").Add(nVol).Add(" ").AddFormatted("%.4f", fPrice).Add(" ").Add(tSend).Add(" ");
        AddGuid(slice, *pBatchID);
        if (!Expect(slice.Get()))
            return;
    }
    // Only after all slices have been compared, as the script notes the calls from inside behind
    // them.
    CallsFromInside();
}

SymbolHandle* CReplay::FindHandle(unsigned hSymbol)
{
    for (int i = 0; i < m_nHandles; ++i)
        if (m_handles[i].nHandle == hSymbol)
            return &m_handles[i];
    return nullptr;
}

unsigned CReplay::TqGetSymbol(const char* pszSymbol)
{
    // The handle is the one the script's quote proxy gave.
    const char* pszEquals = Next();
    // Reads the answer from the line that is about to be compared, without taking it: "S
    // TqGetSymbol(2330)=7" gives 7. If another line stands there, no '=' may be found, the handle
    // is 0, and the comparison below reports the difference.
    while (*pszEquals != '\0' && *pszEquals != '=')
        ++pszEquals;
    const char* p = *pszEquals == '=' ? pszEquals + 1 : pszEquals;
    const unsigned hSymbol = static_cast<unsigned>(ReadInt(&p));
    CLine line;
    line.Add("TqGetSymbol(").Add(pszSymbol != nullptr ? pszSymbol : "").Add(")=").Add(hSymbol);
    const bool bSame = Service(line);
    // Recorded before the calls from inside, which may already use the handle. A 0 means that the
    // symbol was refused and is not kept.
    if (bSame && hSymbol != 0 && m_nHandles < kMaxHandles)
        m_handles[m_nHandles++] = SymbolHandle{hSymbol, 0, 0};
    if (bSame)
        CallsFromInside();
    return bSame ? hSymbol : 0;
}

void CReplay::TqReleaseSymbol(unsigned hSymbol)
{
    CLine line;
    line.Add("TqReleaseSymbol(").Add(hSymbol).Add(")");
    if (Service(line))
        CallsFromInside();
    // Looked up after the calls from inside, for which the handle is still open. The last entry
    // fills the gap, so the order of the handles is not kept.
    if (SymbolHandle* pHandle = FindHandle(hSymbol))
        *pHandle = m_handles[--m_nHandles];
}

// The four subscription calls, answered as the script's quote proxy does: 1 when the handle is open (and,
// for a removal, holds a subscription of that kind), else 0. nKind and nFrom are -1 where the call has none.
int CReplay::TqSubscribe(const char* pszCall, unsigned hSymbol, int nKind, int nFrom, int nCode)
{
    CLine line;
    line.Add(pszCall).Add("(").Add(hSymbol);
    if (nKind >= 0)
        line.Add(",").Add(nKind);
    if (nFrom >= 0)
        line.Add(",").Add(nFrom);
    line.Add(",").Add(nCode).Add(")");
    if (Service(line))
        CallsFromInside();
    // Looked up only now, because a call from inside may have released the handle or moved its
    // entry.
    SymbolHandle* pHandle = FindHandle(hSymbol);
    if (pHandle == nullptr)
        return 0;
    const bool bTick = nKind >= 0;
    // Ticks of all kinds share one count; nKind takes part in the comparison of the line but not
    // in the answer.
    int& nCount = bTick ? pHandle->nTicks : pHandle->nQuotes;
    if (StartsWith(pszCall, "TqSymbolAdd"))
    {
        ++nCount;
        return 1;
    }
    if (nCount == 0)
        return 0;
    --nCount;
    return 1;
}

// ---- the plug-in's imports pointed at this host ----

int64 __cdecl ReplayTime64(int64* pTime)
{
    // Answers like the run-time's function, through the pointer and as the result. Time stands
    // still between two "clock at" lines, so a replay does not depend on how fast it runs.
    const int64 tNow = g_pReplay->Now();
    if (pTime != nullptr)
        *pTime = tNow;
    return tNow;
}
unsigned __cdecl ReplayTqGetSymbol(const char* pszSymbol)
{
    return g_pReplay->TqGetSymbol(pszSymbol);
}
void __cdecl ReplayTqReleaseSymbol(unsigned hSymbol)
{
    g_pReplay->TqReleaseSymbol(hSymbol);
}
// The two -1 leave the kind and the start out of the line that is compared, since a quote call has
// neither.
int __cdecl ReplayTqSymbolAddQuote(unsigned hSymbol, int nCode)
{
    return g_pReplay->TqSubscribe("TqSymbolAddQuote", hSymbol, -1, -1, nCode);
}
int __cdecl ReplayTqSymbolAddTick(unsigned hSymbol, int nKind, int nFrom, int nCode)
{
    return g_pReplay->TqSubscribe("TqSymbolAddTick", hSymbol, nKind, nFrom, nCode);
}
int __cdecl ReplayTqSymbolRemoveQuote(unsigned hSymbol, int nCode)
{
    return g_pReplay->TqSubscribe("TqSymbolRemoveQuote", hSymbol, -1, -1, nCode);
}
int __cdecl ReplayTqSymbolRemoveTick(unsigned hSymbol, int nKind, int nCode)
{
    return g_pReplay->TqSubscribe("TqSymbolRemoveTick", hSymbol, nKind, -1, nCode);
}

struct ImportPatch
{
    const char* pszLibrary;
    const char* pszName;
    void* pTo;
};
// Each function must have the parameters and the calling convention of the import it replaces, as
// the plug-in calls it through the table unchecked. ReplayScriptPart expects exactly 7 changed
// entries, so a new line here needs a new number there.
const ImportPatch kPatches[] = {
    {"msvcrt.dll", "_time64", reinterpret_cast<void*>(&ReplayTime64)},
    {"daQuoteProxy.dll", "TqGetSymbol", reinterpret_cast<void*>(&ReplayTqGetSymbol)},
    {"daQuoteProxy.dll", "TqReleaseSymbol", reinterpret_cast<void*>(&ReplayTqReleaseSymbol)},
    {"daQuoteProxy.dll", "TqSymbolAddQuote", reinterpret_cast<void*>(&ReplayTqSymbolAddQuote)},
    {"daQuoteProxy.dll", "TqSymbolAddTick", reinterpret_cast<void*>(&ReplayTqSymbolAddTick)},
    {"daQuoteProxy.dll", "TqSymbolRemoveQuote", reinterpret_cast<void*>(&ReplayTqSymbolRemoveQuote)},
    {"daQuoteProxy.dll", "TqSymbolRemoveTick", reinterpret_cast<void*>(&ReplayTqSymbolRemoveTick)},
};

template <class T> T At(const unsigned char* pBase, unsigned nOffset)
{
    // Copies the bytes, so the offset need not be aligned for T.
    T value;
    memcpy(&value, pBase + nOffset, sizeof(T));
    return value;
}

// Points the DLL's import entries of kPatches here (the PE import directory read by hand); the number
// of entries changed.
int PatchImports(HMODULE hModule)
{
    // The handle of a loaded module is the address of its image, and the offsets in the headers
    // count from there.
    const unsigned char* pBase = reinterpret_cast<const unsigned char*>(hModule);
    const unsigned nPe = At<unsigned>(pBase, 0x3C);
    // The import directory: entry 1 of the data directories, 96 bytes into the optional header.
    const unsigned nImports = At<unsigned>(pBase, nPe + 24 + 104);
    int nPatched = 0;
    // Each descriptor has 20 bytes, with the library's name at 12 and the address table at 16; one
    // without a name ends the list.
    for (unsigned nDescriptor = nImports; At<unsigned>(pBase, nDescriptor + 12) != 0; nDescriptor += 20)
    {
        const char* pszLibrary = reinterpret_cast<const char*>(pBase + At<unsigned>(pBase, nDescriptor + 12));
        // The loader has already replaced the address table with addresses, so the names are read
        // from the separate table at 0 where there is one.
        const unsigned nNames = At<unsigned>(pBase, nDescriptor) != 0 ? At<unsigned>(pBase, nDescriptor)
                                                                      : At<unsigned>(pBase, nDescriptor + 16);
        void** ppEntries = reinterpret_cast<void**>(const_cast<unsigned char*>(pBase) +
                                                    At<unsigned>(pBase, nDescriptor + 16));
        for (unsigned i = 0; At<unsigned>(pBase, nNames + 4 * i) != 0; ++i)
        {
            const unsigned nName = At<unsigned>(pBase, nNames + 4 * i);
            // An entry with its top bit set holds a number instead of the place of a name, so
            // there is nothing to compare.
            if ((nName & 0x80000000u) != 0)
                continue; // by ordinal
            // Two bytes of hint come before the name.
            const char* pszName = reinterpret_cast<const char*>(pBase + nName + 2);
            for (const ImportPatch& patch : kPatches)
            {
                // Library names are compared without regard to case, as Windows does, but function
                // names exactly.
                if (_stricmp(pszLibrary, patch.pszLibrary) != 0 || strcmp(pszName, patch.pszName) != 0)
                    continue;
                DWORD nOld = 0;
                // The table may lie in memory that is read-only after loading. It is made writable
                // for the one entry and its old protection is put back. An entry that cannot be
                // made writable is not counted, and the caller sees the low number.
                if (!VirtualProtect(&ppEntries[i], sizeof(void*), PAGE_READWRITE, &nOld))
                    continue;
                ppEntries[i] = patch.pTo;
                VirtualProtect(&ppEntries[i], sizeof(void*), nOld, &nOld);
                ++nPatched;
            }
        }
    }
    return nPatched;
}

// The time zone of the script's host (Asia/Taipei; no summer time since 1980) for the C run-time that the
// DLL shares with this host.
void UseScriptZone()
{
    // In this notation the sign is turned round: -8 means 8 hours ahead of UTC. _tzset makes the
    // run-time read the variable again.
    _putenv("TZ=CST-8");
    _tzset();
}
} // namespace

// True only while Run is at work. The functions below go through g_pReplay without a check, so
// this has to be asked first.
bool Replaying()
{
    return g_pReplay != nullptr;
}
void ReplayWriteLog(int nLevel, const CString* pText)
{
    g_pReplay->WriteLog(nLevel, pText);
}
int ReplayTradeUnit(int eType, int eTT, const CString& strProdID)
{
    return g_pReplay->TradeUnit(eType, eTT, strProdID);
}
CString ReplayUnitName(int eType, int eTT, const CString& strProdID, int nZero)
{
    return g_pReplay->UnitName(eType, eTT, strProdID, nZero);
}
void ReplayCall(const char* pszName)
{
    g_pReplay->Call(pszName);
}
bool ReplayTriggerSymbol(const CString* pProdID, const CString* pProdID2, CString* pSymbol)
{
    return g_pReplay->TriggerSymbol(pProdID, pProdID2, pSymbol);
}
double ReplayTickPrice(const CString& strProdID, const CString& strProdID2, int nUp, double fPrice)
{
    return g_pReplay->TickPrice(strProdID, strProdID2, nUp, fPrice);
}
CString ReplayFormatPrice(double fPrice)
{
    return g_pReplay->FormatPrice(fPrice);
}
COLORREF ReplayColor(int nColor)
{
    return g_pReplay->Color(nColor);
}
CString ReplayRecordText()
{
    g_pReplay->Call("GetRecordText");
    return CString(kFakeRecordText);
}
void ReplaySendOrders(const HostArrayView* pBatch)
{
    g_pReplay->SendOrders(pBatch);
}

// Does not return: the process ends with the number of differing sequences as its exit code, or
// with 0x100, 0x101 or 0x102 when the script, the DLL or its imports cannot be used.
void ReplayScriptPart(const char* pszScripts, int nFirst, int nCount, const char* pszDll)
{
    UseScriptZone();
    ScriptFile script;
    if (!ReadScript(pszScripts, &script))
    {
        printf("FAIL  replay: cannot read %s\n", pszScripts);
        ExitProcess(0x100);
    }
    const HMODULE hPlugin = LoadLibraryA(pszDll);
    const auto pfnGetTradeRule =
        hPlugin != nullptr ? reinterpret_cast<GetTradeRuleFn>(GetProcAddress(hPlugin, "GetTradeRule"))
                           : nullptr;
    if (pfnGetTradeRule == nullptr)
    {
        printf("FAIL  replay: %s does not load or exports no GetTradeRule\n", pszDll);
        ExitProcess(0x101);
    }
    // Between loading and the first call: from then on the plug-in reads the script's clock and
    // quote proxy from its very first step.
    if (PatchImports(hPlugin) != 7)
    {
        printf(
            "FAIL  replay: the DLL's imports of _time64 and the quote proxy could not all be pointed here\n");
        ExitProcess(0x102);
    }
    AnswerBoxes();
    static_assert(sizeof(CReplay) < (1 << 22));
    // Made in the heap: the host's classes need their constructors, and the stack has no room for it.
    void* pRoom = HeapAlloc(GetProcessHeap(), 0, sizeof(CReplay));
    CReplay* pReplay = ::new (pRoom) CReplay(script, pfnGetTradeRule);
    g_pReplay = pReplay;
    int nDiffering = pReplay->Run(nFirst, nCount);
    g_pReplay = nullptr;
    // Adds one to the count even when all lines agreed, so the part does not end with 0.
    if (BoundaryFaults() != 0)
    {
        printf("FAIL  replay: %d host calls arrived in another form than the terminal's (the first: %s)\n",
               BoundaryFaults(), FirstBoundaryFault());
        ++nDiffering;
    }
    // ExitProcess follows directly, so the lines printed so far are written out first.
    fflush(nullptr);
    ExitProcess(static_cast<UINT>(nDiffering));
}

// Loads no plug-in itself: it counts the script's lines for the summary, starts one process for
// each part in turn and adds up the exit codes. It ends the process with 0 or 1 and does not
// return.
void ReplayScripts(const char* pszScripts, const char* pszExe, const char* pszDll)
{
    ScriptFile script;
    if (!ReadScript(pszScripts, &script))
    {
        printf("FAIL  replay: cannot read %s\n", pszScripts);
        fflush(nullptr);
        ExitProcess(1);
    }
    int nSequences = 0, nCalls = 0, nServices = 0, nResults = 0;
    for (int i = 0; i < script.nLines; ++i)
    {
        const char* psz = script.ppLines[i];
        nSequences += StartsWith(psz, "sequence ") ? 1 : 0;
        // A clock line at depth 0 has the form of a call but does not reach the plug-in, so it is
        // left out.
        nCalls += psz[0] == 'C' && psz[1] == ' ' && !StartsWith(psz, "C 0 clock at ") ? 1 : 0;
        nServices += psz[0] == 'S' && psz[1] == ' ' ? 1 : 0;
        nResults += psz[0] == 'R' && psz[1] == ' ' ? 1 : 0;
    }
    // The writer closes a script with an "end " line; without it the file counts as cut short and
    // the run fails even when nothing differs.
    const bool bWhole = script.nLines > 0 && StartsWith(script.ppLines[script.nLines - 1], "end ");
    int nDiffering = 0, nBrokenParts = 0;
    // 120 sequences give parts from 0, 50 and 100; the last is asked for 50 as well and stops
    // after its 20.
    for (int nFirst = 0; nFirst < nSequences; nFirst += kSequencesPerPart)
    {
        static char szCommand[1600];
        _snprintf(szCommand, sizeof(szCommand) - 1, "\"%s\" --replay-part \"%s\" %d %d \"%s\"", pszExe,
                  pszScripts, nFirst, kSequencesPerPart, pszDll);
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        // The child gets this program's own output handles, so its lines appear in the same place.
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION process = {};
        // Written out before the child starts, so its lines cannot come ahead of the ones printed
        // here.
        fflush(nullptr);
        // Stands when no process could be started; being above kSequencesPerPart, it counts as a
        // broken part.
        DWORD nCode = 0x200;
        if (CreateProcessA(nullptr, szCommand, nullptr, nullptr, 1, 0, nullptr, nullptr, &startup, &process))
        {
            WaitForSingleObject(process.hProcess, INFINITE);
            GetExitCodeProcess(process.hProcess, &nCode);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        // Up to 50 the code is a count. Anything higher is one of the failure codes or what a
        // crash left behind, and says nothing about the part's sequences.
        if (nCode <= static_cast<DWORD>(kSequencesPerPart))
            nDiffering += static_cast<int>(nCode);
        else
        {
            ++nBrokenParts;
            printf("FAIL  replay: the part from sequence %d ended with 0x%08lx\n", nFirst, nCode);
        }
    }
    // A script without sequences fails too, so an empty file cannot pass for a good run.
    const bool bOk = bWhole && nSequences > 0 && nDiffering == 0 && nBrokenParts == 0;
    printf("%s  replay: %d sequences of %s, %d calls into the plug-in, %d calls of the host's services and "
           "%d results, "
           "replayed through the DLL: %d differ%s\n",
           bOk ? "PASS" : "FAIL", nSequences, pszScripts, nCalls, nServices, nResults,
           nDiffering + nBrokenParts, bWhole ? "" : " (the script file is cut short)");
    fflush(nullptr);
    ExitProcess(bOk ? 0 : 1);
}
