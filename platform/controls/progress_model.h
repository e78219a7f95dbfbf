// The state of a progress bar: its range, position and step, and every position set.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "sim/controls.h"

namespace sim::controls {

class ProgressModel {
public:
    int low() const { return low_; }
    int high() const { return high_; }
    int position() const { return position_; }
    int step() const { return step_; }
    const std::vector<ProgressPosition>& positions() const { return positions_; }
    // The share of the bar that shows filled, 0 to 1.
    double filled() const;

    // A new range; false (nothing changed) when low is above high. The position is brought into
    // the new range.
    bool set_range(int low, int high);
    // Each of these records the position as asked for and keeps it within the range; they return
    // the previous position.
    int set_position(int pos, int64_t t_ms);
    int advance(int delta, int64_t t_ms);
    // Advances by the step; past the top it starts again from the bottom.
    int step_it(int64_t t_ms);
    int set_step(int step);

private:
    int clamp(int64_t pos) const;

    int low_ = 0;
    int high_ = 100;
    int position_ = 0;
    int step_ = 10;
    std::vector<ProgressPosition> positions_;
};

}  // namespace sim::controls
