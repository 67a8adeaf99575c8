// The settings panel on either window system: the two labels with their texts, places and font, their
// scaling with the host's resolution, the colour requests, painting, failed label creation, a rule without
// a window, the end of the window, and the fonts the panel makes and deletes.
#include "rule/PluginEntry.h"
#include "rule/TradeRule.h"
#include "support/DynamicLibrary.h"
#include "support/FakeHost.h"
#include "support/PanelProbe.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// These texts reach a comparison only through Cp950(), because the window system's strings are
// compared in code page 950; a plain compare with these literals would fail.
const char kTitle[] = "執行分時分量委託";
const char kNote[] = "註：以拆單及每筆間隔送出時間介面進行設定。";
const char kFace[] = "新細明體";
// Compared with the label's whole style word, so an extra bit such as a border or centring fails
// the test as surely as a missing one.
const DWORD kLabelStyle = 0x50000000; // WS_CHILD | WS_VISIBLE: visible, left-aligned, no border
// In ascending order, title first and note second. ChildrenOf sorts by id, so the same index picks
// a label's id, its text and its place in PanelLayout.
const std::vector<UINT> kLabelIDs = {4000, 4001};

struct PanelLayout
{
    ProbeRect aLabels[2];
    // Equal to the height of both labels in each row of the table, since text and label scale from
    // the same 15 units at 96 dpi.
    LONG nFontHeight;
};

struct DpiCase
{
    int nDpi;
    PanelLayout layout;
};

// Places are left, top, width, height at 96 dpi times dpi / 96, with the fraction dropped: at 120
// dpi the left edge is 15 * 1.25 = 18.75, so 18, and at 72 dpi it is 11.25, so 11. The two extreme
// rows are multiples of 22369622, which is INT_MAX / 96 rounded as a float holds it, for example
// 15 * 22369622 = 335544330. The scaled width 120 * 22369622 exceeds INT_MAX, so the right edge
// stops there and the width is INT_MAX less the left edge.
const DpiCase kDpiCases[] = {
    {72, {{{11, 15, 90, 11}, {11, 30, 285, 11}}, 11}},
    {96, {{{15, 20, 120, 15}, {15, 40, 380, 15}}, 15}},
    {120, {{{18, 25, 150, 18}, {18, 50, 475, 18}}, 18}},
    {144, {{{22, 30, 180, 22}, {22, 60, 570, 22}}, 22}},
    {192, {{{30, 40, 240, 30}, {30, 80, 760, 30}}, 30}},
    {0, {{{0, 0, 0, 0}, {0, 0, 0, 0}}, 0}}, // height 0: the font mapper's default height
#ifndef _WIN32
    // Absurd resolutions: a width beyond the int range is held at its end, and the window system holds
    // the labels' far edges to it. (Windows holds a window's place and size to limits of its own.)
    {INT_MAX,
     {{{335544330, 447392440, INT_MAX - 335544330, 335544330},
       {335544330, 894784880, INT_MAX - 335544330, 335544330}},
      335544330}},
    {INT_MIN,
     {{{-335544330, -447392440, INT_MIN + 335544330, -335544330},
       {-335544330, -894784880, INT_MIN + 335544330, -335544330}},
      -335544330}},
#endif
};
// Bound by position: the 96 dpi row must stay at index 1. The library test likewise takes the 120
// dpi row from index 2.
const PanelLayout& kLayoutAt96 = kDpiCases[1].layout;

void PrintTo(const DpiCase& c, std::ostream* pOut)
{
    *pOut << c.nDpi << " dpi";
}

// Copies the ids into a vector so that one EXPECT_EQ compares length, order and values, and prints
// both sides on failure.
std::vector<UINT> IdsOf(const CUIntArray& arIDs)
{
    std::vector<UINT> ids;
    for (INT_PTR i = 0; i < arIDs.GetSize(); ++i)
        ids.push_back(arIDs[i]);
    return ids;
}

