// The progress bar's state.
#include "progress_model.h"

#include <algorithm>

namespace sim::controls {

double ProgressModel::filled() const {
    if (high_ <= low_)
        return 0.0;
    return static_cast<double>(position_ - low_) / (static_cast<double>(high_) - low_);
}

int ProgressModel::clamp(int64_t pos) const {
    return static_cast<int>(std::clamp<int64_t>(pos, low_, high_));
}

bool ProgressModel::set_range(int low, int high) {
    if (low > high)
        return false;
    low_ = low;
    high_ = high;
    position_ = clamp(position_);
    return true;
}

int ProgressModel::set_position(int pos, int64_t t_ms) {
    const int previous = position_;
    positions_.push_back({pos, t_ms});
    position_ = clamp(pos);
    return previous;
}

int ProgressModel::advance(int delta, int64_t t_ms) {
    const int previous = position_;
    const int64_t wanted = int64_t{position_} + delta;
    positions_.push_back(
        {static_cast<int>(std::clamp<int64_t>(wanted, INT32_MIN, INT32_MAX)), t_ms});
    position_ = clamp(wanted);
    return previous;
}

int ProgressModel::step_it(int64_t t_ms) {
    const int previous = position_;
    int64_t next = int64_t{position_} + step_;
    if (next > high_ && high_ > low_)
        next = low_ + (next - high_) % (int64_t{high_} - low_);
    position_ = clamp(next);
    positions_.push_back({position_, t_ms});
    return previous;
}

int ProgressModel::set_step(int step) {
    const int previous = step_;
    step_ = step;
    return previous;
}

}  // namespace sim::controls
