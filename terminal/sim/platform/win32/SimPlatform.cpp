// The host simulator's platform part for Windows: LoadLibraryA/GetProcAddress, a real hidden host window
// (shown only around the rule's settings panel), the plug-in's real modal error boxes read and closed by a
// hook, and the simulated clock.
//
// How simulated time reaches the plug-in: the plug-in's framework takes the current time from the C
// run-time's _time64 and reads no file, setting or variable. Right after LoadLibraryA the simulator, the
// host configuring its own process, rewrites the plug-in DLL's import address table entry for msvcrt's
// _time64 so that it points at SimTime64 below: the simulated time while the clock is simulated, the
// run-time's own _time64 otherwise. Only the plug-in's imports are changed; the simulator reads its clock
// through SimNow.
//
// Error boxes: MessageBoxA runs a modal loop until someone answers it. A thread-local computer-based-
// training hook, installed for the life of the host window, sees each box as it is activated, keeps the
// text of its static control and answers it with IDOK, so the run goes on as if a person had read it.
#include "platform/SimPlatform.h"

#include <fcntl.h>
#include <io.h>
#include <time.h>

#include <cstdio>
#include <cstring>

namespace
{
const char kHostWindowClass[] = "daSimHostWindow";
HHOOK g_hBoxHook = nullptr;
std::vector<std::string> g_boxTexts;

__time64_t __cdecl SimTime64(__time64_t* pOut)
{
    const __time64_t tNow = static_cast<__time64_t>(SimNow());
    if (pOut != nullptr)
        *pOut = tNow;
    return tNow;
}

// The timeline is UTF-8 as on every other system: the bytes go out as they are, with "\n" line ends, and a
// console shows them as UTF-8.
struct CConsoleSetup
{
    CConsoleSetup()
    {
        ::SetConsoleOutputCP(CP_UTF8);
        ::_setmode(::_fileno(stdout), _O_BINARY);
        ::_setmode(::_fileno(stderr), _O_BINARY);
    }
};
const CConsoleSetup g_consoleSetup;

// The C run-time DLLs the plug-in may take _time64 from.
bool IsRuntimeDll(const char* pszName)
{
    for (const char* pszRuntime : {"msvcrt.dll", "ucrtbase.dll", "api-ms-win-crt-time-l1-1-0.dll"})
        if (::lstrcmpiA(pszName, pszRuntime) == 0)
            return true;
    return false;
}

// Points every import of _time64 from the C run-time in hModule at SimTime64; the number of entries changed.
int RedirectClockImports(HMODULE hModule)
{
    BYTE* pBase = reinterpret_cast<BYTE*>(hModule);
    const IMAGE_DOS_HEADER* pDos = reinterpret_cast<const IMAGE_DOS_HEADER*>(pBase);
    if (pDos->e_magic != IMAGE_DOS_SIGNATURE)
        return 0;
    const IMAGE_NT_HEADERS* pNt = reinterpret_cast<const IMAGE_NT_HEADERS*>(pBase + pDos->e_lfanew);
    if (pNt->Signature != IMAGE_NT_SIGNATURE)
        return 0;
    const IMAGE_DATA_DIRECTORY& imports = pNt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0 || imports.Size == 0)
        return 0;
    int nChanged = 0;
    for (const IMAGE_IMPORT_DESCRIPTOR* pDll =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(pBase + imports.VirtualAddress);
         pDll->Name != 0; ++pDll)
    {
        if (!IsRuntimeDll(reinterpret_cast<const char*>(pBase + pDll->Name)))
            continue;
        // The names live in the lookup table; the bound addresses in the address table beside it.
        const DWORD nLookup = pDll->OriginalFirstThunk != 0 ? pDll->OriginalFirstThunk : pDll->FirstThunk;
        const IMAGE_THUNK_DATA* pName = reinterpret_cast<const IMAGE_THUNK_DATA*>(pBase + nLookup);
        IMAGE_THUNK_DATA* pAddress = reinterpret_cast<IMAGE_THUNK_DATA*>(pBase + pDll->FirstThunk);
        for (; pName->u1.AddressOfData != 0; ++pName, ++pAddress)
        {
            if (IMAGE_SNAP_BY_ORDINAL(pName->u1.Ordinal))
                continue;
            const IMAGE_IMPORT_BY_NAME* pImport =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(pBase + pName->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(pImport->Name), "_time64") != 0)
                continue;
            DWORD nOldProtect = 0;
            if (!::VirtualProtect(&pAddress->u1.Function, sizeof(pAddress->u1.Function), PAGE_READWRITE,
                                  &nOldProtect))
                continue;
            pAddress->u1.Function = reinterpret_cast<ULONG_PTR>(&SimTime64);
            ::VirtualProtect(&pAddress->u1.Function, sizeof(pAddress->u1.Function), nOldProtect,
                             &nOldProtect);
            ::FlushInstructionCache(::GetCurrentProcess(), &pAddress->u1.Function,
                                    sizeof(pAddress->u1.Function));
            ++nChanged;
        }
    }
    return nChanged;
}

