// The error box's flags, which only the in-memory window system records as they were passed (a real box
// shows its icon, not the flags): modal with the error icon, brought to the foreground.
#include "WindowSystem.h"
#include "rule/ErrorBox.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(ErrorBox, IsModalWithTheErrorIconAndComesToTheForeground)
{
    const unsigned kErrorBoxFlags = 0x10010; // MB_ICONERROR | MB_SETFOREGROUND
    FwOsClearMessageBoxes();
    const HWND hOwner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1234));
    ShowErrorBox(hOwner, Cp950("觸發商品股票代碼錯誤").c_str());
    const std::vector<FwOsMessageBox> boxes = FwOsGetMessageBoxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(hOwner, boxes[0].hOwner);
    EXPECT_EQ(Cp950("觸發商品股票代碼錯誤"), boxes[0].strText);
    EXPECT_EQ(Cp950("訊息"), boxes[0].strCaption);
    EXPECT_EQ(kErrorBoxFlags, boxes[0].uType);
    FwOsClearMessageBoxes();
}
