// The Windows form of support/RuleHarness.cpp: the host's two windows are real windows.
#include "support/RuleHarness.h"

namespace
{
const char kHarnessClass[] = "daTestHarnessWindow";

// Windows reads the menu argument as the control ID when the style has WS_CHILD, so nID travels
// through it; for the top-level frame, 0 means no menu.
HWND MakeWindow(LPCSTR lpszText, DWORD dwStyle, int nWidth, int nHeight, HWND hParent, UINT nID)
{
    // Both windows share this class, so it is registered on the first call and not again.
    static const ATOM s_atom = []
    {
        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &::DefWindowProcA;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = kHarnessClass;
        return ::RegisterClassExA(&wc);
    }();
    (void)s_atom;
    return ::CreateWindowExA(0, kHarnessClass, lpszText, dwStyle, 0, 0, nWidth, nHeight, hParent,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), ::GetModuleHandleA(nullptr),
                             nullptr);
}
} // namespace

CHostWindows::CHostWindows()
{
    // The frame must come first because the panel is created as its child. It lacks WS_VISIBLE, so
    // nothing appears on the screen although the panel has that style.
    hOwner = MakeWindow("terminal", WS_OVERLAPPEDWINDOW, 800, 600, nullptr, 0);
    hParent = MakeWindow("", WS_CHILD | WS_VISIBLE, 400, 300, hOwner, 100);
}

CHostWindows::~CHostWindows()
{
    // The frame takes its children with it.
    ::DestroyWindow(hOwner);
}

// Members are initialised in the order of their declaration, so m_windows must stay declared
// before m_pRule for its handles to exist here.
CRuleUnderTest::CRuleUnderTest(IRuleHost* pHost)
    : m_pRule(GetTradeRule(m_windows.hOwner, pHost, 0, m_windows.hParent))
{
}

CRuleUnderTest::~CRuleUnderTest()
{
    // Released while m_windows is still alive, since members are destroyed after this body.
    m_pRule->Release();
}