bool IsClass(HWND hWnd, const char* pszClass)
{
    char szClass[64] = {};
    ::GetClassNameA(hWnd, szClass, sizeof(szClass));
    return ::lstrcmpiA(szClass, pszClass) == 0;
}

std::string TextOf(HWND hWnd)
{
    const int nLength = ::GetWindowTextLengthA(hWnd);
    std::string strText(static_cast<size_t>(nLength > 0 ? nLength : 0) + 1, '\0');
    const int nCopied = ::GetWindowTextA(hWnd, strText.data(), static_cast<int>(strText.size()));
    strText.resize(static_cast<size_t>(nCopied > 0 ? nCopied : 0));
    return strText;
}

// The box's text: its static control 0xFFFF, else its first static child that is not an icon.
BOOL CALLBACK FindTextStatic(HWND hChild, LPARAM lParam)
{
    if (!IsClass(hChild, "Static") || (::GetWindowLongA(hChild, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
        return TRUE;
    *reinterpret_cast<HWND*>(lParam) = hChild;
    return FALSE;
}

std::string BoxText(HWND hBox)
{
    HWND hText = ::GetDlgItem(hBox, 0xFFFF);
    if (hText == nullptr)
        ::EnumChildWindows(hBox, &FindTextStatic, reinterpret_cast<LPARAM>(&hText));
    return hText != nullptr ? TextOf(hText) : std::string();
}

// The host window: closing it (the settings panel's window) ends the panel's message loop and hides it;
// the window itself stays until the host destroys it, after the rule it holds is released.
LRESULT CALLBACK HostWindowProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    if (nMessage == WM_CLOSE)
    {
        ::ShowWindow(hWnd, SW_HIDE);
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcA(hWnd, nMessage, wParam, lParam);
}

// Reads the standard input until a line or its end, then ends the panel's message loop on the thread
// that runs it.
DWORD WINAPI WaitForInput(LPVOID pThreadID)
{
    HANDLE hInput = ::GetStdHandle(STD_INPUT_HANDLE);
    char szBuffer[256];
    DWORD nRead = 0;
    while (hInput != nullptr && hInput != INVALID_HANDLE_VALUE &&
           ::ReadFile(hInput, szBuffer, sizeof(szBuffer), &nRead, nullptr) && nRead > 0 &&
           std::memchr(szBuffer, '\n', nRead) == nullptr)
    {
    }
    ::PostThreadMessageA(static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pThreadID)), WM_QUIT, 0, 0);
    return 0;
}

LRESULT CALLBACK BoxHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HCBT_ACTIVATE)
    {
        HWND hBox = reinterpret_cast<HWND>(wParam);
        if (IsClass(hBox, "#32770"))
        {
            g_boxTexts.push_back(BoxText(hBox));
            // Answered once the box's own modal loop runs, as a click on its OK button would be.
            ::PostMessageA(hBox, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(hBox, IDOK)));
        }
    }
    return ::CallNextHookEx(g_hBoxHook, nCode, wParam, lParam);
}
} // namespace

bool CPluginLibrary::Load(const std::string& strPath, std::string* pError)
{
    Unload();
    HMODULE hModule = ::LoadLibraryA(strPath.c_str());
    if (hModule == nullptr)
    {
        if (pError != nullptr)
            *pError = "cannot load " + strPath + " (error " + std::to_string(::GetLastError()) + ")";
        return false;
    }
    m_pHandle = hModule;
    m_pfnGetTradeRule =
        reinterpret_cast<GetTradeRuleFn>(reinterpret_cast<void*>(::GetProcAddress(hModule, "GetTradeRule")));
    if (m_pfnGetTradeRule == nullptr)
    {
        if (pError != nullptr)
            *pError = strPath + " exports no GetTradeRule";
        Unload();
        return false;
    }
    // A library that takes its time elsewhere runs on the computer's clock; the simulator's check of the
    // first task's creation time reports that.
    RedirectClockImports(hModule);
    return true;
}

void CPluginLibrary::Unload()
{
    if (m_pHandle != nullptr)
        ::FreeLibrary(static_cast<HMODULE>(m_pHandle));
    m_pHandle = nullptr;
    m_pfnGetTradeRule = nullptr;
}