// The children of a window as the window system knows them, in the order of their control ids.
std::vector<ProbeWindow> ChildrenOf(HWND hParent)
{
    std::vector<ProbeWindow> children;
    for (HWND hChild : CPanelProbe::GetChildren(hParent))
    {
        ProbeWindow window;
        // A handle whose window cannot be read is left out, so callers count readable children and
        // must check the size before they index.
        if (CPanelProbe::GetWindow(hChild, &window))
            children.push_back(window);
    }
    // The order in which the window system lists children is not relied on; sorting by id lets
    // callers address the title as 0 and the note as 1.
    std::sort(children.begin(), children.end(),
              [](const ProbeWindow& a, const ProbeWindow& b) { return a.nID < b.nID; });
    return children;
}

std::vector<int> ChildIDs(HWND hParent)
{
    std::vector<int> ids;
    for (const ProbeWindow& child : ChildrenOf(hParent))
        ids.push_back(child.nID);
    return ids;
}

// The panel font: the face and the height, default weight, not italic, underlined or struck out, the
// default character set.
void ExpectPanelFont(HFONT hFont, LONG nHeight)
{
    ProbeFont font;
    // A failed ASSERT leaves this helper only, not the test that called it. It keeps the checks
    // below from comparing an unfilled font.
    ASSERT_TRUE(CPanelProbe::GetFont(hFont, &font)) << "the font exists";
    EXPECT_EQ(Cp950(kFace), font.strFace);
    EXPECT_EQ(nHeight, font.nHeight);
    EXPECT_EQ(0, font.nWidth);
    // Weight 0 is "don't care" and leaves the choice to the font mapper; it is not the same value
    // as FW_NORMAL, 400.
    EXPECT_EQ(0, font.nWeight);
    EXPECT_EQ(0, font.nItalic);
    EXPECT_EQ(0, font.nUnderline);
    EXPECT_EQ(0, font.nStrikeOut);
    EXPECT_EQ(DEFAULT_CHARSET, font.nCharSet);
}

// The rule as the host gets it from the plug-in linked into the tests, with the probe's host window.
class SettingsPanel : public ::testing::Test
{
protected:
    // Runs before the fixture's members are destroyed, so the rule is released while the host
    // window and the fake host it was given still exist.
    void TearDown() override { ReleaseRule(); }

    void MakeRule() { MakeRuleIn(m_probe.GetHost()); }
    // The first argument stays the probe's live window whatever the parent is, so the tests
    // without a window vary the parent alone.
    void MakeRuleIn(HWND hParent) { m_pRule = GetTradeRule(m_probe.GetHost(), &m_host.ruleHost, 0, hParent); }
    void ReleaseRule()
    {
        if (m_pRule != nullptr)
            m_pRule->Release();
        // Tests may release the rule themselves to check what is left behind; the null keeps
        // TearDown from releasing it a second time.
        m_pRule = nullptr;
    }
    // The cast to the concrete class fits because GetTradeRule here is the one linked into the
    // tests. The test of the loaded library keeps to the ITradeRule interface.
    CdaTradeRule_Orvel_PartTimeAndVol* Rule() const
    {
        return static_cast<CdaTradeRule_Orvel_PartTimeAndVol*>(m_pRule);
    }

    // Exactly the two labels, in their places, both with the rule's font; the id array unchanged.
    void ExpectLayout(const PanelLayout& layout) const
    {
        const std::vector<ProbeWindow> labels = ChildrenOf(m_pRule->GetHwnd());
        // Stops before labels[i] is read when a label is missing, and also catches a third child.
        ASSERT_EQ(2u, labels.size());
        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE("label " + std::to_string(i));
            EXPECT_EQ(static_cast<int>(kLabelIDs[i]), labels[i].nID);
            EXPECT_EQ(layout.aLabels[i], labels[i].rect);
            // Compares handles, not just font properties: both labels must have been given the
            // rule's present font, not an equal copy or one that has been replaced.
            EXPECT_EQ(Rule()->PeekFont(), labels[i].hFont);
            ExpectPanelFont(labels[i].hFont, layout.nFontHeight);
        }
        EXPECT_EQ(kLabelIDs, IdsOf(Rule()->PeekControlIDs()));
    }

    CFakeHost m_host;
    CPanelProbe m_probe;
    ITradeRule* m_pRule = nullptr;
};
} // namespace

