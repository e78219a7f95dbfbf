// Host processes started for the machine's programs.
#include "host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace sim {

namespace {

// Waits for the process to end and collects it, so that it leaves no zombie behind.
void reap_in_background(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

HostProcessObject::HostProcessObject(pid_t pid, int exit_code_fd)
    : pid_(pid), exit_code_fd_(exit_code_fd) {}

HostProcessObject::~HostProcessObject() {
    {
        std::lock_guard lock(mutex_);
        if (!reap(false))
            reap_in_background(pid_);
    }
    if (exit_code_fd_ >= 0)
        ::close(exit_code_fd_);
}

bool HostProcessObject::reap(bool block) {
    if (ended_)
        return true;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0)
        return false;
    ended_ = true;
    if (result < 0) {
        exit_code_ = 0;  // collected elsewhere: nothing is known of it
        return true;
    }
    exit_code_ = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 1;
    // The program's own 32-bit exit code, when it wrote one.
    if (exit_code_fd_ >= 0) {
        unsigned char bytes[4];
        if (::read(exit_code_fd_, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes)) {
            exit_code_ = static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 |
                         static_cast<DWORD>(bytes[2]) << 16 | static_cast<DWORD>(bytes[3]) << 24;
        }
    }
    return true;
}

DWORD HostProcessObject::exit_code() {
    bool ended;
    DWORD code;
    {
        std::lock_guard lock(mutex_);
        ended = reap(false);
        code = exit_code_;
    }
    if (ended)
        set_signalled(true);
    return code;
}

bool HostProcessObject::terminate(UINT exit_code) {
    {
        std::lock_guard lock(mutex_);
        if (reap(false))
            return false;
        ::kill(pid_, SIGKILL);
        reap(true);
        exit_code_ = exit_code;
    }
    set_signalled(true);
    return true;
}

void HostProcessObject::poll() {
    bool ended;
    {
        std::lock_guard lock(mutex_);
        ended = reap(false);
    }
    // The wait hub's lock is held here.
    if (ended)
        signalled_ = true;
}

std::shared_ptr<HostProcessObject> spawn_host_process(const SpawnRequest& request) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return nullptr;
    // Keep the write end away from the low descriptors that the child's actions set up.
    int write_end = ::fcntl(pipe_fds[1], F_DUPFD_CLOEXEC, 10);
    ::close(pipe_fds[1]);
    if (write_end < 0) {
        ::close(pipe_fds[0]);
        return nullptr;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, write_end, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);

    std::vector<std::string> argv_text;
    argv_text.push_back(request.executable.string());
    argv_text.insert(argv_text.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (auto& text : argv_text)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    int result =
        ::posix_spawn(&pid, request.executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(write_end);
    if (result != 0) {
        ::close(pipe_fds[0]);
        errno = result;
        return nullptr;
    }
    return std::make_shared<HostProcessObject>(pid, pipe_fds[0]);
}

}  // namespace sim
