// What the platform's entry and tests learn from the window class library: the framework's
// events, kept per process.
#include "framework_events.h"
#include "sim/mfc_hooks.h"
#include "sim/process.h"

#include <functional>
#include <mutex>
#include <optional>

namespace sim::mfc {
namespace {

class FrameworkRecords : public Subsystem {
public:
    explicit FrameworkRecords(Process&) {}

    static FrameworkRecords& current() { return Process::current().subsystem<FrameworkRecords>(); }

    void set_main_dialog_result(INT_PTR result) {
        std::lock_guard lock(mutex_);
        main_result_ = result;
    }
    std::optional<INT_PTR> main_dialog_result() const {
        std::lock_guard lock(mutex_);
        return main_result_;
    }
    void set_destroy_observer(std::function<void(HWND)> observer) {
        std::lock_guard lock(mutex_);
        destroy_observer_ = std::move(observer);
    }
    void notify_destroy(HWND hwnd) {
        std::function<void(HWND)> observer;
        {
            std::lock_guard lock(mutex_);
            observer = destroy_observer_;
        }
        if (observer)
            observer(hwnd);
    }
    void note_help_request() {
        std::lock_guard lock(mutex_);
        ++help_requests_;
    }
    int help_requests() const {
        std::lock_guard lock(mutex_);
        return help_requests_;
    }
    void reset() {
        std::lock_guard lock(mutex_);
        main_result_.reset();
        destroy_observer_ = nullptr;
        help_requests_ = 0;
    }

private:
    mutable std::mutex mutex_;
    std::optional<INT_PTR> main_result_;
    std::function<void(HWND)> destroy_observer_;
    int help_requests_ = 0;
};

}  // namespace

std::optional<INT_PTR> last_main_dialog_result() {
    return FrameworkRecords::current().main_dialog_result();
}

void set_destroy_observer(std::function<void(HWND)> observer) {
    FrameworkRecords::current().set_destroy_observer(std::move(observer));
}

int help_request_count() {
    return FrameworkRecords::current().help_requests();
}

void reset() {
    FrameworkRecords::current().reset();
}

}  // namespace sim::mfc

namespace afx::events {

void main_dialog_ended(INT_PTR result) {
    sim::mfc::FrameworkRecords::current().set_main_dialog_result(result);
}

void window_destroying(HWND hwnd) {
    sim::mfc::FrameworkRecords::current().notify_destroy(hwnd);
}

void help_requested() {
    sim::mfc::FrameworkRecords::current().note_help_request();
}

}  // namespace afx::events