TEST_F(SettingsPanel, GetTradeRuleMakesExactlyTheTwoLabelsWithTheirTextsPlacesAndFont)
{
    MakeRule();
    ProbeWindow rule;
    ASSERT_TRUE(CPanelProbe::GetWindow(m_pRule->GetHwnd(), &rule));
    EXPECT_EQ(m_probe.GetHost(), rule.hParent);
    EXPECT_EQ(5000, rule.nID);
    EXPECT_EQ(0u, rule.dwStyle & WS_VISIBLE) << "the host shows the panel, not the plug-in";

    const std::vector<ProbeWindow> labels = ChildrenOf(m_pRule->GetHwnd());
    ASSERT_EQ(2u, labels.size());
    const char* apszTexts[2] = {kTitle, kNote};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE("label " + std::to_string(i));
        EXPECT_EQ("STATIC", labels[i].strClass);
        EXPECT_EQ(Cp950(apszTexts[i]), labels[i].strText) << Utf8(labels[i].strText);
        EXPECT_EQ(kLabelStyle, labels[i].dwStyle);
        EXPECT_EQ(m_pRule->GetHwnd(), labels[i].hParent);
    }
    ExpectLayout(kLayoutAt96);
}

namespace
{
class SettingsPanelDpi : public SettingsPanel, public ::testing::WithParamInterface<DpiCase>
{
};
} // namespace

TEST_P(SettingsPanelDpi, SetDpiScalesPlacesAndFontAndA96BringsTheFirstLayoutBack)
{
    const DpiCase& c = GetParam();
    MakeRule();
    m_pRule->SetDpi(c.nDpi);
    EXPECT_EQ(c.nDpi, Rule()->PeekDpi());
    ExpectLayout(c.layout);
    // Shows that places are worked out from the 96 dpi values and not from the current ones. After
    // 72 dpi the left edge is 11, and scaling that back gives 11 * 96 / 72 = 14, not 15; after 0
    // dpi nothing would be left to scale.
    m_pRule->SetDpi(96);
    ExpectLayout(kLayoutAt96);
}

INSTANTIATE_TEST_SUITE_P(PanelTable, SettingsPanelDpi, ::testing::ValuesIn(kDpiCases),
                         [](const ::testing::TestParamInfo<DpiCase>& info)
                         {
                             // Test names may not hold a minus sign, hence the word. The cast to
                             // long long comes before abs because the magnitude of INT_MIN does
                             // not fit an int.
                             return "Dpi" + std::string(info.param.nDpi < 0 ? "Minus" : "") +
                                    std::to_string(std::abs(static_cast<long long>(info.param.nDpi)));
                         });

TEST_F(SettingsPanel, AnyNumberOfSetDpiCallsMovesTheSameTwoLabelsAndKeepsTheIds)
{
    MakeRule();
    // The handles are the labels' identity: a label destroyed and made anew would have the right
    // text and place, but would not match this list.
    const std::vector<HWND> labels = CPanelProbe::GetChildren(m_pRule->GetHwnd());
    // Repeating the table also covers the step from its last row back to the first, so ids or
    // labels that pile up from call to call would show.
    for (int nRound = 0; nRound < 3; ++nRound)
        for (const DpiCase& c : kDpiCases)
        {
            m_pRule->SetDpi(c.nDpi);
            EXPECT_EQ(kLabelIDs, IdsOf(Rule()->PeekControlIDs()));
            EXPECT_EQ(labels, CPanelProbe::GetChildren(m_pRule->GetHwnd())) << "no label is made again";
        }
}

