// Kernel objects, the handle table and the wait functions.
#include <windows.h>

#include <algorithm>

#include "sim/kernel_object.h"
#include "sim/kernel_process.h"

namespace sim {

WaitHub& WaitHub::instance() {
    static WaitHub hub;
    return hub;
}

void WaitableObject::set_signalled(bool signalled) {
    auto& hub = WaitHub::instance();
    {
        std::lock_guard lock(hub.mutex);
        signalled_ = signalled;
    }
    hub.changed.notify_all();
}

std::optional<size_t> wait_for(const std::vector<std::shared_ptr<WaitableObject>>& objects,
                               bool wait_all, DWORD milliseconds) {
    using clock = std::chrono::steady_clock;
    auto& hub = WaitHub::instance();
    const bool polling = std::any_of(objects.begin(), objects.end(),
                                     [](const auto& o) { return o->needs_polling(); });
    const bool forever = milliseconds == INFINITE;
    const auto deadline = clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
    std::unique_lock lock(hub.mutex);
    for (;;) {
        if (polling) {
            for (const auto& o : objects) {
                if (o->needs_polling())
                    o->poll();
            }
        }
        if (wait_all) {
            if (std::all_of(objects.begin(), objects.end(),
                            [](const auto& o) { return o->is_signalled(); })) {
                for (const auto& o : objects)
                    o->on_wait_satisfied();
                return 0;
            }
        } else {
            for (size_t i = 0; i < objects.size(); ++i) {
                if (objects[i]->is_signalled()) {
                    objects[i]->on_wait_satisfied();
                    return i;
                }
            }
        }
        auto now = clock::now();
        if (!forever && now >= deadline)
            return std::nullopt;
        auto limit = forever ? clock::time_point::max() : deadline;
        if (polling)
            limit = std::min(limit, now + std::chrono::milliseconds(5));
        if (limit == clock::time_point::max()) {
            hub.changed.wait(lock);
        } else {
            hub.changed.wait_until(lock, limit);
        }
    }
}

HANDLE HandleTable::insert(std::shared_ptr<KernelObject> object) {
    std::lock_guard lock(mutex_);
    uintptr_t value = next_;
    next_ += 4;
    objects_.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> HandleTable::get(HANDLE handle) const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
    return it == objects_.end() ? nullptr : it->second;
}

bool HandleTable::close(HANDLE handle) {
    std::shared_ptr<KernelObject> released;  // destroyed outside the lock
    std::lock_guard lock(mutex_);
    auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == objects_.end()) {
        invalid_closes_.push_back(handle);
        return false;
    }
    released = std::move(it->second);
    objects_.erase(it);
    return true;
}

size_t HandleTable::open_count() const {
    std::lock_guard lock(mutex_);
    return objects_.size();
}

size_t HandleTable::invalid_close_count() const {
    std::lock_guard lock(mutex_);
    return invalid_closes_.size();
}

std::vector<HANDLE> HandleTable::invalid_closes() const {
    std::lock_guard lock(mutex_);
    return invalid_closes_;
}

}  // namespace sim

namespace {

const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

std::shared_ptr<sim::WaitableObject> waitable(HANDLE handle) {
    auto& process = sim::Process::current();
    if (handle == kCurrentThread)
        return process.threads().current();
    return process.handles().get_as<sim::WaitableObject>(handle);
}

}  // namespace

BOOL WINAPI CloseHandle(HANDLE hObject) {
    if (hObject == kCurrentProcess || hObject == kCurrentThread)
        return TRUE;
    if (!sim::Process::current().handles().close(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                    DWORD dwMilliseconds) {
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<sim::WaitableObject>> objects;
    for (DWORD i = 0; i < nCount; ++i) {
        auto object = waitable(lpHandles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    auto index = sim::wait_for(objects, bWaitAll != FALSE, dwMilliseconds);
    if (!index)
        return WAIT_TIMEOUT;
    return WAIT_OBJECT_0 + static_cast<DWORD>(*index);
}

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState,
                           LPCWSTR lpName) {
    if (lpName) {
        // Named objects are not part of this platform.
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto event = std::make_shared<sim::EventObject>(bManualReset != FALSE, bInitialState != FALSE);
    SetLastError(ERROR_SUCCESS);
    return sim::Process::current().handles().insert(std::move(event));
}

BOOL WINAPI SetEvent(HANDLE hEvent) {
    auto event = sim::Process::current().handles().get_as<sim::EventObject>(hEvent);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    event->set_signalled(true);
    return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE hEvent) {
    auto event = sim::Process::current().handles().get_as<sim::EventObject>(hEvent);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    event->set_signalled(false);
    return TRUE;
}
