// A process put together: booted from its options, with what the layers above the window manager
// bring to it (the controls' window classes), and made current for the scope's life.
#include <cstdio>

#include "sim/controls.h"
#include "sim/process.h"

namespace sim {

ProcessScope::ProcessScope(ProcessOptions options)
    : process_(std::make_unique<Process>(process_parts(std::move(options)))),
      previous_(Process::installed()) {
    install_system_class_hook(*process_, &controls::register_system_classes);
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
        return;
    }
    remove_system_class_hook(*process_);
}

}  // namespace sim