TEST_F(SettingsPanel, EachSetDpiDeletesTheFontItReplacesAndReleaseDeletesTheLast)
{
    // Empty where the fonts cannot be counted; the count checks are then skipped and the checks on
    // single handles remain.
    const std::optional<int> nFontsBefore = CPanelProbe::CountFonts();
    MakeRule();
    std::vector<HFONT> fonts = {Rule()->PeekFont()};
    ASSERT_TRUE(CPanelProbe::GetFont(fonts.back(), nullptr));
    // The list includes 0, whose font has the default height, and 96 twice: a call that changes
    // nothing must still replace the font and delete the old one.
    for (int nDpi : {120, 0, 192, 96, 96})
    {
        SCOPED_TRACE("dpi " + std::to_string(nDpi));
        m_pRule->SetDpi(nDpi);
        HFONT hNow = Rule()->PeekFont();
        EXPECT_TRUE(CPanelProbe::GetFont(hNow, nullptr));
        // The list holds the fonts of all earlier steps, so a font deleted late is caught as well
        // as the one just replaced.
        for (HFONT hOld : fonts)
            EXPECT_FALSE(CPanelProbe::GetFont(hOld, nullptr)) << "a replaced font is deleted";
        fonts.push_back(hNow);
        if (nFontsBefore)
        {
            // One more than before the rule was made: the rule owns a single font, shared by both
            // labels. If the count is suddenly unavailable, -1 makes the check fail.
            EXPECT_EQ(*nFontsBefore + 1, CPanelProbe::CountFonts().value_or(-1));
        }
    }
    ReleaseRule();
    for (HFONT hFont : fonts)
        EXPECT_FALSE(CPanelProbe::GetFont(hFont, nullptr));
    if (nFontsBefore)
    {
        EXPECT_EQ(*nFontsBefore, CPanelProbe::CountFonts().value_or(-1));
    }
}

namespace
{
struct CtlColorCase
{
    const char* pszName;
    UINT nMsg;
    bool bStatic; // the request of a static-text control (control type 6)
};

void PrintTo(const CtlColorCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class SettingsPanelCtlColor : public SettingsPanel, public ::testing::WithParamInterface<CtlColorCase>
{
};
} // namespace

TEST_P(SettingsPanelCtlColor, StaticTextGetsTheHollowBrushAndTransparentModeOthersTheDefault)
{
    MakeRule();
    const std::vector<HWND> labels = CPanelProbe::GetChildren(m_pRule->GetHwnd());
    ASSERT_FALSE(labels.empty());
    // The same label is named as the control in each case, so the answer can depend only on the
    // message type.
    const ProbeCtlColor result = CPanelProbe::RequestCtlColor(labels.front(), GetParam().nMsg);
    if (GetParam().bStatic)
    {
        // With a hollow brush and transparent text background, the colour painted by the panel
        // shows through behind the label's text.
        EXPECT_EQ(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), result.hBrush);
        EXPECT_EQ(TRANSPARENT, result.nBkMode);
    }
    else
    {
        EXPECT_EQ(result.hDefault, result.hBrush);
        EXPECT_EQ(OPAQUE, result.nBkMode);
    }
}

INSTANTIATE_TEST_SUITE_P(ControlTypes, SettingsPanelCtlColor,
                         ::testing::Values(CtlColorCase{"MsgBox", WM_CTLCOLORMSGBOX, false},
                                           CtlColorCase{"Edit", WM_CTLCOLOREDIT, false},
                                           CtlColorCase{"ListBox", WM_CTLCOLORLISTBOX, false},
                                           CtlColorCase{"Button", WM_CTLCOLORBTN, false},
                                           CtlColorCase{"Dialog", WM_CTLCOLORDLG, false},
                                           CtlColorCase{"ScrollBar", WM_CTLCOLORSCROLLBAR, false},
                                           CtlColorCase{"Static", WM_CTLCOLORSTATIC, true}),
                         [](const ::testing::TestParamInfo<CtlColorCase>& info)
                         { return info.param.pszName; });

