// A value that is reached only under its own lock: the lock cannot be forgotten.
#pragma once

#include <mutex>

namespace sim::controls {

template <class T>
class Guarded {
public:
    // The value, with the lock held for as long as the access lives.
    template <class V>
    class Access {
    public:
        Access(std::mutex& mutex, V& value) : lock_(mutex), value_(&value) {}
        V* operator->() const { return value_; }
        V& operator*() const { return *value_; }

    private:
        std::unique_lock<std::mutex> lock_;
        V* value_;
    };

    Access<T> lock() { return Access<T>(mutex_, value_); }
    Access<const T> lock() const { return Access<const T>(mutex_, value_); }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace sim::controls
