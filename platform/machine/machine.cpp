// Opening, checking and writing back a machine directory.
#include "sim/machine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "file_descriptor.h"
#include "machine_file.h"
#include "machine_files.h"
#include "machine_journal.h"
#include "machine_schema.h"
#include "sim/filesystem.h"

namespace fs = std::filesystem;

namespace sim {

namespace {

std::string quoted(const fs::path& path) {
    return path.string();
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
        fd_.reset(::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        created_ = bool(fd_);
        if (!fd_ && errno == EEXIST)
            fd_.reset(::open(path_.c_str(), O_RDWR | O_CLOEXEC));
        if (!fd_)
            throw MachineError(quoted(path_) + ": cannot open the lock: " + std::strerror(errno));
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
            int error = errno;
            fd_.reset();
            if (error == EWOULDBLOCK)
                throw MachineError("machine directory " + quoted(dir) +
                                   " is in use by another program");
            throw MachineError(quoted(path_) + ": cannot lock: " + std::strerror(error));
        }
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
    FileDescriptor fd_;
    bool created_ = false;
};

// The name of a temporary file of write_file(), for any process and count.
constexpr std::string_view kTemporaryPrefix = ".machine.json.tmp-";

Machine::Machine(fs::path dir, bool shared, const DeviceModel& model)
    : dir_(std::move(dir)),
      shared_(shared),
      model_(model),
      devices_(model.build({})),
      journal_(std::make_unique<MachineJournal>(journal_file())) {}

Machine::~Machine() = default;

std::shared_ptr<Machine> Machine::open(const fs::path& dir, const DeviceModel& model) {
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

    std::shared_ptr<Machine> machine(new Machine(absolute, false, model));
    machine->lock_ = std::make_unique<Lock>(absolute);
    try {
        if (make_new) {
            machine->load(machine->model_.default_machine_json(), machine->machine_file());
            machine->write_file(machine->text_unlocked());
            machine->model_.write_default_files(machine->drive_c(), machine->windows_directory());
        } else {
            const std::string text = *read_machine_file(machine->machine_file());
            machine->load(text, machine->machine_file());
            const auto replayed = machine->replay_journal(text);
            machine->remove_stale_temporaries();
            if (replayed) {
                // What a killed program left: its changes go into machine.json now, so that the
                // journal never holds more than one run's changes.
                machine->devices_->forget_removals();
                if (*replayed > 0)
                    machine->fold_unlocked();
                else
                    machine->journal_->remove();
            }
        }
        machine->make_windows_folders();
    } catch (...) {
        machine->lock_->discard();
        throw;
    }
    return machine;
}

std::shared_ptr<Machine> Machine::open_shared(const fs::path& dir, const DeviceModel& model) {
    std::error_code error;
    fs::path absolute = fs::absolute(dir, error).lexically_normal();
    if (error)
        absolute = dir;
    if (!fs::is_directory(absolute, error))
        throw MachineError("machine directory " + quoted(absolute) + ": no such directory");
    std::shared_ptr<Machine> machine(new Machine(absolute, true, model));
    const std::string text = *read_machine_file(machine->machine_file());
    machine->load(text, machine->machine_file());
    machine->replay_journal(text);
    return machine;
}

void Machine::load(const std::string& text, const fs::path& file) {
    try {
        MachineDescription description = machine_schema::read_machine(text);
        user_admin_ = description.user_admin;
        devices_ = model_.build(std::move(description.devices));
        faults_ = std::move(description.faults);
    } catch (const machine_schema::Problem& problem) {
        std::string at = problem.key().empty() ? "" : problem.key() + ": ";
        throw MachineError(quoted(file) + ": " + at + problem.what());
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

void Machine::remove_stale_temporaries() const {
    // Only a write-back of a program that held the lock makes them, and this one holds it now.
    std::error_code error;
    for (fs::directory_iterator it(dir_, error), end; !error && it != end; it.increment(error)) {
        auto name = it->path().filename().string();
        if (name.starts_with(kTemporaryPrefix) && it->is_regular_file(error))
            fs::remove(it->path(), error);
    }
}

std::optional<size_t> Machine::replay_journal(const std::string& machine_text) {
    const auto base = MachineJournal::Base::of(machine_text);
    base_size_ = base.size;
    base_crc_ = base.crc;
    const auto bytes = read_machine_file(journal_file(), true);
    if (!bytes)
        return std::nullopt;
    const auto contents = MachineJournal::parse(*bytes, journal_file());
    // A journal of another machine.json was left by a write-back that replaced machine.json and
    // was ended before it removed the journal: its changes are in the file already.
    if (!contents.has_header || contents.base != base)
        return 0;
    for (size_t i = 0; i < contents.records.size(); ++i) {
        const auto& record = contents.records[i];
        try {
            devices_->replay(record.payload);
        } catch (const std::exception& problem) {
            throw MachineError(quoted(journal_file()) + ": record " + std::to_string(i + 1) +
                               " at byte " + std::to_string(record.offset) + ": " + problem.what());
        }
    }
    return contents.records.size();
}

std::error_code Machine::record_change(std::string_view payload) {
    if (shared_)
        return {};
    return journal_->append(payload, {base_size_, base_crc_});
}

bool Machine::changed() const {
    std::lock_guard lock(mutex_);
    return journal_->size() != 0;
}

std::string Machine::text_unlocked() const {
    JsonText out;
    out.begin_object();
    out.key("user");
    out.begin_object();
    out.key("admin");
    out.boolean(user_admin_);
    out.end_object();
    out.key("devices");
    machine_schema::write_devices(out, devices_->describe());
    out.key("faults");
    out.dumped(machine_schema::faults_to_json(faults_).dump(
        2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    out.end_object();
    std::string text = out.take();
    text += '\n';
    return text;
}

std::string Machine::to_json_text() const {
    std::lock_guard lock(mutex_);
    return text_unlocked();
}

void Machine::write_file(const std::string& text) {
    write_whole_file(machine_file(), kTemporaryPrefix, text);
    const auto base = MachineJournal::Base::of(text);
    base_size_ = base.size;
    base_crc_ = base.crc;
}

void Machine::fold_unlocked() {
    // machine.json first, on the disk: a journal that outlives it no longer matches it.
    write_file(text_unlocked());
    journal_->remove();
}

void Machine::save() {
    if (shared_)
        return;
    std::lock_guard lock(mutex_);
    if (journal_->size() != 0)
        fold_unlocked();
}

void Machine::write_back() {
    if (shared_)
        return;
    std::lock_guard lock(mutex_);
    fold_unlocked();
}

}  // namespace sim
