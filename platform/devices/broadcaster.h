// The machine's broadcast thread: delivers the device tree's broadcasts one after another, in
// the order they were posted, apart from the threads whose calls caused them.
#pragma once

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/devices.h"

namespace sim::devices {

class Broadcaster {
public:
    // deliver runs on the broadcast thread and returns once the broadcast has been handled.
    using Deliver = std::function<void(DeviceBroadcast&)>;
    explicit Broadcaster(Deliver deliver);
    ~Broadcaster();
    Broadcaster(const Broadcaster&) = delete;
    Broadcaster& operator=(const Broadcaster&) = delete;

    // Queues broadcasts; the thread starts with the first. Gives the number of the last one, which
    // wait_delivered waits for (0 when none was queued).
    uint64_t post(std::vector<DeviceBroadcast> broadcasts);
    // Waits until the broadcasts up to a number that post gave have been delivered, or the thread
    // is stopping. Meanwhile while_waiting runs now and then on the calling thread, to handle what
    // is sent to its own windows.
    void wait_delivered(uint64_t number, const std::function<void()>& while_waiting);
    // Waits until the queue is empty and nothing is being delivered; false when the limit passed.
    bool wait_idle(std::chrono::milliseconds limit);
    // Ends the thread after the broadcast being delivered; drops the rest. Later posts are dropped.
    // While the delivery finishes, while_waiting runs now and then on the calling thread (to handle
    // what is sent to its own windows).
    void stop(const std::function<void()>& while_waiting = {});
    std::vector<DeviceBroadcast> delivered() const;

private:
    void run();

    Deliver deliver_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<DeviceBroadcast> queue_;
    std::vector<DeviceBroadcast> delivered_;
    uint64_t posted_ = 0;
    uint64_t completed_ = 0;  // delivered, one after another
    bool busy_ = false;
    bool stopping_ = false;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace sim::devices
