// The machine's broadcast thread.
#include "broadcaster.h"

namespace sim::devices {

Broadcaster::Broadcaster(Deliver deliver) : deliver_(std::move(deliver)) {}

Broadcaster::~Broadcaster() {
    stop();
}

uint64_t Broadcaster::post(std::vector<DeviceBroadcast> broadcasts) {
    std::lock_guard lock(mutex_);
    if (broadcasts.empty() || stopping_)
        return 0;
    for (auto& b : broadcasts)
        queue_.push_back(std::move(b));
    posted_ += broadcasts.size();
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    changed_.notify_all();
    return posted_;
}

void Broadcaster::wait_delivered(uint64_t number, const std::function<void()>& while_waiting) {
    std::unique_lock lock(mutex_);
    auto done = [&] { return stopping_ || completed_ >= number; };
    // A delivery from the broadcast thread itself would wait for itself.
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id())
        return;
    while (!done()) {
        if (while_waiting) {
            lock.unlock();
            while_waiting();
            lock.lock();
        }
        changed_.wait_for(lock, std::chrono::milliseconds(1), done);
    }
}

bool Broadcaster::wait_idle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return stopping_ || (queue_.empty() && !busy_); });
}

void Broadcaster::stop(const std::function<void()>& while_waiting) {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    queue_.clear();
    changed_.notify_all();
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();  // stopped from a delivery: the loop ends on its own
        return;
    }
    while (while_waiting && !finished_) {
        lock.unlock();
        while_waiting();
        lock.lock();
        changed_.wait_for(lock, std::chrono::milliseconds(1), [&] { return finished_; });
    }
    lock.unlock();
    thread_.join();
}

std::vector<DeviceBroadcast> Broadcaster::delivered() const {
    std::lock_guard lock(mutex_);
    return delivered_;
}

void Broadcaster::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            break;
        DeviceBroadcast next = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        deliver_(next);
        lock.lock();
        delivered_.push_back(std::move(next));
        ++completed_;
        busy_ = false;
        changed_.notify_all();
    }
    busy_ = false;
    finished_ = true;
    changed_.notify_all();
}

}  // namespace sim::devices
