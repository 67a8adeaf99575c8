// The frame of every operation that the host calls on a task or on the rule. The host may call the same
// object again from inside any of its own services (a sender that shows a box runs a message loop, a
// logger or a price service that reaches the task list), even Release; and nothing that the framework or
// the C run-time raises may reach the host. So the owner counts its running operations and carries out a
// Release only when the outermost one returns: the operations running then finish with the host objects
// they started with, and an operation called after the Release (from inside one of them, or from inside
// the owner's own end) does nothing and returns its failure value. A raised error becomes one log line and
// the operation's failure value.
//
// The owner holds a hostcall::CCount m_hostCalls and provides Destroy() (its end, once no operation runs)
// and WriteHostCallLog(pieces...) (a line of C strings joined), with kHostCallLogPrefix, the text in front
// of the operation's name.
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
    // True, once, when the owner is to end now: the outermost operation returns after a Release.
    bool Leave()
    {
        if (--m_nRunning != 0 || !m_bReleased || m_bEnded)
            return false;
        m_bEnded = true;
        return true;
    }
    void Release() { m_bReleased = true; }
    // The host has released the owner: what it calls from now on is not carried out.
    bool IsReleased() const { return m_bReleased; }

private:
    int m_nRunning = 0;
    bool m_bReleased = false;
    bool m_bEnded = false;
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
    static bool IsReleased(const TOwner* pOwner) { return pOwner->m_hostCalls.IsReleased(); }

private:
    TOwner* m_pOwner;
};

// "<prefix><operation> <why>" to the owner's log; a line that cannot be made or written is dropped.
template <class TOwner> void LogFailure(TOwner* pOwner, const char* pszOperation, const char* pszWhy) noexcept
{
    try
    {
        pOwner->WriteHostCallLog(TOwner::kHostCallLogPrefix, pszOperation, " ", pszWhy);
    }
    catch (const std::exception&)
    {
    }
}

// Runs body() as one host-called operation of pOwner: its result, or failure when it raised or when the
// host had released pOwner already (then body does not run and no host object is called).
template <class TOwner, class TResult, class TBody>
TResult Run(TOwner* pOwner, const char* pszOperation, TResult failure, TBody&& body)
{
    if (CScope<TOwner>::IsReleased(pOwner))
        return failure;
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
