// The simulated process and the thread's last error.
#include "sim/kernel_process.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace sim {
namespace {

std::atomic<Process*> g_installed{nullptr};
std::mutex g_bare_mutex;
std::unique_ptr<Process> g_bare;  // used only while no process is installed

thread_local DWORD t_last_error = ERROR_SUCCESS;

}  // namespace

Process::Process(ProcessParts parts)
    : machine_(std::move(parts.machine)),
      files_(std::move(parts.files)),
      thread_start_fails_(parts.thread_start_fails),
      elevated_(parts.elevated),
      system_classes_(parts.system_classes),
      current_directory_(std::move(parts.current_directory)),
      application_directory_(std::move(parts.application_directory)),
      main_thread_id_(current_thread_id()) {
    modules_.add_main_image(parts.image_path);
    if (!parts.debug_output_file.empty())
        debug_output_.set_file(parts.debug_output_file);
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

namespace {

// The process of a program that booted none, made on first use.
[[gnu::noinline]] Process& bare_process() {
    std::lock_guard lock(g_bare_mutex);
    if (Process* process = g_installed.load())
        return *process;
    if (!g_bare)
        g_bare = std::make_unique<Process>(ProcessParts{});
    return *g_bare;
}

}  // namespace

Process& Process::current() {
    // Every API call asks: the installed process is found with one load.
    if (Process* process = g_installed.load(std::memory_order_acquire))
        return *process;
    return bare_process();
}

Process* Process::installed() {
    return g_installed.load();
}

void Process::install(Process* process) {
    g_installed.store(process);
}

FileSystem& Process::files() {
    if (!files_) {
        std::fprintf(stderr,
                     "no drives: the file system is asked for before a process is booted\n");
        std::abort();
    }
    return *files_;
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
    return clock_.elapsed_ms();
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
