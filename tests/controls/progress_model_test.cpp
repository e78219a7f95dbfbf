// The progress bar's state: range, shown position, step and the record of positions.
#include "progress_model.h"

#include <gtest/gtest.h>

using sim::controls::ProgressModel;

namespace {

TEST(ProgressModel, RecordsPositionsAsSentAndShowsThemWithinTheRange) {
    ProgressModel bar;
    EXPECT_EQ(bar.set_position(10, 1), 0);
    EXPECT_EQ(bar.set_position(150, 2), 10);
    EXPECT_EQ(bar.position(), 100);
    EXPECT_DOUBLE_EQ(bar.filled(), 1.0);
    EXPECT_EQ(bar.set_position(-5, 3), 100);
    EXPECT_EQ(bar.position(), 0);
    ASSERT_EQ(bar.positions().size(), 3u);
    EXPECT_EQ(bar.positions()[1].pos, 150);
    EXPECT_EQ(bar.positions()[1].t_ms, 2);
    EXPECT_EQ(bar.positions()[2].pos, -5);
}

TEST(ProgressModel, RangeChangesBringThePositionIn) {
    ProgressModel bar;
    bar.set_position(80, 0);
    EXPECT_TRUE(bar.set_range(0, 50));
    EXPECT_EQ(bar.position(), 50);
    EXPECT_FALSE(bar.set_range(10, 5));
    EXPECT_EQ(bar.low(), 0);
    EXPECT_EQ(bar.high(), 50);
    EXPECT_TRUE(bar.set_range(-20, 20));
    EXPECT_EQ(bar.position(), 20);
    EXPECT_DOUBLE_EQ(bar.filled(), 1.0);
}

TEST(ProgressModel, DeltaAndStep) {
    ProgressModel bar;
    EXPECT_EQ(bar.advance(25, 0), 0);
    EXPECT_EQ(bar.position(), 25);
    EXPECT_EQ(bar.set_step(30), 10);
    bar.step_it(0);
    bar.step_it(0);
    EXPECT_EQ(bar.position(), 85);
    bar.step_it(0);  // past the top: starts again from the bottom
    EXPECT_EQ(bar.position(), 15);
    EXPECT_EQ(bar.positions().size(), 4u);
}

}  // namespace
