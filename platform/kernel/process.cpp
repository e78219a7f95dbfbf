// The simulated process and the thread's last error.
#include "sim/process.h"

#include <unistd.h>

#include <cstdio>

#include "sim/machine.h"

namespace sim {
namespace {

std::atomic<Process*> g_installed{nullptr};
std::mutex g_bare_mutex;
std::unique_ptr<Process> g_bare;  // used only while no process is installed

thread_local DWORD t_last_error = ERROR_SUCCESS;

FileSystem files_for(const std::shared_ptr<Machine>& machine) {
    if (!machine)
        return FileSystem();
    return FileSystem(machine->drive_c(), machine->windows_directory());
}

}  // namespace

Process::Process(ProcessOptions options)
    : machine_(std::move(options.machine)),
      files_(files_for(machine_)),
      elevated_(options.elevated),
      start_(std::chrono::steady_clock::now()),
      main_thread_id_(current_thread_id()) {
    std::error_code error;
    auto cwd = options.current_directory.empty() ? std::filesystem::current_path(error)
                                                 : options.current_directory;
    current_directory_ = files_.to_windows(cwd);
    std::u16string image;
    if (!options.image_path.empty()) {
        image = files_.to_windows(options.image_path);
        application_directory_ = files_.to_windows(options.image_path.parent_path());
    }
    modules_.add_main_image(image);
    if (!options.debug_output_file.empty())
        debug_output_.set_file(options.debug_output_file);
}

Process::~Process() {
    // Subsystems end in the reverse order of their making, outside the lock: one that stops a
    // thread of its own may wait for that thread to finish a call into another.
    for (;;) {
        std::map<std::type_index, std::unique_ptr<Subsystem>> subsystems;
        std::vector<std::type_index> order;
        {
            std::lock_guard lock(subsystems_mutex_);
            subsystems.swap(subsystems_);
            order.swap(creation_order_);
            for (auto& fast : fast_subsystems_)
                fast.store(nullptr, std::memory_order_release);
        }
        if (subsystems.empty())
            break;
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            subsystems.erase(*it);
    }
}

size_t Process::next_subsystem_id() {
    static std::atomic<size_t> next{0};
    return next++;
}

Process& Process::current() {
    if (Process* process = g_installed.load())
        return *process;
    std::lock_guard lock(g_bare_mutex);
    if (Process* process = g_installed.load())
        return *process;
    if (!g_bare)
        g_bare = std::make_unique<Process>(ProcessOptions{});
    return *g_bare;
}

Process* Process::installed() {
    return g_installed.load();
}

void Process::install(Process* process) {
    g_installed.store(process);
}

std::u16string Process::current_directory() const {
    std::lock_guard lock(cwd_mutex_);
    return current_directory_;
}

void Process::set_current_directory(std::u16string full_path) {
    std::lock_guard lock(cwd_mutex_);
    current_directory_ = std::move(full_path);
}

int64_t Process::elapsed_ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
}

const char* Process::thread_role(DWORD thread_id) const {
    return thread_id == main_thread_id() ? "main" : "worker";
}

void Process::notify_thread_exit(DWORD thread_id) {
    std::vector<Subsystem*> subsystems;
    {
        std::lock_guard lock(subsystems_mutex_);
        for (auto& [type, subsystem] : subsystems_)
            subsystems.push_back(subsystem.get());
    }
    for (Subsystem* subsystem : subsystems)
        subsystem->on_thread_exit(thread_id);
}

ProcessScope::ProcessScope(ProcessOptions options)
    : process_(std::make_unique<Process>(std::move(options))), previous_(Process::installed()) {
    Process::install(process_.get());
}

ProcessScope::~ProcessScope() {
    bool ended = process_->threads().wait_all_ended(std::chrono::seconds(30));
    Process::install(previous_);
    if (!ended) {
        // A thread still runs on this process's state: leave it alive rather than pull it away.
        std::fprintf(stderr, "process ended with %zu thread(s) still running\n",
                     process_->threads().running());
        (void)process_.release();
    }
}

}  // namespace sim

DWORD WINAPI GetLastError() {
    return sim::t_last_error;
}

void WINAPI SetLastError(DWORD dwErrCode) {
    sim::t_last_error = dwErrCode;
}

DWORD WINAPI GetCurrentProcessId() {
    return static_cast<DWORD>(::getpid());
}
