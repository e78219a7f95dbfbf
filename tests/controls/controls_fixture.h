// A process with a parent window for the controls under test, and a message pump.
#pragma once

#include <commctrl.h>
#include <richedit.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "log_steps.h"
#include "sim/controls.h"
#include "sim/process.h"
#include "test_support.h"

namespace controls_test {

inline constexpr DWORD kLogStyle = 0x50A100C4;       // the log pane's template style
inline constexpr DWORD kProgressStyle = 0x50800001;  // the progress bar's
inline constexpr int kLogId = 1002;
inline constexpr int kProgressId = 1003;
inline constexpr COLORREF kText = 0x0A0A0A;
inline constexpr COLORREF kDone = 0x808000;

using testing_support::pump_until;

// A plain top-level window to hold the controls.
inline HWND create_parent() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ControlsTestParent";
    RegisterClassExW(&wc);  // a second registration in the same process fails harmlessly
    return CreateWindowExW(0, u"ControlsTestParent", u"parent", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                           nullptr, nullptr, nullptr, nullptr);
}

// The log pane of the dialog: 291 x 122 dialog units at the platform's base units.
inline HWND create_log(HWND parent) {
    return CreateWindowExW(0, RICHEDIT_CLASSW, u"", kLogStyle, 10, 11, 436, 198, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLogId)), nullptr, nullptr);
}

inline HWND create_progress(HWND parent) {
    return CreateWindowExW(0, PROGRESS_CLASSW, u"", kProgressStyle, 10, 211, 436, 5, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProgressId)), nullptr,
                           nullptr);
}

// The control's colour runs as "RRGGBB-as-COLORREF:text|...".
inline std::string runs_of(HWND log) {
    std::string out;
    auto record = sim::controls::rich_edit(log);
    if (!record)
        return "<no rich edit>";
    for (const auto& run : record->runs) {
        char color[16];
        std::snprintf(color, sizeof color, "%06X", static_cast<unsigned>(run.color));
        out += std::string(color) + ":" + testing_support::utf8(run.text) + "|";
    }
    return out;
}

inline std::string text_of(HWND log) {
    auto record = sim::controls::rich_edit(log);
    return record ? testing_support::utf8(record->text) : "<no rich edit>";
}

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        riched20_ = LoadLibraryW(u"riched20.dll");
        ASSERT_NE(riched20_, nullptr);
        const INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
        ASSERT_TRUE(InitCommonControlsEx(&icc));
        parent_ = create_parent();
        ASSERT_NE(parent_, nullptr);
    }
    void TearDown() override {
        if (parent_)
            DestroyWindow(parent_);
    }

    sim::ProcessScope process_{sim::ProcessOptions{}};
    HMODULE riched20_ = nullptr;
    HWND parent_ = nullptr;
};

}  // namespace controls_test
