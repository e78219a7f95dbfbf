// A case that has failed ends within seconds. When a case records a failure and is still running
// some seconds later (a wait without a limit, a box left open over a dialog, a thread that is not
// joined), the test program names the case and ends, so that the failure shows at once and not at
// the suite's time limit. Linked into every test program.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr auto kGrace = std::chrono::seconds(15);

// Lives as long as the process: the listener that gtest owns and deletes at exit only forwards to
// it, and the watching thread is never joined.
class Watch {
public:
    void started(const std::string& name) {
        std::lock_guard lock(mutex_);
        name_ = name;
        armed_ = false;
        ++generation_;
        changed_.notify_all();
    }
    void failed() {
        std::lock_guard lock(mutex_);
        if (armed_)
            return;
        armed_ = true;
        deadline_ = std::chrono::steady_clock::now() + kGrace;
        if (!watching_) {
            watching_ = true;
            std::thread([this] { watch(); }).detach();
        }
        changed_.notify_all();
    }
    void ended() {
        std::lock_guard lock(mutex_);
        armed_ = false;
        ++generation_;
        changed_.notify_all();
    }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return armed_; });
            const unsigned long generation = generation_;
            if (!changed_.wait_until(lock, deadline_,
                                     [&] { return !armed_ || generation_ != generation; })) {
                std::fprintf(stderr,
                             "\n%s failed and has not ended %lld s after its first failure: "
                             "ending the test program\n",
                             name_.c_str(), static_cast<long long>(kGrace.count()));
                std::fflush(nullptr);
                std::_Exit(1);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string name_;
    bool armed_ = false;
    bool watching_ = false;
    unsigned long generation_ = 0;
    std::chrono::steady_clock::time_point deadline_;
};

Watch& watch() {
    static Watch* const instance = new Watch;
    return *instance;
}

class FailureWatchdog : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override {
        watch().started(std::string(test.test_suite_name()) + "." + test.name());
    }
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (result.failed())
            watch().failed();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { watch().ended(); }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailureWatchdog);
    return true;
}();

}  // namespace
