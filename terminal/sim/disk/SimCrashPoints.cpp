/*
 * Keeps one armed crash point and its countdown in file-level state: SimSetCrashPoint fills it
 * from the setting, and SimCrashPoint counts it down as the run passes that point and ends the
 * process at zero.
 */
#include "disk/SimCrashPoints.h"

#include "platform/SimPlatform.h"

#include <charconv>
#include <climits>
#include <cstring>

namespace
{
const char* const kPoints[] = {"before-write", "mid-write", "after-write", "after-slice", "after-batch"};

const char* g_pszPoint = nullptr; // the point asked for, one of kPoints; null: none
long long g_nLeft = 0;            // passings of it before the end
} // namespace

bool SimSetCrashPoint(const std::string& strSetting, std::string* pError)
{
    // Cleared first, so an empty setting also disarms a point set earlier.
    g_pszPoint = nullptr;
    if (strSetting.empty())
        return true;
    const size_t nColon = strSetting.rfind(':');
    const std::string strPoint = strSetting.substr(0, nColon);
    long long n = 0;
    std::string strKnown;
    for (const char* pszPoint : kPoints)
    {
        strKnown += (strKnown.empty() ? "" : ", ") + std::string(pszPoint);
        if (strPoint == pszPoint)
            g_pszPoint = pszPoint;
    }
    const char* pszCount = nColon == std::string::npos ? "" : strSetting.c_str() + nColon + 1;
    const char* pszEnd = strSetting.c_str() + strSetting.size();
    const auto [pStop, error] = std::from_chars(pszCount, pszEnd, n);
    if (g_pszPoint == nullptr || nColon == std::string::npos || error != std::errc() || pStop != pszEnd ||
        n < 1)
    {
        // A known name with a bad count, as in mid-write:0, was already matched in the loop and
        // must not stay armed.
        g_pszPoint = nullptr;
        *pError = "DASIM_CRASH_AT='" + strSetting + "' must be <point>:<n>, a point of " + strKnown +
                  " and n from 1";
        return false;
    }
    g_nLeft = n;
    return true;
}

void SimCrashPoint(const char* pszPoint)
{
    // The countdown moves only for the named point: after-slice:3 leaves 2, then 1, and ends the
    // process on the third passing.
    if (g_pszPoint != nullptr && std::strcmp(pszPoint, g_pszPoint) == 0 && --g_nLeft == 0)
        SimEndAtOnce();
}
