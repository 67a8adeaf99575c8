// The host simulator's platform part for POSIX: dlopen/dlsym, the in-memory window system of the
// framework's POSIX backend, and the simulated clock.
//
// How simulated time reaches the plug-in: the plug-in's framework takes the current time from the C
// library's time() and reads no file, setting or variable. This executable defines time() itself and
// exports it from its dynamic symbol table (see CMakeLists.txt), so the ELF dynamic linker binds the
// plug-in's undefined reference to time(), made when dlopen loads it, to this definition instead of the
// C library's (symbol interposition: the executable comes first in the global lookup scope). The
// market-data libraries and the framework code linked here see the same clock.
#include "platform/SimPlatform.h"

#include "WindowSystem.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

FwTime64 SimRealNow()
{
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<FwTime64>(now.tv_sec);
}

extern "C" time_t time(time_t* pOut) noexcept
{
    const time_t tNow = static_cast<time_t>(SimNow());
    if (pOut != nullptr)
        *pOut = tNow;
    return tNow;
}

bool CPluginLibrary::Load(const std::string& strPath, std::string* pError)
{
    Unload();
    // RTLD_LOCAL: the plug-in's symbols stay its own, as with the terminal's LoadLibrary.
    m_pHandle = dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_pHandle == nullptr)
    {
        const char* pszError = dlerror();
        if (pError != nullptr)
            *pError = pszError != nullptr ? pszError : "cannot load " + strPath;
        return false;
    }
    m_pfnGetTradeRule = reinterpret_cast<GetTradeRuleFn>(dlsym(m_pHandle, "GetTradeRule"));
    if (m_pfnGetTradeRule == nullptr)
    {
        if (pError != nullptr)
            *pError = strPath + " exports no GetTradeRule";
        Unload();
        return false;
    }
    return true;
}

void CPluginLibrary::Unload()
{
    if (m_pHandle != nullptr)
        dlclose(m_pHandle);
    m_pHandle = nullptr;
    m_pfnGetTradeRule = nullptr;
}

HWND SimCreateHostWindow()
{
    const RECT rect = {0, 0, 1024, 768};
    return FwOsCreateWindow("dasim", "dasim", WS_VISIBLE, rect, nullptr, 0, nullptr, nullptr);
}

void SimDestroyHostWindow(HWND hWnd)
{
    if (hWnd != nullptr)
        FwOsDestroyWindow(hWnd);
}

std::vector<std::string> SimTakeMessageBoxes()
{
    std::vector<std::string> texts;
    for (const FwOsMessageBox& box : FwOsGetMessageBoxes())
        texts.push_back(box.strText);
    FwOsClearMessageBoxes();
    return texts;
}

void SimSleepUntil(FwTime64 tWhen)
{
    for (;;)
    {
        struct timespec now = {};
        clock_gettime(CLOCK_REALTIME, &now);
        if (now.tv_sec >= tWhen)
            return;
        struct timespec wait = {};
        wait.tv_sec = static_cast<time_t>(tWhen - now.tv_sec - 1);
        wait.tv_nsec = 1000000000L - now.tv_nsec;
        if (wait.tv_nsec >= 1000000000L)
        {
            wait.tv_sec += 1;
            wait.tv_nsec -= 1000000000L;
        }
        // A signal cuts the sleep short (EINTR); the loop then ends the run.
        if (nanosleep(&wait, nullptr) != 0 && (errno != EINTR || SimInterruption() != 0))
            return;
    }
}

std::string SimProgramFolder()
{
    char szPath[4096];
    const ssize_t n = readlink("/proc/self/exe", szPath, sizeof(szPath) - 1);
    if (n <= 0)
        return std::string();
    const std::string strPath(szPath, static_cast<size_t>(n));
    const size_t nSlash = strPath.rfind('/');
    return nSlash == std::string::npos ? std::string() : strPath.substr(0, nSlash);
}

std::string SimLastSystemError()
{
    return errno != 0 ? std::string(std::strerror(errno)) : std::string("the system gives no reason");
}

bool SimShowPanel(HWND, HWND, const char*, int, int, const std::function<void(const CSimPanelPlace&)>&,
                  std::string* pError)
{
    // The framework's POSIX windows live in memory, where no one can see them.
    *pError = "the settings panel is a real window only in the Windows build: run scripts/run-sim --windows "
              "--panel FILE.png";
    return false;
}
