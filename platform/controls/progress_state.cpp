// A progress bar's part of its record.
#include "progress_state.h"

namespace sim::controls {

void ProgressState::contribute(ControlRecord& record) const {
    auto b = content.lock();
    ProgressRecord& r = record.progress.emplace();
    r.range_low = b->model.low();
    r.range_high = b->model.high();
    r.position = b->model.position();
    r.step = b->model.step();
    r.positions = b->model.positions();
}

}  // namespace sim::controls
