// The simulated process: its handles, threads, modules, debugger output, current directory and
// elevation. One process is current at a time; tests boot one per test (sim/process.h).
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "sim/clock.h"
#include "sim/debug_output.h"
#include "sim/kernel_object.h"
#include "sim/modules.h"
#include "sim/pauses.h"
#include "sim/threads.h"

namespace sim {

class FileSystem;
class Machine;

// State that a later subsystem keeps per process (windows, resources, devices ...).
class Subsystem {
public:
    virtual ~Subsystem() = default;
    // A thread of the process has ended (its windows go with it).
    virtual void on_thread_exit(DWORD /*thread_id*/) {}
};

// Registers, through `add`, window classes of the platform's own that a layer above the window
// manager brings (the standard controls' "Button" and "Static"). The process's window manager runs
// it at its making, before it registers its own classes, and makes every class added a system
// class.
using AddSystemClass = std::function<void(const WNDCLASSEXW&)>;
using SystemClassHook = void (*)(const AddSystemClass& add);

// What a process is made of once the layer that boots it has read its machine: the drives, and the
// folders in their Windows form.
struct ProcessParts {
    std::shared_ptr<Machine> machine = {};   // null: no machine
    std::shared_ptr<FileSystem> files = {};  // null: no drives (the bare process)
    bool elevated = false;
    bool thread_start_fails = false;  // the machine refuses new threads
    std::u16string current_directory = {};
    std::u16string image_path = {};  // empty: none
    std::u16string application_directory = {};
    std::filesystem::path debug_output_file = {};  // empty: none
    // Set by the process's assembly; null for a process that has none (the bare process, or one
    // that a test of the kernel makes on its own).
    SystemClassHook system_classes = nullptr;
};

class Process {
public:
    explicit Process(ProcessParts parts);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The current process; a bare one (no machine, no drives) is made on first use when none is
    // installed.
    static Process& current();
    static Process* installed();
    static void install(Process* process);

    HandleTable& handles() { return handles_; }
    ThreadTable& threads() { return threads_; }
    ModuleTable& modules() { return modules_; }
    DebugOutput& debug_output() { return debug_output_; }
    Pauses& pauses() { return pauses_; }
    // The drives of a booted process; the bare process has none, and asking for them ends the
    // program with a message.
    FileSystem& files();
    Machine* machine() const { return machine_.get(); }
    const std::shared_ptr<Machine>& machine_ptr() const { return machine_; }

    bool thread_start_fails() const { return thread_start_fails_; }
    bool elevated() const { return elevated_.load(); }
    SystemClassHook system_class_hook() const { return system_classes_; }
    void set_elevated(bool elevated) { elevated_.store(elevated); }

    std::u16string current_directory() const;
    void set_current_directory(std::u16string full_path);
    // The program's folder in Windows form, searched first for libraries; empty when none.
    const std::u16string& application_directory() const { return application_directory_; }
    void set_application_directory(std::u16string dir) { application_directory_ = std::move(dir); }

    // Milliseconds since the process started.
    int64_t elapsed_ms() const;
    DWORD main_thread_id() const { return main_thread_id_.load(); }
    void set_main_thread_id(DWORD id) { main_thread_id_.store(id); }
    // "main" for the thread that runs the program's entry, "worker" for any other.
    const char* thread_role(DWORD thread_id) const;

    // A subsystem's state, made on first use. Once made it is found without the lock: every
    // API call asks for one.
    template <class T>
    T& subsystem() {
        const size_t id = subsystem_id<T>();
        if (id < kFastSubsystems) {
            if (Subsystem* made = fast_subsystems_[id].load(std::memory_order_acquire))
                return static_cast<T&>(*made);
        }
        std::lock_guard lock(subsystems_mutex_);
        auto& slot = subsystems_[std::type_index(typeid(T))];
        if (!slot) {
            slot = std::make_unique<T>(*this);
            creation_order_.push_back(std::type_index(typeid(T)));
        }
        if (id < kFastSubsystems)
            fast_subsystems_[id].store(slot.get(), std::memory_order_release);
        return static_cast<T&>(*slot);
    }
    void notify_thread_exit(DWORD thread_id);

private:
    static constexpr size_t kFastSubsystems = 32;
    static size_t next_subsystem_id();
    template <class T>
    static size_t subsystem_id() {
        static const size_t id = next_subsystem_id();
        return id;
    }

    std::shared_ptr<Machine> machine_;
    HandleTable handles_;
    ThreadTable threads_;
    ModuleTable modules_;
    DebugOutput debug_output_;
    Pauses pauses_;
    std::shared_ptr<FileSystem> files_;
    bool thread_start_fails_;
    std::atomic<bool> elevated_;
    const SystemClassHook system_classes_;
    mutable std::mutex cwd_mutex_;
    std::u16string current_directory_;
    std::u16string application_directory_;
    MillisecondClock clock_;
    std::atomic<DWORD> main_thread_id_;
    std::mutex subsystems_mutex_;
    std::map<std::type_index, std::unique_ptr<Subsystem>> subsystems_;
    std::array<std::atomic<Subsystem*>, kFastSubsystems> fast_subsystems_{};
    std::vector<std::type_index> creation_order_;
};

}  // namespace sim
