/*
 * Loads a plug-in, has it make its rule on a host window and shows the rule's panel there,
 * reporting where it was placed. ShowSettingsPanel does it all in one call: every failure goes
 * through one lambda that reports it and gives the exit code, and a common tail releases the rule,
 * unloads the library and destroys the window, in that order.
 */
#include "run/SimPanel.h"

#include "OrderSender.h"
#include "RuleHost.h"
#include "SymbolInfo.h"
#include "TradeLogger.h"
#include "TradeServices.h"
#include "platform/SimPlatform.h"
#include "run/Simulator.h"

#include "fw/CodePage.h"
#include "host/PluginInterfaces.h"

using nlohmann::json;

int SimPanelWidth(int nDpi)
{
    // 410 is the right edge 395 plus the margin of 15. The fraction is cut, not rounded: 120 dpi
    // gives 512.5 and so 512, 144 dpi gives 615.
    return static_cast<int>(static_cast<double>(static_cast<float>(nDpi) / 96.0f) * 410);
}

int SimPanelHeight(int nDpi)
{
    // 75 is the lower edge 55 plus the margin of 20; at 120 dpi 93.75 is cut to 93.
    return static_cast<int>(static_cast<double>(static_cast<float>(nDpi) / 96.0f) * 75);
}

int ShowSettingsPanel(const std::string& strPlugin, int nDpi, CSimOutput& output)
{
    // These objects point to one another and the rule is handed ruleHost, so all of them must live
    // until the rule is released.
    CSymbolInfo symbolInfo;
    CTradeLogger logger;
    CTradeServices services{&symbolInfo, &logger};
    COrderSender sender;
    CRuleHost ruleHost{&services, &sender};
    const auto fail = [&](int nExit, const std::string& strWhy)
    {
        output.Error(strWhy, nExit);
        return nExit;
    };

    HWND hWnd = SimCreateHostWindow();
    if (hWnd == nullptr)
        return fail(kExitFailure, "cannot create the host window (" + SimLastSystemError() +
                                      "); a Windows build needs a display: see scripts/run-sim --windows");
    CPluginLibrary library;
    std::string strError;
    int nExit = kExitOk;
    // Declared outside the try so that the tail can release the rule after an exception too.
    ITradeRule* pRule = nullptr;
    try
    {
        if (!library.Load(strPlugin, &strError))
            nExit = fail(kExitFailure, "cannot load the plug-in: " + strError);
        else if ((pRule = library.GetFactory()(hWnd, &ruleHost, 0, hWnd)) == nullptr)
            nExit = fail(kExitFailure, "the plug-in's GetTradeRule gave no rule");
        else
        {
            pRule->SetDpi(nDpi);
            const std::string strName(pRule->GetRuleName().GetString());
            const std::string strTitle = strName + " - dasim";
            const int nWidth = SimPanelWidth(nDpi), nHeight = SimPanelHeight(nDpi);
            const auto shown = [&](const CSimPanelPlace& place)
            {
                json fields = json::object();
                // The rule's name comes in code page 950 and is converted for the output, whose
                // JSON must be UTF-8; the window title keeps the rule's own bytes.
                fields["rule"] = FwCp950ToUtf8(strName);
                fields["dpi"] = nDpi;
                fields["window"] = {place.nWindowLeft, place.nWindowTop, place.nWindowWidth,
                                    place.nWindowHeight};
                fields["panel"] = {place.nPanelLeft, place.nPanelTop, place.nPanelWidth, place.nPanelHeight};
                output.Note(
                    "the settings panel of " + FwCp950ToUtf8(strName) + " at " + std::to_string(nDpi) +
                        " dpi: window " + std::to_string(place.nWindowLeft) + "," +
                        std::to_string(place.nWindowTop) + " " + std::to_string(place.nWindowWidth) + "x" +
                        std::to_string(place.nWindowHeight) + ", panel " + std::to_string(place.nPanelLeft) +
                        "," + std::to_string(place.nPanelTop) + " " + std::to_string(place.nPanelWidth) +
                        "x" + std::to_string(place.nPanelHeight) +
                        " on the screen; close the window or end the input to go on",
                    fields, "panel");
                // Flushed at once, so that a reader waiting for the panel's place gets it while
                // the window is still open.
                output.Flush();
                std::fflush(stdout);
            };
            if (!SimShowPanel(hWnd, pRule->GetHwnd(), strTitle.c_str(), nWidth, nHeight, shown, &strError))
                nExit = fail(kExitBadInput, "--show-panel: " + strError);
        }
    }
    catch (const std::exception& e)
    {
        nExit = fail(kExitFailure, std::string("the rule failed: ") + e.what());
    }
    catch (...)
    {
        nExit = fail(kExitFailure, "the rule failed with an unknown error");
    }
    // Release runs the plug-in's code and may throw as well. It has its own try so that the
    // library and the window are still cleaned up; such a failure replaces the earlier exit code.
    try
    {
        if (pRule != nullptr)
            pRule->Release();
    }
    catch (...)
    {
        nExit = fail(kExitFailure, "the rule failed in Release");
    }
    // Only after Release, since the rule's code lies in the library. The window goes last, because
    // the plug-in was given its handle.
    library.Unload();
    SimDestroyHostWindow(hWnd);
    return nExit;
}
