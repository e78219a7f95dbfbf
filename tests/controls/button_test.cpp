// The button control's check state by style and the image it is given; the fonts and images that
// buttons and statics keep.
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

// Each control keeps its own font and image; setting one gives the previous one back.
TEST_F(ButtonTest, EachControlKeepsItsOwnFontAndImage) {
    struct Kind {
        const char* name;
        const WCHAR* class_name;
        DWORD style;
        UINT set_image;
        UINT get_image;
    };
    const Kind kinds[] = {
        {"button", u"Button", BS_PUSHBUTTON, BM_SETIMAGE, BM_GETIMAGE},
        {"static", u"Static", SS_ICON, STM_SETIMAGE, STM_GETIMAGE},
    };
    const HICON icons[] = {LoadIconW(nullptr, IDI_APPLICATION), LoadIconW(nullptr, IDI_WARNING)};
    const HFONT fonts[] = {reinterpret_cast<HFONT>(0x1111), reinterpret_cast<HFONT>(0x2222)};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        HWND made[2];
        for (HWND& w : made) {
            w = CreateWindowExW(0, kind.class_name, u"", WS_CHILD | kind.style, 0, 0, 32, 32,
                                parent_, nullptr, nullptr, nullptr);
            ASSERT_NE(w, nullptr);
        }
        for (int i = 0; i < 2; ++i) {
            SendMessageW(made[i], WM_SETFONT, reinterpret_cast<WPARAM>(fonts[i]), FALSE);
            EXPECT_EQ(SendMessageW(made[i], kind.set_image, IMAGE_ICON,
                                   reinterpret_cast<LPARAM>(icons[i])),
                      0);
        }
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(made[i], WM_GETFONT, 0, 0)), fonts[i]);
            EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(made[i], kind.get_image, IMAGE_ICON, 0)),
                      icons[i]);
        }
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(made[0], kind.set_image, IMAGE_ICON,
                                                       reinterpret_cast<LPARAM>(icons[1]))),
                  icons[0]);
        for (HWND w : made)
            DestroyWindow(w);
    }
}

}  // namespace