TEST_F(SettingsPanel, PaintFillsTheWholeClientAreaWithTheHostColourAskedAtEveryPaint)
{
    MakeRule();
    // The panel is made hidden, so it needs a size and must be shown before there is a client area
    // to paint.
    CPanelProbe::PlaceAndShow(m_pRule->GetHwnd(), 0, 0, 600, 200);
    // The last colour repeats the one before it: the picture would be the same from a remembered
    // colour, but the journal must still show one more request.
    for (COLORREF crColor : {RGB(200, 30, 40), RGB(10, 160, 90), RGB(10, 160, 90)})
    {
        m_host.sender.crColor = crColor;
        const int nAsked = m_host.journal.Count("GetColor(");
        const ProbePaint paint = CPanelProbe::Paint(m_pRule->GetHwnd());
        EXPECT_TRUE(paint.bCompleted);
        EXPECT_TRUE(paint.bWholeClient);
        EXPECT_EQ(crColor, paint.crColor);
        EXPECT_EQ(nAsked + 1, m_host.journal.Count("GetColor("));
        EXPECT_EQ("GetColor(4)", m_host.journal.calls.back());
    }
}

TEST_F(SettingsPanel, WithoutAnOrderSenderPaintDrawsNothingButCompletesTheRequest)
{
    // Must come before MakeRule, which hands ruleHost to GetTradeRule; the rule then starts
    // without a sender.
    m_host.ruleHost.pSender = nullptr;
    MakeRule();
    CPanelProbe::PlaceAndShow(m_pRule->GetHwnd(), 0, 0, 600, 200);
    const ProbePaint paint = CPanelProbe::Paint(m_pRule->GetHwnd());
    // Completion matters even with nothing drawn: on Windows an update region that is not
    // validated makes WM_PAINT come again and again.
    EXPECT_TRUE(paint.bCompleted);
    EXPECT_FALSE(paint.bDrew);
    EXPECT_EQ(0, m_host.journal.Count("GetColor("));
}

namespace
{
class SettingsPanelFailedLabel : public SettingsPanel, public ::testing::WithParamInterface<int>
{
};
} // namespace

// Creation 1 is the rule window; 2 and 3 are the labels.
TEST_P(SettingsPanelFailedLabel, LeavesNoLabelsAndNoIdsAndTheRuleStillWorks)
{
    const std::optional<int> nFontsBefore = CPanelProbe::CountFonts();
    // The parameter is how many creations still succeed. With 1 the title fails; with 2 the title
    // exists when the note fails, so it has to be taken away again.
    CPanelProbe::FailWindowCreationAfter(GetParam());
    MakeRule();
    // Ends the forced failure before the first ASSERT, so an early return cannot carry it into
    // later tests.
    CPanelProbe::FailWindowCreationAfter(-1);
    ASSERT_NE(nullptr, m_pRule->GetHwnd()) << "window creation goes on";
    EXPECT_TRUE(ChildIDs(m_pRule->GetHwnd()).empty());
    EXPECT_TRUE(IdsOf(Rule()->PeekControlIDs()).empty());
    ASSERT_NE(nullptr, Rule()->PeekLabels()) << "the label array lives until Release";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(nullptr, Rule()->PeekLabels()[i].GetSafeHwnd());

    m_pRule->SetDpi(120);
    EXPECT_TRUE(ChildIDs(m_pRule->GetHwnd()).empty());
    EXPECT_TRUE(IdsOf(Rule()->PeekControlIDs()).empty());
    // The font follows the resolution even with no label to show it: 15 * 120 / 96 = 18.75, so 18.
    ExpectPanelFont(Rule()->PeekFont(), 18);
    ReleaseRule();
    if (nFontsBefore)
    {
        EXPECT_EQ(*nFontsBefore, CPanelProbe::CountFonts().value_or(-1));
    }
}

