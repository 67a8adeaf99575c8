// The error box on either window system (on Windows a real modal box, which the probe closes): owned by
// the host's owner window, the plug-in's caption, the text it was given, the error icon.
#include "rule/ErrorBox.h"
#include "rule/PluginEntry.h"
#include "rule/TradeRule.h"
#include "support/FakeHost.h"
#include "support/MessageBoxProbe.h"
#include "support/PanelProbe.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(ErrorBox, ShowsTheTextUnderThePluginsCaptionOwnedByTheOwner)
{
    CPanelProbe probe;
    // Characters whose trail byte in code page 950 is a backslash (許, 功).
    const std::string strText = Cp950("許可：功能「拆單」");
    const std::vector<ShownMessageBox> boxes =
        CaptureMessageBoxes([&] { ShowErrorBox(probe.GetHost(), CString(strText.c_str())); });
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(probe.GetHost(), boxes[0].hOwner);
    EXPECT_EQ(strText, boxes[0].strText) << Utf8(boxes[0].strText);
    EXPECT_EQ(Cp950("訊息"), boxes[0].strCaption) << Utf8(boxes[0].strCaption);
    EXPECT_TRUE(boxes[0].bErrorIcon);
}

TEST(ErrorBox, AZeroSliceSizeStopsTaskCreationWithItsBox)
{
    CPanelProbe probe;
    CFakeHost host;
    ITradeRule* pRule = GetTradeRule(probe.GetHost(), &host.ruleHost, 0, probe.GetHost());
    ASSERT_NE(nullptr, pRule);
    CFakeOrderRecord record;
    FillTypicalOrder(record);
    record.m_nVolDivide = 0;
    ITradeTask* pTask = nullptr;
    int nResult = -1;
    const std::vector<ShownMessageBox> boxes =
        CaptureMessageBoxes([&] { nResult = pRule->MakeTask(&record, &pTask); });
    EXPECT_EQ(0, nResult);
    EXPECT_EQ(nullptr, pTask);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(probe.GetHost(), boxes[0].hOwner);
    EXPECT_EQ(Cp950("「拆單」不得為零"), boxes[0].strText) << Utf8(boxes[0].strText);
    EXPECT_EQ(Cp950("訊息"), boxes[0].strCaption);
    pRule->Release();
}
