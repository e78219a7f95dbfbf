// The log: the cost of one line at 100, 10,000 and 100,000 lines, directly on the RichEdit20W
// control and through the program's Log_Message from a worker thread, and the bytes a line takes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <richedit.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "OrvellInstallDlg.h"
#include "log_steps.h"
#include "sim/entry.h"
#include "sim/process.h"
#include "sim/test_driver.h"
#include "test_support.h"

namespace {

using controls_test::log_message;
using Clock = std::chrono::steady_clock;

// A log line of 66 characters with its break.
const WCHAR kLine[] = u"[USB\\VID_0403&PID_6011&REV_0800] 's driver has been installed.  \n";
constexpr int kTimedLines = 500;

// Fills a log with lines at once (one message), so that the timed lines find that many before.
void fill(HWND log, int lines) {
    std::u16string text;
    text.reserve(static_cast<size_t>(lines) * 66);
    for (int i = 0; i < lines; ++i)
        text += kLine;
    SetWindowTextW(log, text.c_str());
}

// A process with a log pane on the calling thread.
class LogWindow {
public:
    LogWindow() : scope_(sim::ProcessOptions{}) {
        LoadLibraryW(u"riched20.dll");
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"LogBenchmarkParent";
        RegisterClassExW(&wc);
        parent_ = CreateWindowExW(0, u"LogBenchmarkParent", u"parent", WS_OVERLAPPEDWINDOW, 0, 0,
                                  640, 480, nullptr, nullptr, nullptr, nullptr);
    }
    ~LogWindow() { DestroyWindow(parent_); }
    HWND create() {
        return CreateWindowExW(0, RICHEDIT_CLASSW, u"", 0x50A100C4, 10, 11, 436, 198, parent_,
                               nullptr, nullptr, nullptr);
    }

private:
    sim::ProcessScope scope_;
    HWND parent_ = nullptr;
};

// Seconds for kTimedLines lines on a log that holds `before` lines. The first line after the
// fill is not timed: a filled text has no room to grow yet, and a log that grows line by line
// spreads that cost over many lines.
template <typename Append>
double lines_after(HWND log, int before, Append append) {
    fill(log, before);
    append();
    auto start = Clock::now();
    for (int i = 0; i < kTimedLines; ++i)
        append();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_LogOnControl(benchmark::State& state) {
    const int before = static_cast<int>(state.range(0));
    LogWindow window;
    HWND log = window.create();
    auto append = [&] { log_message(log, kLine, 0x0A0A0A); };
    double at_n = 0, at_100 = 0;
    for (auto _ : state) {
        const double t = lines_after(log, before, append);
        at_n += t;
        at_100 += lines_after(log, 100, append);
        state.SetIterationTime(t);
    }
    state.SetItemsProcessed(state.iterations() * kTimedLines);
    state.counters["per_line_vs_100"] = at_n / at_100;
}

// The program's dialog, run in-process on a thread of its own until the benchmark closes it.
class ProgramRun {
public:
    ProgramRun() {
        std::filesystem::create_directories(dir_.path() / "package");
        sim::ProgramOptions options;
        options.machine = dir_.path() / "machine";
        sim::RunSettings settings;
        settings.exit_when_stuck = false;
        program_ = std::thread([this, options, settings] {
            sim::run_program(options, dir_.path() / "package" / "Velmora", settings);
        });
        dialog_ = sim::test::wait_for_window(u"#32770", u"Velmora", std::chrono::seconds(20));
        testing_support::wait_until(
            [this] { return sim::test::focused_window() == GetDlgItem(dialog_, IDC_BTN_INSTALL); });
    }
    ~ProgramRun() {
        sim::test::close_window(dialog_);
        program_.join();
    }
    COrvellInstallDlg* dialog() const {
        return static_cast<COrvellInstallDlg*>(AfxGetApp()->m_pMainWnd);
    }
    HWND log() const { return GetDlgItem(dialog_, IDC_RICHEDIT_LOG); }

private:
    testing_support::TempDir dir_;
    std::thread program_;
    HWND dialog_ = nullptr;
};

DWORD WINAPI run_function(LPVOID p) {
    (*static_cast<std::function<void()>*>(p))();
    return 0;
}

// Runs fn on a thread the platform started, as the program's workers are.
void on_worker(std::function<void()> fn) {
    HANDLE thread = CreateThread(nullptr, 0, run_function, &fn, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

void BM_LogMessageFromWorker(benchmark::State& state) {
    const int before = static_cast<int>(state.range(0));
    ProgramRun run;
    COrvellInstallDlg* dialog = run.dialog();
    HWND log = run.log();
    auto append = [&] { dialog->Log_Message(kLine, LOG_COLOR_TEXT); };
    double at_n = 0, at_100 = 0;
    for (auto _ : state) {
        double t = 0, t100 = 0;
        on_worker([&] {
            t = lines_after(log, before, append);
            t100 = lines_after(log, 100, append);
        });
        at_n += t;
        at_100 += t100;
        state.SetIterationTime(t);
    }
    state.SetItemsProcessed(state.iterations() * kTimedLines);
    state.counters["per_line_vs_100"] = at_n / at_100;
}

// The heap a log of 10,000 lines takes, each line written by the log's steps.
void BM_LogBytesPerLine(benchmark::State& state) {
    constexpr int kLines = 10000;
    for (auto _ : state) {
        LogWindow window;
        const size_t before = mallinfo2().uordblks;
        HWND log = window.create();
        for (int i = 0; i < kLines; ++i)
            log_message(log, kLine, i % 2 ? 0x0A0A0A : 0x808000);
        const double bytes = static_cast<double>(mallinfo2().uordblks - before);
        state.counters["bytes_per_line"] = bytes / kLines;
        state.counters["bytes_per_char"] = bytes / kLines / 66;
        DestroyWindow(log);
    }
}

}  // namespace

BENCHMARK(BM_LogOnControl)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogMessageFromWorker)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogBytesPerLine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
