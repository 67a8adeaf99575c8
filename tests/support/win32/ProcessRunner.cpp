/*
 * Runs a program as a child process for a test on Windows and returns its exit code and captured
 * output. The arguments are joined into one quoted command line, since CreateProcess takes no
 * argument list, and the child inherits handles to NUL and to two temporary files as its standard
 * streams. After the child ends, the handles are closed and the files read and deleted.
 */
#include "support/ProcessRunner.h"

#include "fw/Platform.h"

#include <atomic>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
std::string ReadAndRemove(const std::string& strPath)
{
    // The inner block closes the stream first, because Windows refuses to delete a file that is
    // still open this way.
    std::string strText;
    {
        std::ifstream in(strPath, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        strText = text.str();
    }
    std::remove(strPath.c_str());
    return strText;
}

// One argument as the C run-time's command-line parser reads it back: quoted when it holds a space, a tab
// or a quote; a quote and the backslashes before it (or before the closing quote) escaped.
void AppendArgument(std::string* pLine, const std::string& strArg)
{
    if (!pLine->empty())
        *pLine += ' ';
    // An empty argument also takes the quoted path and becomes "", otherwise it would vanish from
    // the line.
    if (!strArg.empty() && strArg.find_first_of(" \t\"") == std::string::npos)
    {
        *pLine += strArg;
        return;
    }
    *pLine += '"';
    // Backslashes are held back until the next character shows whether they need doubling. For
    // a\"b one is pending at the quote, so 1 * 2 + 1 = 3 are written before it; in C:\x y the one
    // before x stays single. A trailing run is doubled so that it cannot escape the closing quote.
    size_t nBackslashes = 0;
    for (char c : strArg)
    {
        if (c == '\\')
        {
            ++nBackslashes;
            continue;
        }
        if (c == '"')
            pLine->append(nBackslashes * 2 + 1, '\\');
        else
            pLine->append(nBackslashes, '\\');
        nBackslashes = 0;
        *pLine += c;
    }
    pLine->append(nBackslashes * 2, '\\');
    *pLine += '"';
}

HANDLE OpenInherited(const std::string& strPath, bool bWrite)
{
    SECURITY_ATTRIBUTES sa = {};
    sa.nLength = sizeof(sa);
    // The child can use the handle only if it is inheritable here and CreateProcess is told to
    // inherit handles.
    sa.bInheritHandle = TRUE;
    return ::CreateFileA(strPath.c_str(), bWrite ? GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, bWrite ? CREATE_ALWAYS : OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}
} // namespace

CProcessResult RunProcess(const std::string& strProgram, const std::vector<std::string>& args)
{
    static std::atomic<int> s_nRun{0}; // processes may be started from several threads at once
    const std::string strBase = ::testing::TempDir() + "process-" + std::to_string(::GetCurrentProcessId()) +
                                "-" + std::to_string(++s_nRun);
    const std::string strOutPath = strBase + ".out", strErrPath = strBase + ".err";

    std::string strLine;
    AppendArgument(&strLine, strProgram);
    for (const std::string& strArg : args)
        AppendArgument(&strLine, strArg);

    HANDLE hIn = OpenInherited("NUL", false);
    HANDLE hOut = OpenInherited(strOutPath, true);
    HANDLE hErr = OpenInherited(strErrPath, true);
    CProcessResult result;
    // If one of the three cannot be opened, nothing is started and the result keeps its initial
    // exit code.
    if (hIn != INVALID_HANDLE_VALUE && hOut != INVALID_HANDLE_VALUE && hErr != INVALID_HANDLE_VALUE)
    {
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = hIn;
        si.hStdOutput = hOut;
        si.hStdError = hErr;
        PROCESS_INFORMATION pi = {};
        // No application name: the system finds a bare program name beside the test program first.
        if (::CreateProcessA(nullptr, strLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        {
            DWORD nExit = 0;
            if (::WaitForSingleObject(pi.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                ::GetExitCodeProcess(pi.hProcess, &nExit))
                result.nExit = static_cast<int>(nExit);
            // There is no signal status to query here, so a kill is recognised by exit code 137
            // alone.
            result.bKilled = result.nExit == 137;
            ::CloseHandle(pi.hThread);
            ::CloseHandle(pi.hProcess);
        }
    }
    // The parent's handles must be closed before the files are removed, as they were opened
    // without sharing for deletion.
    for (HANDLE h : {hIn, hOut, hErr})
        if (h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
    result.strOut = ReadAndRemove(strOutPath);
    result.strErr = ReadAndRemove(strErrPath);
    return result;
}

// An empty value makes _putenv_s remove the variable, so null and "" have the same effect.
void SetChildEnvironment(const char* pszName, const char* pszValue)
{
    ::_putenv_s(pszName, pszValue != nullptr ? pszValue : "");
}
