// The shared parts of the host's stages; see HostSession.h.
#include "HostSession.h"

namespace
{
HMODULE g_hPlugin = nullptr;
GetTradeRuleFn g_pGetTradeRule = nullptr;
// Set on the first attempt and not cleared by FreePluginLibrary, so the DLL is not loaded a second
// time in one process.
bool g_bLoadTried = false;
char g_szLoadedPath[520];

// The system's own STATIC class needs no registration, and without WS_VISIBLE the window stays
// hidden. CSession::Close destroys what this returns.
HWND MakeHostWindow(const char* pszTitle)
{
    return CreateWindowExA(0, "STATIC", pszTitle, WS_OVERLAPPED, 0, 0, 320, 200, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}
// The error box as the thread's CBT hook saw it on activation, before answering it with OK.
BoxSeen g_box;
bool g_bBoxesExpected = false;
HHOOK g_hHook = nullptr;

bool IsClass(HWND hWnd, const char* pszClass)
{
    char szClass[64] = {};
    GetClassNameA(hWnd, szClass, sizeof(szClass));
    return _stricmp(szClass, pszClass) == 0;
}

// EnumChildWindows callback: 1 goes on to the next child, 0 stops with the handle stored through
// lParam.
BOOL __stdcall FindTextStatic(HWND hChild, LPARAM lParam)
{
    // The low five bits of a static control's style hold its type. A message box's icon is a
    // Static too, so type 3 (SS_ICON) is passed over to reach the text.
    constexpr long kTypeMask = 0x1F, kIcon = 3;
    if (!IsClass(hChild, "Static") || (GetWindowLongA(hChild, GWL_STYLE) & kTypeMask) == kIcon)
        return 1;
    *reinterpret_cast<HWND*>(lParam) = hChild;
    return 0;
}

LRESULT __stdcall BoxHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HCBT_ACTIVATE)
    {
        HWND hBox = reinterpret_cast<HWND>(wParam);
        // #32770 is the system's dialog class, which message boxes use; other windows activated on
        // this thread pass through untouched.
        if (IsClass(hBox, "#32770"))
        {
            // The count adds up over several boxes, while the owner, caption and text are
            // overwritten by the latest one.
            ++g_box.nBoxes;
            g_box.hOwner = GetWindow(hBox, GW_OWNER);
            GetWindowTextA(hBox, g_box.szCaption, sizeof(g_box.szCaption));
            // A message box normally gives its text control the id 0xFFFF; the search through the
            // children is the fallback when that lookup finds nothing.
            HWND hText = GetDlgItem(hBox, 0xFFFF);
            if (hText == nullptr)
                EnumChildWindows(hBox, &FindTextStatic, reinterpret_cast<LPARAM>(&hText));
            if (hText != nullptr)
                GetWindowTextA(hText, g_box.szText, sizeof(g_box.szText));
            if (!g_bBoxesExpected)
                BoundaryFault("an error box appeared: %s", Show(g_box.szText));
            // Answered once the box's own modal loop runs, as a click on OK would be.
            PostMessageA(hBox, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(hBox, IDOK)));
        }
    }
    // A nonzero result from a CBT hook would forbid the activation, so the decision is left to the
    // next hook.
    return CallNextHookEx(g_hHook, nCode, wParam, lParam);
}

} // namespace

bool LoadPlugin(const char* pszPath)
{
    if (g_bLoadTried)
        return g_pGetTradeRule != nullptr;
    // Set before the attempt, so a failed load is not retried: later calls report the same failure
    // without another check.
    g_bLoadTried = true;
    // _snprintf writes no terminator when it cuts the text. The static buffer starts as zeros and
    // its last byte is never written, so the path stays terminated.
    _snprintf(g_szLoadedPath, sizeof(g_szLoadedPath) - 1, "%s", pszPath);
    g_hPlugin = LoadLibraryA(pszPath);
    if (!Check("the DLL loads", g_hPlugin != nullptr, "LoadLibraryA(%s) = %p", Show(pszPath),
               static_cast<void*>(g_hPlugin)))
        return false;
    g_pGetTradeRule = reinterpret_cast<GetTradeRuleFn>(GetProcAddress(g_hPlugin, "GetTradeRule"));
    return Check("GetTradeRule is exported", g_pGetTradeRule != nullptr, "%p",
                 reinterpret_cast<void*>(g_pGetTradeRule));
}

bool AnswerBoxes()
{
    g_box = BoxSeen{};
    g_bBoxesExpected = true;
    // A hook for a thread of this process needs no module handle. One hook serves the whole
    // process, so an installed one is kept.
    if (g_hHook == nullptr)
        g_hHook = SetWindowsHookExA(WH_CBT, &BoxHook, nullptr, GetCurrentThreadId());
    return g_hHook != nullptr;
}

