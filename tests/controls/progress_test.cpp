// The msctls_progress32 control and the common controls' and rich edit library's registration.
#include <gtest/gtest.h>

#include "controls_fixture.h"

using namespace controls_test;

static_assert(sizeof(INITCOMMONCONTROLSEX) == 8, "two 32-bit fields");

namespace {

class ProgressTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        bar_ = create_progress(parent_);
        ASSERT_NE(bar_, nullptr);
    }
    HWND bar_ = nullptr;
};

TEST_F(ProgressTest, RangePositionAndRecord) {
    EXPECT_EQ(SendMessageW(bar_, PBM_SETRANGE, 0, 0x00640000), MAKELRESULT(0, 100));
    struct Step {
        int pos;
        LRESULT previous;
        int shown;
    };
    const Step steps[] = {{0, 0, 0},      {10, 0, 10},     {40, 10, 40},
                          {115, 40, 100}, {100, 100, 100}, {55, 100, 55}};
    for (const Step& s : steps) {
        EXPECT_EQ(SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(s.pos), 0), s.previous)
            << s.pos;
        EXPECT_EQ(SendMessageW(bar_, PBM_GETPOS, 0, 0), s.shown) << s.pos;
    }
    auto record = sim::controls::progress_bar(bar_);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->range_low, 0);
    EXPECT_EQ(record->range_high, 100);
    EXPECT_EQ(sim::controls::control(bar_)->control_id, kProgressId);
    ASSERT_EQ(record->positions.size(), std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(record->positions[i].pos, steps[i].pos);
    for (size_t i = 1; i < record->positions.size(); ++i) {
        EXPECT_LE(record->positions[i - 1].t_ms, record->positions[i].t_ms);
    }
}

TEST_F(ProgressTest, NegativePositionsAreSignExtended) {
    const int negative = -3;
    SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(static_cast<INT_PTR>(negative)), 0);
    EXPECT_EQ(sim::controls::progress_bar(bar_)->positions.back().pos, -3);
    EXPECT_EQ(SendMessageW(bar_, PBM_GETPOS, 0, 0), 0);
}

TEST_F(ProgressTest, OtherRangeAndStepMessages) {
    EXPECT_EQ(SendMessageW(bar_, PBM_SETRANGE32, 5, 200), MAKELRESULT(0, 100));
    PBRANGE range{};
    EXPECT_EQ(SendMessageW(bar_, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), 5);
    EXPECT_EQ(SendMessageW(bar_, PBM_GETRANGE, FALSE, 0), 200);
    EXPECT_EQ(range.iLow, 5);
    EXPECT_EQ(range.iHigh, 200);
    EXPECT_EQ(SendMessageW(bar_, PBM_GETPOS, 0, 0), 5);  // brought into the range
    EXPECT_EQ(SendMessageW(bar_, PBM_SETRANGE, 0, MAKELPARAM(50, 10)), 0);  // refused
    EXPECT_EQ(SendMessageW(bar_, PBM_SETSTEP, 20, 0), 10);
    EXPECT_EQ(SendMessageW(bar_, PBM_STEPIT, 0, 0), 5);
    EXPECT_EQ(SendMessageW(bar_, PBM_DELTAPOS, 30, 0), 25);
    EXPECT_EQ(SendMessageW(bar_, PBM_GETPOS, 0, 0), 55);
}

TEST(CommonControls, InitCommonControlsExChecksTheSizeAndRegistersOnlyWhatIsAsked) {
    sim::ProcessScope process{sim::ProcessOptions{}};
    HWND parent = create_parent();
    ASSERT_NE(parent, nullptr);
    for (DWORD size : {0u, 4u, 12u, 16u}) {
        const INITCOMMONCONTROLSEX icc{size, ICC_WIN95_CLASSES};
        SetLastError(0);
        EXPECT_FALSE(InitCommonControlsEx(&icc)) << size;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << size;
    }
    EXPECT_FALSE(InitCommonControlsEx(nullptr));
    const INITCOMMONCONTROLSEX bars_only{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    EXPECT_TRUE(InitCommonControlsEx(&bars_only));
    SetLastError(0);
    EXPECT_EQ(create_progress(parent), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));

    const INITCOMMONCONTROLSEX progress{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    EXPECT_TRUE(InitCommonControlsEx(&progress));
    EXPECT_TRUE(InitCommonControlsEx(&progress));  // again: no harm
    EXPECT_NE(create_progress(parent), nullptr);
    DestroyWindow(parent);
}

TEST(CommonControls, TheRichEditClassExistsOnlyWhileItsLibraryIsLoaded) {
    sim::ProcessScope process{sim::ProcessOptions{}};
    HWND parent = create_parent();
    ASSERT_NE(parent, nullptr);
    SetLastError(0);
    EXPECT_EQ(create_log(parent), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));

    HMODULE riched20 = LoadLibraryW(u"RICHED20.DLL");
    ASSERT_NE(riched20, nullptr);
    HWND log = create_log(parent);
    EXPECT_NE(log, nullptr);
    DestroyWindow(log);
    EXPECT_TRUE(FreeLibrary(riched20));
    EXPECT_EQ(create_log(parent), nullptr);
    DestroyWindow(parent);

    HMODULE comctl32 = LoadLibraryW(u"comctl32.dll");
    ASSERT_NE(comctl32, nullptr);
    EXPECT_NE(GetProcAddress(comctl32, "InitCommonControlsEx"), nullptr);
    FreeLibrary(comctl32);
}

}  // namespace
