// The button control's check state by style and the image it is given.
#include <gtest/gtest.h>

#include "controls_fixture.h"

using namespace controls_test;

namespace {

class ButtonTest : public ControlsTest {
protected:
    HWND create_button(DWORD type) {
        return CreateWindowExW(0, u"Button", u"button", WS_CHILD | WS_VISIBLE | type, 10, 10, 100,
                               24, parent_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(1000)),
                               nullptr, nullptr);
    }
};

TEST_F(ButtonTest, OnlyCheckBoxesAndRadioButtonsHaveACheckState) {
    struct Case {
        const char* name;
        DWORD type;
        LRESULT checked;  // BM_GETCHECK after BM_SETCHECK BST_CHECKED
    };
    const Case cases[] = {
        {"push", BS_PUSHBUTTON, BST_UNCHECKED},
        {"default push", BS_DEFPUSHBUTTON, BST_UNCHECKED},
        {"group box", BS_GROUPBOX, BST_UNCHECKED},
        {"check box", BS_CHECKBOX, BST_CHECKED},
        {"automatic check box", BS_AUTOCHECKBOX, BST_CHECKED},
        {"three states", BS_3STATE, BST_CHECKED},
        {"automatic three states", BS_AUTO3STATE, BST_CHECKED},
        {"radio button", BS_RADIOBUTTON, BST_CHECKED},
        {"automatic radio button", BS_AUTORADIOBUTTON, BST_CHECKED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND button = create_button(c.type);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0), 0);
        EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), c.checked);
        EXPECT_EQ(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_CHECKED, c.checked);
        DestroyWindow(button);
    }
}

TEST_F(ButtonTest, TheImageIsKeptAndTheOldOneGivenBack) {
    HWND button = create_button(BS_PUSHBUTTON);
    ASSERT_NE(button, nullptr);
    HICON icon = LoadIconW(nullptr, IDI_APPLICATION);
    HICON other = LoadIconW(nullptr, IDI_WARNING);
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(other, nullptr);
    auto image = [&] {
        return reinterpret_cast<HICON>(SendMessageW(button, BM_GETIMAGE, IMAGE_ICON, 0));
    };
    auto set = [&](WPARAM type, HICON to) {
        return reinterpret_cast<HICON>(
            SendMessageW(button, BM_SETIMAGE, type, reinterpret_cast<LPARAM>(to)));
    };
    EXPECT_EQ(image(), nullptr);
    EXPECT_EQ(set(IMAGE_ICON, icon), nullptr);
    EXPECT_EQ(image(), icon);
    // One image, whichever type is asked for.
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(button, BM_GETIMAGE, IMAGE_BITMAP, 0)), icon);
    EXPECT_EQ(set(IMAGE_ICON, other), icon);
    EXPECT_EQ(set(IMAGE_BITMAP, nullptr), other);
    EXPECT_EQ(image(), nullptr);
    DestroyWindow(button);
}

}  // namespace
