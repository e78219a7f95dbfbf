// The machine's broadcast thread.
#include "broadcaster.h"

namespace sim::devices {

Broadcaster::Broadcaster(Deliver deliver) : deliver_(std::move(deliver)) {}

Broadcaster::~Broadcaster() {
    stop();
}

void Broadcaster::post(std::vector<DeviceBroadcast> broadcasts) {
    if (broadcasts.empty())
        return;
    std::lock_guard lock(mutex_);
    if (stopping_)
        return;
    for (auto& b : broadcasts)
        queue_.push_back(std::move(b));
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    changed_.notify_all();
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
        busy_ = false;
        changed_.notify_all();
    }
    busy_ = false;
    finished_ = true;
    changed_.notify_all();
}

}  // namespace sim::devices
