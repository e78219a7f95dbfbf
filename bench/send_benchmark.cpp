// A cross-thread SendMessageW against a bare condition-variable ping-pong in the same process.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sim/process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 1000;

LRESULT CALLBACK echo_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_APP)
        return static_cast<LRESULT>(wparam + 1);
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcW(window, message, wparam, lparam);
}

DWORD WINAPI serve(LPVOID p) {
    auto* window = static_cast<std::atomic<HWND>*>(p);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = echo_proc;
    wc.lpszClassName = u"SendBenchmarkEcho";
    RegisterClassExW(&wc);
    window->store(CreateWindowExW(0, u"SendBenchmarkEcho", u"", WS_OVERLAPPED, 0, 0, 10, 10,
                                  nullptr, nullptr, nullptr, nullptr));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}

// Two threads handing a turn back and forth.
class PingPong {
public:
    PingPong() : partner_([this] { run(); }) {}
    ~PingPong() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        partner_.join();
    }
    void round() {
        std::unique_lock lock(mutex_);
        ping_ = true;
        wake_.notify_all();
        wake_.wait(lock, [this] { return !ping_; });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return ping_ || stop_; });
            if (stop_)
                return;
            ping_ = false;
            wake_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ping_ = false;
    bool stop_ = false;
    std::thread partner_;
};

void BM_CrossThreadSend(benchmark::State& state) {
    sim::ProcessScope scope(sim::ProcessOptions{});
    std::atomic<HWND> window{nullptr};
    HANDLE server = CreateThread(nullptr, 0, serve, &window, 0, nullptr);
    while (!window.load())
        std::this_thread::yield();
    PingPong pingpong;
    Clock::duration sends{}, rounds{};
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kRounds; ++i)
            benchmark::DoNotOptimize(SendMessageW(window.load(), WM_APP, i, 0));
        auto middle = Clock::now();
        for (int i = 0; i < kRounds; ++i)
            pingpong.round();
        auto end = Clock::now();
        sends += middle - start;
        rounds += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    PostMessageW(window.load(), WM_CLOSE, 0, 0);
    WaitForSingleObject(server, 20000);
    CloseHandle(server);
    state.SetItemsProcessed(state.iterations() * kRounds);
    state.counters["send_per_pingpong"] =
        std::chrono::duration<double>(sends) / std::chrono::duration<double>(rounds);
}

}  // namespace

BENCHMARK(BM_CrossThreadSend)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
