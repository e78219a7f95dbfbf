// The one record of every control: what each control has, its kind's part, and what is kept of
// it once its window is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "controls_fixture.h"

using namespace controls_test;

namespace {

struct Kind {
    const char* name;
    const WCHAR* class_name;
    bool rich_edit;
    bool progress;
};

const Kind kKinds[] = {
    {"button", u"Button", false, false},
    {"static", u"Static", false, false},
    {"rich edit", RICHEDIT_CLASSW, true, false},
    {"progress bar", PROGRESS_CLASSW, false, true},
};

HWND create_control(const Kind& kind, HWND parent, int id, DWORD style = 0) {
    return CreateWindowExW(0, kind.class_name, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 100, 40,
                           parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                           nullptr);
}

void expect_kind(const sim::controls::ControlRecord& record, const Kind& kind) {
    EXPECT_EQ(testing_support::utf8(record.class_name), testing_support::utf8(kind.class_name));
    EXPECT_EQ(record.rich_edit.has_value(), kind.rich_edit);
    EXPECT_EQ(record.progress.has_value(), kind.progress);
}

class ControlRecordTest : public ControlsTest {};

TEST_F(ControlRecordTest, EveryKindGivesOneRecordWithItsOwnPart) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        HWND control = create_control(kind, parent_, 1000);
        ASSERT_NE(control, nullptr);
        auto record = sim::controls::control(control);
        ASSERT_TRUE(record);
        expect_kind(*record, kind);
        EXPECT_EQ(record->window, control);
        EXPECT_EQ(record->parent, parent_);
        EXPECT_EQ(record->control_id, 1000);
        EXPECT_EQ(record->thread, GetCurrentThreadId());
        EXPECT_TRUE(record->alive);
        EXPECT_TRUE(record->enabled);
        EXPECT_EQ(sim::controls::rich_edit(control).has_value(), kind.rich_edit);
        EXPECT_EQ(sim::controls::progress_bar(control).has_value(), kind.progress);
        DestroyWindow(control);
    }
    EXPECT_FALSE(sim::controls::control(parent_)) << "a plain window is no control";
}

// The enabled state of a control, live and once destroyed, however it was set (EnableWindow sends
// WM_ENABLE; the style written directly does not).
TEST_F(ControlRecordTest, TheRecordHasTheEnabledStateLiveAndKeepsTheLastOne) {
    enum class Change { kNone, kCreatedDisabled, kEnableWindow, kStyle, kDisabledThenEnabled };
    struct Case {
        const char* name;
        Change change;
        bool enabled;
    };
    const Case cases[] = {
        {"untouched", Change::kNone, true},
        {"created disabled", Change::kCreatedDisabled, false},
        {"EnableWindow(FALSE)", Change::kEnableWindow, false},
        {"WS_DISABLED through SetWindowLong", Change::kStyle, false},
        {"disabled, then enabled", Change::kDisabledThenEnabled, true},
    };
    for (const Kind& kind : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
            HWND parent = create_parent();
            ASSERT_NE(parent, nullptr);
            HWND control = create_control(kind, parent, 1001,
                                          c.change == Change::kCreatedDisabled ? WS_DISABLED : 0);
            ASSERT_NE(control, nullptr);
            switch (c.change) {
                case Change::kEnableWindow:
                    EnableWindow(control, FALSE);
                    break;
                case Change::kStyle:
                    SetWindowLongW(control, GWL_STYLE,
                                   GetWindowLongW(control, GWL_STYLE) | WS_DISABLED);
                    break;
                case Change::kDisabledThenEnabled:
                    EnableWindow(control, FALSE);
                    EnableWindow(control, TRUE);
                    break;
                default:
                    break;
            }
            auto live = sim::controls::control(control);
            ASSERT_TRUE(live);
            EXPECT_TRUE(live->alive);
            EXPECT_EQ(live->enabled, c.enabled) << "while the window lives";
            DestroyWindow(parent);
            auto record = sim::controls::control(control);
            ASSERT_TRUE(record);
            EXPECT_FALSE(record->alive);
            EXPECT_EQ(record->enabled, c.enabled);
            EXPECT_EQ(record->parent, parent);
            EXPECT_EQ(record->control_id, 1001);
            expect_kind(*record, kind);
        }
    }
}

// A thread that ends takes its windows with it, without WM_NCDESTROY: their records stay, with
// the state they had.
TEST_F(ControlRecordTest, ControlsThatGoWithTheirThreadAreKept) {
    struct Made {
        std::vector<HWND> controls;
        HWND parent = nullptr;
    } made;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* m = static_cast<Made*>(p);
            m->parent = create_parent();
            int id = 1000;
            for (const Kind& kind : kKinds) {
                HWND control = create_control(kind, m->parent, id++);
                EnableWindow(control, FALSE);
                m->controls.push_back(control);
            }
            return 0;
        },
        &made, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    CloseHandle(thread);
    ASSERT_EQ(made.controls.size(), std::size(kKinds));
    for (size_t i = 0; i < made.controls.size(); ++i) {
        SCOPED_TRACE(kKinds[i].name);
        ASSERT_NE(made.controls[i], nullptr);
        EXPECT_FALSE(IsWindow(made.controls[i]));
        auto record = sim::controls::control(made.controls[i]);
        ASSERT_TRUE(record);
        EXPECT_FALSE(record->alive);
        EXPECT_FALSE(record->enabled);
        EXPECT_NE(record->thread, GetCurrentThreadId());
        EXPECT_EQ(record->parent, made.parent);
        EXPECT_EQ(record->control_id, 1000 + static_cast<int>(i));
        expect_kind(*record, kKinds[i]);
    }
}

// Every control in the order of creation, the destroyed ones among them.
TEST_F(ControlRecordTest, AllControlsAreListedInTheOrderOfCreation) {
    std::vector<HWND> made;
    for (const Kind& kind : kKinds)
        made.push_back(create_control(kind, parent_, 1000));
    DestroyWindow(made[1]);
    std::vector<HWND> listed;
    for (const auto& record : sim::controls::controls())
        listed.push_back(record.window);
    EXPECT_EQ(listed, made);
}

}  // namespace
