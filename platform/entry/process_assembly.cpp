// A process put together: booted from its options, with what the layers above the window manager
// bring to it (the controls' window classes), and made current for the scope's life.
#include <cstdio>

#include "sim/controls.h"
#include "sim/process.h"

namespace sim {

ProcessScope::ProcessScope(ProcessOptions options) : previous_(Process::installed()) {
    ProcessParts parts = process_parts(std::move(options));
    parts.system_classes = &controls::register_system_classes;
    process_ = std::make_unique<Process>(std::move(parts));
    Process::install(process_.get());
}

ProcessScope::~ProcessScope() {
    bool ended = process_->threads().wait_all_ended(std::chrono::seconds(30));
    Process::install(previous_);
    if (!ended) {
        // A thread still runs on this process's state: leave it alive rather than pull it away.
        std::fprintf(stderr, "process ended with %zu thread(s) still running\n",
                     process_->threads().running());
        (void)process_.release();
    }
}

}  // namespace sim
