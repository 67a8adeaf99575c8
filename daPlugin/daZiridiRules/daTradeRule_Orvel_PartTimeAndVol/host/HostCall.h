// The frame of every operation that the host calls on a task or on the rule. The host may call the same
// object again from inside one of its own callbacks (a sender that shows a box runs a message loop), even
// Release; and nothing that the framework or the C run-time raises may reach the host. So the owner
// counts its running operations and carries out a Release only when the outermost one returns, and a
// raised error becomes one log line and the operation's failure value.
//
// The owner holds a hostcall::CCount m_hostCalls and provides Destroy() (its end, once no operation runs)
// and WriteHostCallLog(strLine), with kHostCallLogPrefix, the text in front of the operation's name.
#pragma once

#include "fw/CString.h"
#include "fw/Exception.h"

#include <cstdio>
#include <new>

namespace hostcall
{
// The operations of one object that are running now, and whether a Release came meanwhile.
class CCount
{
public:
    void Enter() { ++m_nRunning; }
    // True when the owner is to end now: the outermost operation returns after a Release.
    bool Leave() { return --m_nRunning == 0 && m_bReleased; }
    void Release() { m_bReleased = true; }

private:
    int m_nRunning = 0;
    bool m_bReleased = false;
};

template <class TOwner> class CScope
{
public:
    explicit CScope(TOwner* pOwner) : m_pOwner(pOwner) { m_pOwner->m_hostCalls.Enter(); }
    ~CScope()
    {
        if (m_pOwner->m_hostCalls.Leave())
            m_pOwner->Destroy();
    }
    CScope(const CScope&) = delete;
    CScope& operator=(const CScope&) = delete;

private:
    TOwner* m_pOwner;
};

// "<prefix><operation> <why>" to the owner's log; a line that cannot be made or written is dropped.
template <class TOwner> void LogFailure(TOwner* pOwner, const char* pszOperation, const char* pszWhy) noexcept
{
    try
    {
        CString strLine;
        strLine.Format("%s%s %s", TOwner::kHostCallLogPrefix, pszOperation, pszWhy);
        pOwner->WriteHostCallLog(strLine);
    }
    catch (const std::exception&)
    {
    }
}

// Runs body() as one host-called operation of pOwner: its result, or failure when it raised.
template <class TOwner, class TResult, class TBody>
TResult Run(TOwner* pOwner, const char* pszOperation, TResult failure, TBody&& body)
{
    CScope<TOwner> scope(pOwner);
    try
    {
        return body();
    }
    catch (const CFwException& e)
    {
        char szWhy[32];
        std::snprintf(szWhy, sizeof(szWhy), "error 0x%08X", static_cast<unsigned int>(e.GetResult()));
        LogFailure(pOwner, pszOperation, szWhy);
    }
    catch (const std::bad_alloc&)
    {
        LogFailure(pOwner, pszOperation, "out of memory");
    }
    catch (const std::exception&)
    {
        LogFailure(pOwner, pszOperation, "failed");
    }
    return failure;
}
} // namespace hostcall
