// Kernel objects and the process's handle table.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace sim {

class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// An object that WaitForSingleObject and WaitForMultipleObjects can wait on. All waitable objects
// share one wait hub, so a wait on several objects needs no registration.
class WaitableObject : public KernelObject {
public:
    // Called with the hub's lock held.
    virtual bool is_signalled() const { return signalled_; }
    // A successful wait on an auto-reset object resets it; called with the hub's lock held.
    virtual void on_wait_satisfied() {}
    // Objects whose state changes outside the platform (host processes) are polled.
    virtual bool needs_polling() const { return false; }
    virtual void poll() {}

    void set_signalled(bool signalled);

protected:
    bool signalled_ = false;
};

struct WaitHub {
    std::mutex mutex;
    std::condition_variable changed;
    static WaitHub& instance();
};

// Waits until one (or all) of the objects is signalled; returns its index, or nullopt on timeout.
std::optional<size_t> wait_for(const std::vector<std::shared_ptr<WaitableObject>>& objects,
                               bool wait_all, DWORD milliseconds);

class EventObject : public WaitableObject {
public:
    EventObject(bool manual_reset, bool initial) : manual_reset_(manual_reset) {
        signalled_ = initial;
    }
    void on_wait_satisfied() override {
        if (!manual_reset_)
            signalled_ = false;
    }

private:
    bool manual_reset_;
};

// Handle values are multiples of 4 and never reused, so that a second close of the same value
// is always detected.
class HandleTable {
public:
    HANDLE insert(std::shared_ptr<KernelObject> object);
    std::shared_ptr<KernelObject> get(HANDLE handle) const;
    template <class T>
    std::shared_ptr<T> get_as(HANDLE handle) const {
        return std::dynamic_pointer_cast<T>(get(handle));
    }
    // False for a handle that is not open; such a close is counted.
    bool close(HANDLE handle);

    size_t open_count() const;
    size_t invalid_close_count() const;
    std::vector<HANDLE> invalid_closes() const;

private:
    mutable std::mutex mutex_;
    std::map<uintptr_t, std::shared_ptr<KernelObject>> objects_;
    uintptr_t next_ = 0x40;
    std::vector<HANDLE> invalid_closes_;
};

}  // namespace sim
