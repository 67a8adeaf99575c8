/*
 * Runs an action while a timer looks for message boxes on this thread, notes what each one shows
 * and presses its OK button so that the action can go on. A modal box runs its own message loop,
 * and that loop dispatches the timer to CloseBoxes. The callbacks reach the running capture
 * through s_pCapture, which is null outside a capture.
 */
#include "support/MessageBoxProbe.h"

#include <algorithm>

namespace
{
const UINT kPollMilliseconds = 20;

struct Capture
{
    std::vector<ShownMessageBox> shown;
    // The click is only posted, so a box can still be visible at the next tick; this list keeps it
    // from being recorded twice.
    std::vector<HWND> closing; // boxes already read and told to close
};
Capture* s_pCapture = nullptr;

std::string TextOf(HWND hWnd)
{
    int nLength = ::GetWindowTextLengthA(hWnd);
    // One more character for the terminator: a text of 5 gets a buffer of 6 and is then cut to the
    // 5 copied.
    std::string strText(static_cast<size_t>(nLength > 0 ? nLength : 0) + 1, '\0');
    int nCopied = ::GetWindowTextA(hWnd, strText.data(), static_cast<int>(strText.size()));
    strText.resize(static_cast<size_t>(nCopied > 0 ? nCopied : 0));
    return strText;
}

bool IsClass(HWND hWnd, const char* pszClass)
{
    char szClass[64] = {};
    ::GetClassNameA(hWnd, szClass, sizeof(szClass));
    return ::lstrcmpiA(szClass, pszClass) == 0;
}

// A box is a dialog-class window of this thread.
BOOL CALLBACK FindBox(HWND hWnd, LPARAM lParam)
{
    // TRUE goes on to the next window; FALSE below ends the search at the first new box.
    if (!IsClass(hWnd, "#32770") || !::IsWindowVisible(hWnd))
        return TRUE;
    const std::vector<HWND>& closing = s_pCapture->closing;
    if (std::find(closing.begin(), closing.end(), hWnd) != closing.end())
        return TRUE;
    *reinterpret_cast<HWND*>(lParam) = hWnd;
    return FALSE;
}

// The box's static controls: the text, and the icon.
BOOL CALLBACK ReadBoxPart(HWND hChild, LPARAM lParam)
{
    ShownMessageBox* pBox = reinterpret_cast<ShownMessageBox*>(lParam);
    if (!IsClass(hChild, "Static"))
        return TRUE;
    if ((::GetWindowLongA(hChild, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
    {
        HICON hIcon = reinterpret_cast<HICON>(::SendMessageA(hChild, STM_GETICON, 0, 0));
        // Loading a system icon gives a shared handle, so comparing handles is enough to recognise
        // the error icon.
        pBox->bErrorIcon =
            hIcon != nullptr && hIcon == ::LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_ERROR));
    }
    else if (pBox->strText.empty())
        pBox->strText = TextOf(hChild);
    return TRUE;
}

void CALLBACK CloseBoxes(HWND, UINT, UINT_PTR, DWORD)
{
    // KillTimer does not remove a WM_TIMER already in the queue, so a late call can arrive after
    // the capture has ended.
    if (s_pCapture == nullptr)
        return;
    HWND hBox = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindBox, reinterpret_cast<LPARAM>(&hBox));
    if (hBox == nullptr)
        return;
    ShownMessageBox box;
    box.hOwner = ::GetWindow(hBox, GW_OWNER);
    box.strCaption = TextOf(hBox);
    ::EnumChildWindows(hBox, &ReadBoxPart, reinterpret_cast<LPARAM>(&box));
    // The box is recorded before the click is posted, while its windows can still be read.
    s_pCapture->shown.push_back(box);
    s_pCapture->closing.push_back(hBox);
    ::PostMessageA(hBox, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(hBox, IDOK)));
}
} // namespace

size_t CountCapturedMessageBoxes()
{
    return s_pCapture != nullptr ? s_pCapture->shown.size() : 0;
}

std::vector<ShownMessageBox> CaptureMessageBoxes(const std::function<void()>& fnAction)
{
    Capture capture;
    // Declared after the capture and so destroyed before it: the timer stops and the pointer is
    // cleared first, also when the action throws.
    struct Polling
    {
        explicit Polling(Capture* pCapture) : nTimer(::SetTimer(nullptr, 0, kPollMilliseconds, &CloseBoxes))
        {
            s_pCapture = pCapture;
        }
        ~Polling()
        {
            ::KillTimer(nullptr, nTimer);
            s_pCapture = nullptr;
        }
        UINT_PTR nTimer;
    } polling(&capture);
    fnAction();
    return capture.shown;
}
