// A process whose executable is "Velmora", an application object, resources made by the test,
// and a way to run a modal dialog while another thread drives it.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "sim/mfc_hooks.h"
#include "sim/process.h"
#include "sim/resources.h"
#include "sim/test_driver.h"
#include "sim/user.h"
#include "test_support.h"

namespace mfc_test {

inline constexpr INT_PTR kLeftOpen = -99;  // DoModal's result when a driver left its dialog open

// ---- dialog templates -------------------------------------------------------------------------

struct Item {
    std::variant<WORD, std::u16string> window_class;  // 0x80 button, 0x82 static, or a name
    std::u16string text;
    DWORD id;
    DWORD style = WS_CHILD | WS_VISIBLE;
    short x = 5, y = 5, cx = 50, cy = 14;
};

// An extended dialog template (DLGTEMPLATEEX) as the resource compiler writes it.
class TemplateWriter {
public:
    std::vector<BYTE> bytes;

    void word(WORD w) { raw(&w, sizeof w); }
    void dword(DWORD d) { raw(&d, sizeof d); }
    void text(const std::u16string& s) {
        for (char16_t c : s)
            word(static_cast<WORD>(c));
        word(0);
    }
    void align4() {
        while (bytes.size() % 4)
            bytes.push_back(0);
    }

private:
    void raw(const void* p, size_t n) {
        const BYTE* b = static_cast<const BYTE*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
};

inline constexpr DWORD kDialogStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;

inline std::vector<BYTE> dialog_template(const std::u16string& caption,
                                         const std::vector<Item>& items, DWORD style = kDialogStyle,
                                         short cx = 200, short cy = 100) {
    TemplateWriter w;
    w.word(1);       // dlgVer
    w.word(0xFFFF);  // signature
    w.dword(0);      // helpID
    w.dword(0);      // exStyle
    w.dword(style);
    w.word(static_cast<WORD>(items.size()));
    for (short v : {short(0), short(0), cx, cy})
        w.word(static_cast<WORD>(v));
    w.word(0);  // no menu
    w.word(0);  // the dialog class
    w.text(caption);
    if (style & DS_SETFONT) {
        w.word(9);
        w.word(0);
        w.word(0x0100);  // not italic, character set 1
        w.text(u"MS Shell Dlg");
    }
    for (const Item& item : items) {
        w.align4();
        w.dword(0);  // helpID
        w.dword(0);  // exStyle
        w.dword(item.style);
        for (short v : {item.x, item.y, item.cx, item.cy})
            w.word(static_cast<WORD>(v));
        w.dword(item.id);
        if (const WORD* ordinal = std::get_if<WORD>(&item.window_class)) {
            w.word(0xFFFF);
            w.word(*ordinal);
        } else {
            w.text(std::get<std::u16string>(item.window_class));
        }
        w.text(item.text);
        w.word(0);  // no creation data
    }
    return w.bytes;
}

// ---- the application --------------------------------------------------------------------------

// The application as the program declares it: no name, ID_HELP to CWinApp::OnHelp.
class TestApp : public CWinApp {
public:
    TestApp() = default;
    explicit TestApp(LPCTSTR name) : CWinApp(name) {}

    std::function<BOOL()> init_instance;
    int init_calls = 0;
    int exit_calls = 0;

    BOOL InitInstance() override {
        ++init_calls;
        return init_instance ? init_instance() : FALSE;
    }
    int ExitInstance() override {
        ++exit_calls;
        return CWinApp::ExitInstance();
    }

    DECLARE_MESSAGE_MAP()
};

inline sim::ProcessOptions velmora_process(const std::filesystem::path& dir,
                                           const char* exe = "Velmora") {
    sim::ProcessOptions options;
    options.image_path = dir / exe;
    options.current_directory = dir;
    return options;
}

class MfcTest : public ::testing::Test {
protected:
    MfcTest() : process_(velmora_process(dir_.path())) {}

    void SetUp() override {
        ASSERT_TRUE(AfxWinInit(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWNORMAL));
    }

    void add_resource(WORD type, WORD name, std::vector<BYTE> bytes) {
        process_->subsystem<sim::ProgramResources>().add(
            type, name, MAKELANGID(LANG_KOREAN, SUBLANG_DEFAULT), std::move(bytes));
    }
    void add_dialog(WORD id, const std::u16string& caption, const std::vector<Item>& items,
                    DWORD style = kDialogStyle, short cx = 200, short cy = 100) {
        add_resource(5, id, dialog_template(caption, items, style, cx, cy));
    }
    // A string-table block holding the given strings (id -> text) of one block of 16.
    void add_strings(WORD block, const std::vector<std::pair<UINT, std::u16string>>& strings) {
        TemplateWriter w;
        for (UINT index = 0; index < 16; ++index) {
            const std::u16string* text = nullptr;
            for (const auto& [id, s] : strings) {
                if (id == (block - 1u) * 16u + index)
                    text = &s;
            }
            w.word(text ? static_cast<WORD>(text->size()) : 0);
            if (text) {
                for (char16_t c : *text)
                    w.word(static_cast<WORD>(c));
            }
        }
        add_resource(6, block, std::move(w.bytes));
    }

    testing_support::TempDir dir_;
    sim::ProcessScope process_;
    TestApp app_;
};

using testing_support::pump_until;

// Runs dlg.DoModal() on this thread while steps drive the dialog (found by its caption) from
// another thread. A dialog the steps leave open is ended with kLeftOpen (EndDialog marks it; the
// posted message wakes its loop).
inline INT_PTR run_modal(CDialog& dlg, const std::u16string& caption,
                         const std::function<void(HWND)>& steps) {
    std::atomic<bool> returned{false};
    std::thread driver([&] {
        HWND hwnd = sim::test::wait_for_window(u"#32770", caption);
        if (hwnd) {
            // The dialog may be active before it is shown: the focus it gets in WM_INITDIALOG
            // activates it.
            sim::test::wait_until(
                [&] { return IsWindowVisible(hwnd) && sim::test::active_window() == hwnd; });
            steps(hwnd);
        }
        if (!sim::test::wait_until([&] { return returned.load(); }) && hwnd) {
            EndDialog(hwnd, kLeftOpen);
            PostMessageW(hwnd, WM_NULL, 0, 0);
        }
    });
    INT_PTR result = dlg.DoModal();
    returned = true;
    driver.join();
    return result;
}

}  // namespace mfc_test
