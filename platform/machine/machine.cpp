// Opening, checking and writing back a machine directory.
#include "sim/machine.h"

#include "sim/devices.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "machine_schema.h"
#include "sim/filesystem.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace sim {

namespace {

std::string quoted(const fs::path& path) {
    return path.string();
}

// Line and column of a byte offset (1-based both), as an editor shows them.
std::pair<size_t, size_t> line_and_column(const std::string& text, size_t offset) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

// The parser's own words for a syntax error, without its prefix and position.
std::string syntax_detail(const std::string& what) {
    auto column = what.find("column ");
    auto colon = what.find(": ", column == std::string::npos ? 0 : column);
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw MachineError(quoted(file) + ": cannot read: " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

bool is_empty_directory(const fs::path& dir) {
    std::error_code error;
    return fs::is_directory(dir, error) && fs::is_empty(dir, error) && !error;
}

}  // namespace

// The lock against a second program on the same machine: an exclusive flock on machine.lock, held
// for the machine's life. The descriptor is not inherited by started processes.
class Machine::Lock {
public:
    explicit Lock(const fs::path& dir) : path_(dir / "machine.lock") {
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        created_ = fd_ >= 0;
        if (fd_ < 0 && errno == EEXIST)
            fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0)
            throw MachineError(quoted(path_) + ": cannot open the lock: " + std::strerror(errno));
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            int error = errno;
            ::close(fd_);
            fd_ = -1;
            if (error == EWOULDBLOCK)
                throw MachineError("machine directory " + quoted(dir) +
                                   " is in use by another program");
            throw MachineError(quoted(path_) + ": cannot lock: " + std::strerror(error));
        }
    }
    ~Lock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    // Takes back a lock file that this lock made, so that a failed open leaves nothing behind.
    void discard() {
        if (created_)
            ::unlink(path_.c_str());
        created_ = false;
    }

private:
    fs::path path_;
    int fd_ = -1;
    bool created_ = false;
};

Machine::Machine(fs::path dir, bool shared) : dir_(std::move(dir)), shared_(shared) {}

Machine::~Machine() = default;

std::shared_ptr<Machine> Machine::open(const fs::path& dir) {
    std::error_code error;
    fs::path absolute = fs::absolute(dir, error).lexically_normal();
    if (error)
        absolute = dir;
    if (!absolute.has_filename() && absolute.has_relative_path())
        absolute = absolute.parent_path();

    bool make_new = !fs::exists(absolute, error) || is_empty_directory(absolute);
    if (make_new) {
        fs::create_directories(absolute, error);
        if (error)
            throw MachineError("machine directory " + quoted(absolute) +
                               ": cannot create: " + error.message());
    } else if (!fs::is_directory(absolute, error)) {
        throw MachineError("machine directory " + quoted(absolute) + ": not a directory");
    }

    std::shared_ptr<Machine> machine(new Machine(absolute, false));
    machine->lock_ = std::make_unique<Lock>(absolute);
    try {
        if (make_new) {
            machine->load(devices::default_machine_json(), machine->machine_file());
            machine->write_file(machine->text_unlocked());
            devices::write_default_machine_files(machine->drive_c(), machine->windows_directory());
        } else {
            machine->load(read_text(machine->machine_file()), machine->machine_file());
        }
        machine->make_windows_folders();
    } catch (...) {
        machine->lock_->discard();
        throw;
    }
    return machine;
}

std::shared_ptr<Machine> Machine::open_shared(const fs::path& dir) {
    std::error_code error;
    fs::path absolute = fs::absolute(dir, error).lexically_normal();
    if (error)
        absolute = dir;
    if (!fs::is_directory(absolute, error))
        throw MachineError("machine directory " + quoted(absolute) + ": no such directory");
    std::shared_ptr<Machine> machine(new Machine(absolute, true));
    machine->load(read_text(machine->machine_file()), machine->machine_file());
    return machine;
}

void Machine::load(const std::string& text, const fs::path& file) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        auto [line, column] = line_and_column(text, e.byte > 0 ? e.byte - 1 : 0);
        throw MachineError(quoted(file) + ": JSON syntax error at line " + std::to_string(line) +
                           ", column " + std::to_string(column) + ": " + syntax_detail(e.what()));
    }
    try {
        using namespace machine_schema;
        if (!root.is_object())
            throw Problem("(top level)", "expected an object, got " + describe(root));
        check_keys(root, "", {"user", "devices", "faults"});
        bool admin = true;
        if (root.contains("user")) {
            const auto& user = expect_object(root["user"], "user");
            check_keys(user, "user", {"admin"});
            if (user.contains("admin"))
                admin = expect_bool(user["admin"], "user.admin");
        }
        json devices = json::array();
        if (root.contains("devices")) {
            const auto& list = expect_array(root["devices"], "devices");
            for (size_t i = 0; i < list.size(); ++i)
                expect_object(list[i], index_key("devices", i));
            devices = list;
        }
        Faults faults;
        if (root.contains("faults"))
            faults = parse_faults(root["faults"], "faults");

        user_admin_ = admin;
        devices_ = std::move(devices);
        faults_ = std::move(faults);
    } catch (const machine_schema::Problem& problem) {
        throw MachineError(quoted(file) + ": " + problem.key() + ": " + problem.what());
    }
}

std::u16string Machine::windows_directory() const {
    return faults_.windows_directory.empty() ? u"C:\\Windows" : faults_.windows_directory;
}

void Machine::make_windows_folders() const {
    std::error_code error;
    fs::create_directories(drive_c(), error);
    FileSystem files(drive_c(), windows_directory());
    files.create_directories(files.system_directory() + u"\\drivers");
    files.create_directories(files.inf_directory());
}

std::string Machine::text_unlocked() const {
    nlohmann::ordered_json out;
    out["user"]["admin"] = user_admin_;
    out["devices"] = nlohmann::ordered_json(devices_);
    out["faults"] = machine_schema::faults_to_json(faults_);
    return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string Machine::to_json_text() const {
    std::lock_guard lock(mutex_);
    return text_unlocked();
}

void Machine::write_file(const std::string& text) const {
    static std::atomic<unsigned> counter{0};
    auto target = machine_file();
    auto temporary = dir_ / (".machine.json.tmp-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1)));
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw MachineError(quoted(target) + ": cannot write: " + std::strerror(errno));
    size_t written = 0;
    while (written < text.size()) {
        auto n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    bool good = written == text.size() && ::fsync(fd) == 0;
    int error = errno;
    ::close(fd);
    if (!good || ::rename(temporary.c_str(), target.c_str()) != 0) {
        if (good)
            error = errno;
        ::unlink(temporary.c_str());
        throw MachineError(quoted(target) + ": cannot write: " + std::strerror(error));
    }
}

void Machine::save() {
    if (shared_)
        return;
    std::lock_guard lock(mutex_);
    write_file(text_unlocked());
}

}  // namespace sim