INSTANTIATE_TEST_SUITE_P(WhichLabel, SettingsPanelFailedLabel, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return info.param == 1 ? std::string("Title") : std::string("Note"); });

namespace
{
enum class NoWindowParent
{
    // A null parent and a handle whose window is gone are separate cases: a test for null alone
    // would let the second through.
    Null,
    Destroyed
};

void PrintTo(NoWindowParent e, std::ostream* pOut)
{
    *pOut << (e == NoWindowParent::Null ? "null" : "a destroyed window");
}

class SettingsPanelNoWindow : public SettingsPanel, public ::testing::WithParamInterface<NoWindowParent>
{
};
} // namespace

TEST_P(SettingsPanelNoWindow, GivesABoundRuleWithoutWindowThatStillWorks)
{
    const std::optional<int> nFontsBefore = CPanelProbe::CountFonts();
    MakeRuleIn(GetParam() == NoWindowParent::Null ? nullptr : CPanelProbe::MakeStaleHandle());
    ASSERT_NE(nullptr, m_pRule);
    EXPECT_EQ(nullptr, m_pRule->GetHwnd());
    // No label array at all here, unlike a failed label creation, where the rule window exists and
    // the array stays with empty labels.
    EXPECT_EQ(nullptr, Rule()->PeekLabels());
    EXPECT_TRUE(IdsOf(Rule()->PeekControlIDs()).empty());
    EXPECT_EQ(&m_host.sender, Rule()->PeekOrderSender());
    EXPECT_EQ("E5206F73-F8E2-4249-A528-A8C55C3B54BF", Str(m_pRule->GetRuleID()));
    EXPECT_EQ(Cp950("分時分量"), Str(m_pRule->GetRuleName()));
    m_pRule->SetDpi(144);
    EXPECT_EQ(144, Rule()->PeekDpi());
    // 15 * 144 / 96 = 22.5, with the fraction dropped.
    ExpectPanelFont(Rule()->PeekFont(), 22);
    // The live host window was still passed as the first argument; the rule must not fall back to
    // it as a parent.
    EXPECT_TRUE(CPanelProbe::GetChildren(m_probe.GetHost()).empty());
    ReleaseRule();
    if (nFontsBefore)
    {
        EXPECT_EQ(*nFontsBefore, CPanelProbe::CountFonts().value_or(-1));
    }
}

INSTANTIATE_TEST_SUITE_P(Parents, SettingsPanelNoWindow,
                         ::testing::Values(NoWindowParent::Null, NoWindowParent::Destroyed),
                         [](const ::testing::TestParamInfo<NoWindowParent>& info) {
                             return info.param == NoWindowParent::Null ? std::string("Null")
                                                                       : std::string("Destroyed");
                         });

namespace
{
enum class WindowEnd
{
    RuleWindowDestroyed,
    HostWindowDestroyed
};

void PrintTo(WindowEnd e, std::ostream* pOut)
{
    *pOut << (e == WindowEnd::RuleWindowDestroyed ? "the rule window destroyed"
                                                  : "the host window destroyed");
}

class SettingsPanelWindowEnd : public SettingsPanel, public ::testing::WithParamInterface<WindowEnd>
{
};
} // namespace

