// A started program as kernel objects: its host process and its main thread.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/kernel_object.h"

namespace sim {

// A host process that the platform started. Signalled when it has ended; the state is polled,
// since the process ends outside the platform.
class HostProcessObject : public WaitableObject {
public:
    // exit_code_fd: the read end of a pipe on which the program writes its 32-bit exit code, or -1.
    HostProcessObject(pid_t pid, int exit_code_fd);
    ~HostProcessObject() override;
    HostProcessObject(const HostProcessObject&) = delete;
    HostProcessObject& operator=(const HostProcessObject&) = delete;

    pid_t pid() const { return pid_; }
    // STILL_ACTIVE while the process runs.
    DWORD exit_code();
    // Ends the process with the given exit code; false when it had already ended.
    bool terminate(UINT exit_code);

    bool needs_polling() const override { return true; }
    void poll() override;

private:
    // True when the process has ended (reaping it when it just has). Called with mutex_ held.
    bool reap(bool block);

    const pid_t pid_;
    int exit_code_fd_;
    std::mutex mutex_;
    bool ended_ = false;
    DWORD exit_code_ = STILL_ACTIVE;
};

// The main thread of a started process: ends with it.
class HostThreadObject : public WaitableObject {
public:
    HostThreadObject(std::shared_ptr<HostProcessObject> process, DWORD id)
        : process_(std::move(process)), id_(id) {}
    DWORD id() const { return id_; }
    const std::shared_ptr<HostProcessObject>& process() const { return process_; }

    bool needs_polling() const override { return true; }
    void poll() override {
        process_->poll();
        signalled_ = process_->is_signalled();
    }

private:
    std::shared_ptr<HostProcessObject> process_;
    DWORD id_;
};

struct SpawnRequest {
    std::filesystem::path executable;
    std::vector<std::string> arguments;  // after argv[0]
};

// Starts a host process with /dev/null as its standard input and output (a hidden console) and
// the caller's standard error; the child gets the write end of the exit-code pipe as fd 3 and no
// other descriptor. Returns null with errno set when the process cannot be started.
std::shared_ptr<HostProcessObject> spawn_host_process(const SpawnRequest& request);

}  // namespace sim