bool FreePluginLibrary()
{
    if (g_hPlugin == nullptr)
        return false;
    FreeLibrary(g_hPlugin);
    g_hPlugin = nullptr;
    g_pGetTradeRule = nullptr;
    // The module is looked up by file name alone: "C:\bin\rule.dll" leaves "rule.dll", and a path
    // without separators is used whole.
    const char* pszName = g_szLoadedPath;
    for (const char* p = g_szLoadedPath; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/')
            pszName = p + 1;
    return GetModuleHandleA(pszName) != nullptr;
}

bool CTextResult::Accept(const char* pszCall)
{
    CString& str = Text();
    // Still null means the callee left the zeroed storage as the constructor made it.
    if (str.IsAbandoned())
        return Check(pszCall, false, "nothing was written at the host's result pointer");
    if (!str.IsSound())
    {
        // Reported before Abandon, which clears the pointer being printed.
        Check(pszCall, false, "the result pointer holds %p, which is no CString",
              static_cast<const void*>(str.GetString()));
        str.Abandon();
        return false;
    }
    NoteReceived(str);
    return true;
}

void CPluginObject::Bind(const void* pObject)
{
    m_pObject = pObject;
    // Only the first four bytes are probed, the table pointer in this 32-bit layout. Null gives an
    // unsound object, which is how Close resets the binding.
    m_bSound = pObject != nullptr && !IsBadReadPtr(pObject, 4);
    m_pTable = m_bSound ? *static_cast<const void* const*>(pObject) : nullptr;
}

bool CPluginObject::Intact(const char* pszCall)
{
    // Once unsound, the object stays so until the next Bind, and later calls return false without
    // a second failed check.
    if (!m_bSound)
        return false;
    const void* pTable = *static_cast<const void* const*>(m_pObject);
    if (pTable == m_pTable)
        return true;
    // This also keeps CSession::Close from calling Release through the overwritten table.
    m_bSound = false;
    char szName[160];
    _snprintf(szName, sizeof(szName) - 1, "%s keeps the object's table pointer", pszCall);
    szName[sizeof(szName) - 1] = '\0';
    return Check(szName, false,
                 "%p became %p: the callee wrote over the object it was called on; the object is "
                 "no longer called",
                 m_pTable, pTable);
}

bool CSession::Open()
{
    m_hOwner = MakeHostWindow("daMsvcHost owner");
    m_hParent = MakeHostWindow("daMsvcHost parent");
    // The null path only asks for the outcome of an earlier load, so LoadPlugin must have been
    // called with the real path before a session opens. On any early return the destructor's Close
    // destroys the windows.
    if (!LoadPlugin(nullptr) ||
        !Check("host windows", m_hOwner != nullptr && m_hParent != nullptr, "owner %p, parent %p",
               static_cast<void*>(m_hOwner), static_cast<void*>(m_hParent)))
        return false;
    // A box the plug-in shows is read and answered, so that no stage waits for a user.
    g_box = BoxSeen{};
    // Undoes what AnswerBoxes or an earlier session set, so ExpectBoxes has to be called after
    // Open.
    g_bBoxesExpected = false;
    if (g_hHook == nullptr)
        g_hHook = SetWindowsHookExA(WH_CBT, &BoxHook, nullptr, GetCurrentThreadId());
    if (!Check("the host's box hook", g_hHook != nullptr, "%p", static_cast<void*>(g_hHook)))
        return false;
    EnterCall("GetTradeRule");
    m_pRule = g_pGetTradeRule(m_hOwner, &m_host, 0x5A5A5A5A, m_hParent);
    m_rule.Bind(m_pRule);
    return Check("GetTradeRule gives a rule", m_rule.IsSound(), "%p", static_cast<void*>(m_pRule));
}

// May run twice, by hand and from the destructor: the first run leaves the handles null and the
// rule unbound, so the second releases nothing again. The rule goes first, while the hook can
// still answer a box and the windows it was given still exist.
void CSession::Close()
{
    EnterCall("ITradeRule::Release");
    if (m_rule.IsSound())
        m_pRule->Release();
    m_rule.Bind(nullptr);
    m_pRule = nullptr;
    if (g_hHook != nullptr)
        UnhookWindowsHookEx(g_hHook);
    g_hHook = nullptr;
    if (m_hParent != nullptr)
        DestroyWindow(m_hParent);
    if (m_hOwner != nullptr)
        DestroyWindow(m_hOwner);
    m_hParent = m_hOwner = nullptr;
}

void CSession::ExpectBoxes()
{
    g_bBoxesExpected = true;
}

const BoxSeen& CSession::Boxes() const
{
    return g_box;
}

// The caller passes a BoundaryFaults() reading taken earlier, so older faults do not count against
// this check.
bool CSession::NoFaultsSince(int nFaultsBefore, const char* pszWhat)
{
    const int nFaults = BoundaryFaults() - nFaultsBefore;
    if (nFaults == 0)
        return Check(pszWhat, true, "every host call arrived in the terminal's form");
    return Check(pszWhat, false, "%d host calls arrived in another form (the first: %s)", nFaults,
                 FirstBoundaryFault());
}

void FillTypicalOrder(CHostOrderRecord* pRecord)
{
    HostOrderFields& f = pRecord->m_fields;
    f.m_eType = 0;
    f.m_eTT = 0;
    f.m_eBS = 'B';
    f.m_eBS1 = 'N';
    f.m_eBS2 = 'N';
    f.m_eOT = 0;
    f.m_ePT = 0;
    f.m_eWPT = 0;
    f.m_eOffset = 5;
    f.m_eCond = 'R';
    f.m_strAccSSID = "SSID-0001";
    f.m_strTradeID = "T9800123";
    f.m_strAccUI = "9800-1234567";
    f.m_strTradeKEY = "KEY-42";
    f.m_strProdID = "2330.TW";
    // Big5 bytes. The letters x, n and q are second bytes of their characters and, being no
    // hexadecimal digits, end the escapes before them.
    f.m_strProdName = "\xa5x\xbfn\xb9q"; // 台積電
    // Not a multiple of the slice size: three slices of 3000 leave 1000.
    f.m_nVol = 10000;
    f.m_nVolDivide = 3000;
    f.m_nInterval = 30;
    f.m_nAlign = 0;
    f.m_fPrice = 600.0;
    f.m_nSpread = 0;
}

// 5 March 2024, 09:30:00 gives 20240305 and 93000; as a number the time loses its leading zero.
void LocalDateTime(int64 tTime, int* pDate, int* pTime)
{
    const tm* pTm = _localtime64(&tTime);
    if (pTm == nullptr)
        HostFatal("_localtime64 failed");
    *pDate = (pTm->tm_year + 1900) * 10000 + (pTm->tm_mon + 1) * 100 + pTm->tm_mday;
    *pTime = pTm->tm_hour * 10000 + pTm->tm_min * 100 + pTm->tm_sec;
}

void FormatStamp(int64 tTime, char* pszStamp, int nSize)
{
    const tm* pTm = _localtime64(&tTime);
    if (pTm == nullptr)
        HostFatal("_localtime64 failed");
    // The stamp has 19 characters, so nSize must be at least 20 to hold it whole. At exactly 20
    // _snprintf adds no terminator, and the line after it does.
    _snprintf(pszStamp, static_cast<size_t>(nSize) - 1, "%04d/%02d/%02d_%02d:%02d:%02d", pTm->tm_year + 1900,
              pTm->tm_mon + 1, pTm->tm_mday, pTm->tm_hour, pTm->tm_min, pTm->tm_sec);
    pszStamp[nSize - 1] = '\0';
}

// With nSeconds 60 at 23:59:30 the end falls on the next date, so it waits and tries again with a
// fresh time. nSeconds must be well under a day, or the dates would not come to match.
void KeepWithinOneDay(int nSeconds)
{
    for (;;)
    {
        const int64 tNow = _time64(nullptr);
        int nDate = 0, nTime = 0, nLaterDate = 0, nLaterTime = 0;
        LocalDateTime(tNow, &nDate, &nTime);
        LocalDateTime(tNow + nSeconds, &nLaterDate, &nLaterTime);
        if (nDate == nLaterDate)
            return;
        HostNote("waiting for local midnight to pass, so that the schedule stays within one day");
        Sleep(5000);
    }
}

bool IsHostText(const CString& str)
{
    // The order matters: the header is read only after the pointer has proved non-null and sound.
    return !str.IsAbandoned() && str.IsSound() && str.GetData()->pStringMgr == &HostStringMgr();
}

TextSnapshot SnapshotOf(const CString& str)
{
    // Takes no reference, so the count stays as it was; pChars serves for comparing addresses and
    // does not keep the buffer alive.
    return TextSnapshot{str.GetString(), str.GetLength(), str.GetData()->nRefs};
}

bool CheckUnchanged(const char* pszName, const CString& str, const TextSnapshot& before, const char* pszText)
{
    const TextSnapshot now = SnapshotOf(str);
    // Comparing addresses also catches a buffer replaced by another with equal text.
    const bool bOk = now.pChars == before.pChars && now.nLength == before.nLength &&
                     now.nRefs == before.nRefs && str == pszText;
    return Check(pszName, bOk, "characters %p -> %p, length %d -> %d, references %ld -> %ld%s",
                 static_cast<const void*>(before.pChars), static_cast<const void*>(now.pChars),
                 before.nLength, now.nLength, before.nRefs, now.nRefs,
                 str == pszText ? "" : ", text changed");
}

bool IsGuidText(const char* psz)
{
    if (psz == nullptr || strlen(psz) != 36)
        return false;
    for (int i = 0; i < 36; ++i)
    {
        const char c = psz[i];
        // Groups of 8, 4, 4, 4 and 12 digits, as in kStoredTaskID; upper-case digits are refused.
        const bool bHyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (bHyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}
