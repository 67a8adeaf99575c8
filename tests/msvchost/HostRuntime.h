// The few functions of kernel32, user32 and msvcrt that the MSVC-ABI test host calls, declared here
// because no C or C++ library exists for its target: the system's own calling conventions (stdcall for
// kernel32 and user32, cdecl for msvcrt), resolved through import libraries made from the .def files.
#pragma once

using HANDLE = void*;
using HWND = struct HWND__*;
using HMODULE = struct HINSTANCE__*;
using HHOOK = struct HHOOK__*;
using BOOL = int;
using DWORD = unsigned long;
using UINT = unsigned int;
using WPARAM = unsigned int;
using LPARAM = long;
using LRESULT = long;
using COLORREF = unsigned long;
using size_t = decltype(sizeof(0));
using int64 = long long;

using HOOKPROC = LRESULT(__stdcall*)(int nCode, WPARAM wParam, LPARAM lParam);
using WNDENUMPROC = BOOL(__stdcall*)(HWND hWnd, LPARAM lParam);
// The field order and sizes are the system's for a 32-bit process: five 4-byte fields and 15
// parameters make 80 bytes. A change here would make an exception filter read the wrong fields.
struct EXCEPTION_RECORD
{
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    void* ExceptionAddress;
    DWORD NumberParameters;
    // Only the first NumberParameters entries carry data. For an access violation, entry 0 tells a
    // read from a write and entry 1 is the address touched.
    unsigned long ExceptionInformation[15];
};
struct EXCEPTION_POINTERS
{
    EXCEPTION_RECORD* ExceptionRecord;
    void* ContextRecord;
};
using TOP_LEVEL_EXCEPTION_FILTER = long(__stdcall*)(EXCEPTION_POINTERS* pInfo);