HWND SimCreateHostWindow()
{
    HINSTANCE hInstance = ::GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &HostWindowProc;
    wc.hInstance = hInstance;
    wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kHostWindowClass;
    if (::RegisterClassA(&wc) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    // Hidden: the simulator runs without anyone at the screen.
    HWND hWnd = ::CreateWindowExA(0, kHostWindowClass, "dasim", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                                  1024, 768, nullptr, nullptr, hInstance, nullptr);
    if (hWnd == nullptr)
        return nullptr;
    if (g_hBoxHook == nullptr)
        g_hBoxHook = ::SetWindowsHookExA(WH_CBT, &BoxHook, nullptr, ::GetCurrentThreadId());
    if (g_hBoxHook == nullptr)
    {
        ::DestroyWindow(hWnd);
        return nullptr;
    }
    return hWnd;
}

bool SimShowPanel(HWND hHost, HWND hRule, const char* pszTitle, int nWidth, int nHeight,
                  const std::function<void(const CSimPanelPlace&)>& fnShown, std::string* pError)
{
    if (hHost == nullptr || hRule == nullptr || !::IsWindow(hRule))
    {
        *pError = "the rule has no window to show";
        return false;
    }
    // The host's window around the panel: its client area is the panel, placed and shown by the host, as
    // the terminal places a rule's settings in its order screen.
    // A caption without buttons: nothing is clicked on a virtual display.
    const DWORD nStyle = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
    ::SetWindowLongA(hHost, GWL_STYLE, static_cast<LONG>(nStyle));
    RECT outer = {0, 0, nWidth, nHeight};
    ::AdjustWindowRectEx(&outer, nStyle, FALSE, 0);
    ::SetWindowTextA(hHost, pszTitle);
    ::SetWindowPos(hHost, HWND_TOP, 40, 40, outer.right - outer.left, outer.bottom - outer.top,
                   SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    ::MoveWindow(hRule, 0, 0, nWidth, nHeight, TRUE);
    ::ShowWindow(hRule, SW_SHOW);
    ::RedrawWindow(hHost, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // What is still queued (the window system's own messages of showing it) is handled before the place is
    // told, so that a screenshot taken then sees the panel painted.
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    ::GdiFlush();

    CSimPanelPlace place;
    RECT window = {};
    ::GetWindowRect(hHost, &window);
    POINT origin = {0, 0};
    ::ClientToScreen(hRule, &origin);
    RECT client = {};
    ::GetClientRect(hRule, &client);
    place.nWindowLeft = window.left;
    place.nWindowTop = window.top;
    place.nWindowWidth = window.right - window.left;
    place.nWindowHeight = window.bottom - window.top;
    place.nPanelLeft = origin.x;
    place.nPanelTop = origin.y;
    place.nPanelWidth = client.right - client.left;
    place.nPanelHeight = client.bottom - client.top;
    fnShown(place);

    HANDLE hWaiter =
        ::CreateThread(nullptr, 0, &WaitForInput,
                       reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(::GetCurrentThreadId())), 0, nullptr);
    if (hWaiter != nullptr)
        ::CloseHandle(hWaiter);
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0)
    {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    ::ShowWindow(hHost, SW_HIDE);
    return true;
}

void SimDestroyHostWindow(HWND hWnd)
{
    if (hWnd != nullptr)
        ::DestroyWindow(hWnd);
    if (g_hBoxHook != nullptr)
        ::UnhookWindowsHookEx(g_hBoxHook);
    g_hBoxHook = nullptr;
}

std::vector<std::string> SimTakeMessageBoxes()
{
    std::vector<std::string> texts;
    texts.swap(g_boxTexts);
    return texts;
}

FwTime64 SimRealNow()
{
    return static_cast<FwTime64>(::_time64(nullptr));
}

void SimSleepUntil(FwTime64 tWhen)
{
    for (;;)
    {
        // The system time in milliseconds since 1970: FILETIME counts 100 ns from 1601.
        FILETIME ft = {};
        ::GetSystemTimeAsFileTime(&ft);
        const unsigned long long nTicks =
            (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        const long long nNowMs = static_cast<long long>(nTicks / 10000ULL) - 11644473600000LL;
        const long long nNowSeconds = nNowMs / 1000;
        if (nNowSeconds >= tWhen || SimInterruption() != 0)
            return;
        // Short naps: Ctrl-C runs its handler on another thread and does not wake this one.
        const long long nLeftMs = (tWhen - nNowSeconds) * 1000 - nNowMs % 1000;
        ::Sleep(static_cast<DWORD>(nLeftMs < 100 ? nLeftMs : 100));
    }
}

std::string SimProgramFolder()
{
    char szPath[MAX_PATH];
    const DWORD n = ::GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return std::string();
    const std::string strPath(szPath, n);
    const size_t nSlash = strPath.find_last_of("\\/");
    return nSlash == std::string::npos ? std::string() : strPath.substr(0, nSlash);
}

std::string SimLastSystemError()
{
    const DWORD nError = ::GetLastError();
    return nError != 0 ? "system error " + std::to_string(nError) : std::string("the system gives no reason");
}
