// The frame of every operation that the host calls on a task or on the rule. The host may call the same
// object again from inside one of its own callbacks (a sender that shows a box runs a message loop), even
// Release; and nothing that the framework or the C run-time raises may reach the host. So the owner
// counts its running operations and carries out a Release only when the outermost one returns, and a
// raised error becomes one log line and the operation's failure value.
//
// The owner provides EnterHostCall(), LeaveHostCall() (which may delete the owner once the count is
// back at 0 and a Release came meanwhile) and LogHostCallFailure(pszOperation, pszWhy), which never
// raises.
#pragma once

#include "fw/Exception.h"

#include <cstdio>
#include <new>

namespace hostcall
{
template <class TOwner> class CScope
{
public:
    explicit CScope(TOwner* pOwner) : m_pOwner(pOwner) { m_pOwner->EnterHostCall(); }
    ~CScope() { m_pOwner->LeaveHostCall(); }
    CScope(const CScope&) = delete;
    CScope& operator=(const CScope&) = delete;

private:
    TOwner* m_pOwner;
};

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
        pOwner->LogHostCallFailure(pszOperation, szWhy);
    }
    catch (const std::bad_alloc&)
    {
        pOwner->LogHostCallFailure(pszOperation, "out of memory");
    }
    catch (const std::exception&)
    {
        pOwner->LogHostCallFailure(pszOperation, "failed");
    }
    return failure;
}
} // namespace hostcall