struct STARTUPINFOA
{
    // Must hold sizeof(STARTUPINFOA) before CreateProcessA is called.
    DWORD cb;
    char* lpReserved;
    char* lpDesktop;
    char* lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    unsigned short wShowWindow, cbReserved2;
    unsigned char* lpReserved2;
    // Used as the child's standard handles only when dwFlags has STARTF_USESTDHANDLES; they must
    // also be inheritable, and bInheritHandles nonzero.
    HANDLE hStdInput, hStdOutput, hStdError;
};
// 4 for cb, 12 for the three strings, 32 for the eight DWORDs, 4 for the two shorts, 4 for
// lpReserved2 and 12 for the handles give 68. With 8-byte pointers the build stops here.
static_assert(sizeof(STARTUPINFOA) == 68);
// CreateProcessA fills this on success, and both handles then belong to the caller, who closes
// each with CloseHandle.
struct PROCESS_INFORMATION
{
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

// The calendar record of msvcrt's _localtime64 and _mktime64.
struct tm
{
    // tm_mon counts from 0 and tm_year from 1900, so 0 is January and 100 is the year 2000. A
    // negative tm_isdst lets _mktime64 work out daylight saving itself.
    int tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
};

extern "C"
{
    // kernel32
    __declspec(dllimport) HMODULE __stdcall LoadLibraryA(const char* pszName);
    __declspec(dllimport) BOOL __stdcall FreeLibrary(HMODULE hModule);
    __declspec(dllimport) void* __stdcall GetProcAddress(HMODULE hModule, const char* pszName);
    __declspec(dllimport) HMODULE __stdcall GetModuleHandleA(const char* pszName);
    __declspec(dllimport) DWORD __stdcall GetModuleFileNameA(HMODULE hModule, char* pszPath, DWORD nSize);
    __declspec(dllimport) char* __stdcall GetCommandLineA();
    [[noreturn]] __declspec(dllimport) void __stdcall ExitProcess(UINT nCode);
    __declspec(dllimport) HANDLE __stdcall GetProcessHeap();
    __declspec(dllimport) void* __stdcall HeapAlloc(HANDLE hHeap, DWORD nFlags, size_t nBytes);
    __declspec(dllimport) BOOL __stdcall IsBadReadPtr(const void* p, UINT nBytes);
    __declspec(dllimport) int __stdcall MultiByteToWideChar(UINT nCodePage, DWORD nFlags, const char* psz,
                                                            int nBytes, wchar_t* pwsz, int nChars);
    __declspec(dllimport) int __stdcall WideCharToMultiByte(UINT nCodePage, DWORD nFlags, const wchar_t* pwsz,
                                                            int nChars, char* psz, int nBytes,
                                                            const char* pszDefault, BOOL* pUsedDefault);
    __declspec(dllimport) void __stdcall Sleep(DWORD nMilliseconds);
    __declspec(dllimport) DWORD __stdcall GetCurrentThreadId();
    __declspec(dllimport) HANDLE __stdcall GetStdHandle(DWORD nWhich);
    __declspec(dllimport) BOOL
        __stdcall CreateProcessA(const char* pszApplication, char* pszCommandLine, void* pProcessAttributes,
                                 void* pThreadAttributes, BOOL bInheritHandles, DWORD nFlags,
                                 void* pEnvironment, const char* pszDirectory, STARTUPINFOA* pStartup,
                                 PROCESS_INFORMATION* pProcess);
    __declspec(dllimport) DWORD __stdcall WaitForSingleObject(HANDLE hObject, DWORD nMilliseconds);
    __declspec(dllimport) BOOL __stdcall GetExitCodeProcess(HANDLE hProcess, DWORD* pCode);
    __declspec(dllimport) BOOL __stdcall CloseHandle(HANDLE hObject);
    __declspec(dllimport) TOP_LEVEL_EXCEPTION_FILTER
        __stdcall SetUnhandledExceptionFilter(TOP_LEVEL_EXCEPTION_FILTER pFilter);
    __declspec(dllimport) HANDLE
        __stdcall CreateFileA(const char* pszName, DWORD nAccess, DWORD nShare, void* pSecurity,
                              DWORD nDisposition, DWORD nFlags, HANDLE hTemplate);
    __declspec(dllimport) BOOL
        __stdcall ReadFile(HANDLE hFile, void* pBuffer, DWORD nBytes, DWORD* pnRead, void* pOverlapped);
    __declspec(dllimport) DWORD __stdcall GetFileSize(HANDLE hFile, DWORD* pnHigh);
    __declspec(dllimport) BOOL
        __stdcall VirtualProtect(void* pAddress, size_t nBytes, DWORD nProtect, DWORD* pnOldProtect);

    // user32
    __declspec(dllimport) HWND
        __stdcall CreateWindowExA(DWORD nExStyle, const char* pszClass, const char* pszName, DWORD nStyle,
                                  int x, int y, int cx, int cy, HWND hParent, void* hMenu, HMODULE hInstance,
                                  void* pParam);
    __declspec(dllimport) BOOL __stdcall DestroyWindow(HWND hWnd);
    __declspec(dllimport) BOOL __stdcall IsWindow(HWND hWnd);
    __declspec(dllimport) HWND __stdcall GetParent(HWND hWnd);
    __declspec(dllimport) HWND __stdcall GetWindow(HWND hWnd, UINT nCommand);
    __declspec(dllimport) HWND __stdcall GetDlgItem(HWND hParent, int nId);
    __declspec(dllimport) long __stdcall GetWindowLongA(HWND hWnd, int nIndex);
    __declspec(dllimport) int __stdcall GetClassNameA(HWND hWnd, char* pszClass, int nSize);
    __declspec(dllimport) int __stdcall GetWindowTextA(HWND hWnd, char* pszText, int nSize);
    __declspec(dllimport) BOOL __stdcall EnumChildWindows(HWND hParent, WNDENUMPROC pProc, LPARAM lParam);
    __declspec(dllimport) BOOL __stdcall PostMessageA(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
    __declspec(dllimport) HHOOK
        __stdcall SetWindowsHookExA(int nHook, HOOKPROC pProc, HMODULE hModule, DWORD nThreadId);
    __declspec(dllimport) BOOL __stdcall UnhookWindowsHookEx(HHOOK hHook);
    __declspec(dllimport) LRESULT
        __stdcall CallNextHookEx(HHOOK hHook, int nCode, WPARAM wParam, LPARAM lParam);

    // msvcrt
    __declspec(dllimport) int __cdecl printf(const char* pszFormat, ...);
    __declspec(dllimport) int __cdecl _snprintf(char* psz, size_t nSize, const char* pszFormat, ...);
    __declspec(dllimport) int __cdecl fflush(void* pStream);
    __declspec(dllimport) size_t __cdecl strlen(const char* psz);
    __declspec(dllimport) int __cdecl strcmp(const char* psz1, const char* psz2);
    __declspec(dllimport) int __cdecl strncmp(const char* psz1, const char* psz2, size_t n);
    __declspec(dllimport) int __cdecl _stricmp(const char* psz1, const char* psz2);
    __declspec(dllimport) int64 __cdecl _time64(int64* pTime);
    __declspec(dllimport) tm* __cdecl _localtime64(const int64* pTime);
    __declspec(dllimport) int64 __cdecl _mktime64(tm* pTime);
    __declspec(dllimport) int __cdecl _putenv(const char* pszSetting);
    __declspec(dllimport) void __cdecl _tzset();
    // The compiler itself may call these three for copies and fills.
    void* __cdecl memcpy(void* pTo, const void* pFrom, size_t n);
    void* __cdecl memset(void* p, int n, size_t nBytes);
    int __cdecl memcmp(const void* p1, const void* p2, size_t n);
}

// Placement new, defined here because there is no C++ library to supply it. It allocates nothing,
// so p must already be large enough and aligned for the object.
inline void* operator new(size_t, void* p) noexcept
{
    return p;
}

constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);
constexpr DWORD STARTF_USESTDHANDLES = 0x100;
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD FILE_SHARE_READ = 1;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD PAGE_READWRITE = 4;
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(-1))
constexpr UINT CP_950 = 950;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_OVERLAPPED = 0;
constexpr UINT GW_OWNER = 4;
constexpr int GWL_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int WH_CBT = 5;
constexpr int HCBT_ACTIVATE = 5;
constexpr UINT WM_COMMAND = 0x0111;
constexpr int IDOK = 1;
