/*
 * Keeps each module's string table and its map from window handles to CWnd objects, and tracks
 * which module state is current. A CModuleContext makes a state current for its own lifetime, and
 * code that asks for the module state in between gets that one. With no context active, a shared
 * default state without strings answers instead.
 */
#include "fw/ModuleContext.h"

#include <algorithm>
#include <unordered_map>

class CFwWindowMap
{
public:
    // The objects are not owned: deleting the map leaves them alone.
    std::unordered_map<HWND, CWnd*> m_map;
};

CFwModuleState::CFwModuleState(const FwStringEntry* pStrings, int nStrings, HINSTANCE hInstance) noexcept
    : m_pStrings(pStrings), m_nStrings(pStrings != nullptr && nStrings > 0 ? nStrings : 0),
      m_hInstance(hInstance), m_pWindows(nullptr)
{
}

CFwModuleState::~CFwModuleState()
{
    delete m_pWindows;
}

const char* CFwModuleState::FindString(UINT nID, int* pnLength) const
{
    const FwStringEntry* pEnd = m_pStrings + m_nStrings;
    // Binary search, so the table must be sorted by ascending nID. On a miss *pnLength is left
    // untouched.
    const FwStringEntry* pHit =
        std::lower_bound(m_pStrings, pEnd, nID, [](const FwStringEntry& e, UINT id) { return e.nID < id; });
    if (pHit == pEnd || pHit->nID != nID)
        return nullptr;
    if (pnLength != nullptr)
        *pnLength = pHit->nLength;
    return pHit->pText;
}

CWnd* CFwModuleState::LookupWindow(HWND hWnd) const
{
    if (m_pWindows == nullptr || hWnd == nullptr)
        return nullptr;
    auto it = m_pWindows->m_map.find(hWnd);
    return it == m_pWindows->m_map.end() ? nullptr : it->second;
}

void CFwModuleState::MapWindow(HWND hWnd, CWnd* pWnd)
{
    if (m_pWindows == nullptr)
        m_pWindows = new CFwWindowMap;
    m_pWindows->m_map[hWnd] = pWnd;
}

void CFwModuleState::UnmapWindow(HWND hWnd)
{
    if (m_pWindows != nullptr)
        m_pWindows->m_map.erase(hWnd);
}

INT_PTR CFwModuleState::GetMappedWindowCount() const
{
    return m_pWindows == nullptr ? 0 : static_cast<INT_PTR>(m_pWindows->m_map.size());
}

CFwModuleState& FwGetDefaultModuleState()
{
    static CFwModuleState s_default(nullptr, 0);
    return s_default;
}

static CFwModuleState* s_pCurrent = nullptr;

CFwModuleState& FwGetModuleState()
{
    return s_pCurrent != nullptr ? *s_pCurrent : FwGetDefaultModuleState();
}

CModuleContext::CModuleContext(CFwModuleState& state) noexcept : m_pPrevious(s_pCurrent)
{
    s_pCurrent = &state;
}

CModuleContext::~CModuleContext()
{
    // Contexts nest, so they must end in reverse order of construction for the right state to
    // return.
    s_pCurrent = m_pPrevious;
}