TEST_P(SettingsPanelWindowEnd, EmptiesTheIdsAndLeavesNoLabelBehind)
{
    MakeRule();
    // Taken before the window ends, since GetHwnd gives null afterwards and the old handles are
    // needed to ask whether the windows are alive.
    const HWND hRule = m_pRule->GetHwnd();
    const std::vector<HWND> labels = CPanelProbe::GetChildren(hRule);
    ASSERT_EQ(2u, labels.size());
    // One path ends the rule window through its own object, the other from above, where the window
    // system destroys the children along with the host. Both must leave the rule in the same
    // state.
    if (GetParam() == WindowEnd::RuleWindowDestroyed)
        m_pRule->GetWnd()->DestroyWindow();
    else
        m_probe.DestroyHost();

    EXPECT_TRUE(IdsOf(Rule()->PeekControlIDs()).empty());
    EXPECT_EQ(nullptr, m_pRule->GetHwnd());
    EXPECT_FALSE(CPanelProbe::IsWindowAlive(hRule));
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE(CPanelProbe::IsWindowAlive(labels[i]));
        EXPECT_EQ(nullptr, Rule()->PeekLabels()[i].GetSafeHwnd()) << "the label object knows its window died";
    }
    m_pRule->SetDpi(120); // finds nothing to move or give the font
    EXPECT_TRUE(IdsOf(Rule()->PeekControlIDs()).empty());
    // The rule outlives its window, and in one case the host's too; Release must still work then.
    ReleaseRule();
}

INSTANTIATE_TEST_SUITE_P(Ends, SettingsPanelWindowEnd,
                         ::testing::Values(WindowEnd::RuleWindowDestroyed, WindowEnd::HostWindowDestroyed),
                         [](const ::testing::TestParamInfo<WindowEnd>& info)
                         {
                             return info.param == WindowEnd::RuleWindowDestroyed ? std::string("RuleWindow")
                                                                                 : std::string("HostWindow");
                         });

// The built library, loaded as the terminal loads it, makes the same panel from its own string table; it
// can be unloaded and loaded again.
TEST(SettingsPanelLibrary, TheLoadedLibraryMakesThePanelFromItsOwnTexts)
{
    // The second round would show state that the first load left behind, such as a window class
    // still registered or texts no longer found.
    for (int nLoad = 0; nLoad < 2; ++nLoad)
    {
        SCOPED_TRACE("load " + std::to_string(nLoad));
        // Declared before the host and the probe, so it is destroyed after them. The rule must be
        // released within the round, while the library that holds its code is still loaded.
        CDynamicLibrary library(DA_PLUGIN_LIBRARY);
        ASSERT_TRUE(library.IsLoaded()) << library.GetError();
        auto pfnGetTradeRule = reinterpret_cast<PFN_GetTradeRule>(library.FindExport("GetTradeRule"));
        ASSERT_NE(nullptr, pfnGetTradeRule);
        CFakeHost host;
        CPanelProbe probe;
        ITradeRule* pRule = pfnGetTradeRule(probe.GetHost(), &host.ruleHost, 0, probe.GetHost());
        ASSERT_NE(nullptr, pRule);
        std::vector<ProbeWindow> labels = ChildrenOf(pRule->GetHwnd());
        ASSERT_EQ(2u, labels.size());
        EXPECT_EQ(Cp950(kTitle), labels[0].strText);
        EXPECT_EQ(Cp950(kNote), labels[1].strText);
        EXPECT_EQ(kLayoutAt96.aLabels[1], labels[1].rect);
        pRule->SetDpi(120);
        labels = ChildrenOf(pRule->GetHwnd());
        ASSERT_EQ(2u, labels.size());
        EXPECT_EQ(kDpiCases[2].layout.aLabels[1], labels[1].rect);
        ExpectPanelFont(labels[1].hFont, 18);
        CPanelProbe::PlaceAndShow(pRule->GetHwnd(), 0, 0, 600, 200);
        EXPECT_EQ(host.sender.crColor, CPanelProbe::Paint(pRule->GetHwnd()).crColor);
        pRule->Release();
        // Checked while the host window still lives, so it is Release that removed the panel and
        // not the end of its parent.
        EXPECT_TRUE(CPanelProbe::GetChildren(probe.GetHost()).empty());
    }
}
