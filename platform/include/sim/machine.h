// The simulated machine: a directory with machine.json (devices and settings) and drive_c/.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

namespace devices {
class DeviceTree;
}

// A machine that cannot be opened: the message names the file or directory, the key and the
// problem.
class MachineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What reading a device's hardware IDs gives instead of the IDs.
struct HardwareIdReadFault {
    // The read fails with this code; ERROR_INSUFFICIENT_BUFFER comes with the size that the
    // device's IDs need, as the platform reports it.
    std::optional<DWORD> error;
    std::optional<std::vector<uint8_t>> raw;  // or returns these bytes
    // Or fails with ERROR_INSUFFICIENT_BUFFER and reports as required the size it was given, so
    // that a larger buffer never helps.
    bool never_grows = false;
};

enum class NewdevFault { none, missing, no_entry_point };

// Failures the machine injects, for testing.
struct Faults {
    bool device_set_fails = false;
    // Instance id as written in the file -> fault; look it up with hardware_id_read_for.
    std::map<std::u16string, HardwareIdReadFault> hardware_id_read;
    NewdevFault newdev = NewdevFault::none;
    std::optional<DWORD> update_error;
    std::optional<DWORD> remove_error;
    bool restart_required = false;
    bool thread_start_fails = false;
    bool process_start_fails = false;
    bool locate_root_fails = false;
    // LoadLibraryExW refuses the LOAD_LIBRARY_SEARCH_* flags, as Windows 7 does without the
    // update that brought them (KB2533623).
    bool library_search_flags_unsupported = false;
    // A full path starting with C:\; empty for the usual C:\Windows.
    std::u16string windows_directory;

    // The fault for an instance id, matched without regard to case; null when none.
    const HardwareIdReadFault* hardware_id_read_for(std::u16string_view instance_id) const;
};

class Machine {
public:
    // Opens the machine in dir for this program, creating it from the default machine when dir
    // does not exist (or is an empty folder), and locks it for the object's life. The whole file,
    // every device included, is checked before anything is written: then the Windows directory's
    // System32\drivers and inf folders are made when missing, and temporary files that an ended
    // write-back left behind are removed. Throws MachineError when the directory is in use, or
    // machine.json cannot be read or is not a valid machine file; the directory is left as it was
    // then. Error numbers in the file may also be written as "0x..." strings.
    static std::shared_ptr<Machine> open(const std::filesystem::path& dir);
    // Reads the machine without locking it (for the platform's stand-in programs, which run beside
    // the program that holds the lock); such a machine is never written.
    static std::shared_ptr<Machine> open_shared(const std::filesystem::path& dir);

    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path drive_c() const { return dir_ / "drive_c"; }
    std::filesystem::path machine_file() const { return dir_ / "machine.json"; }
    bool shared() const { return shared_; }

    bool user_admin() const { return user_admin_; }
    void set_user_admin(bool admin) { user_admin_ = admin; }
    const Faults& faults() const { return faults_; }
    Faults& faults() { return faults_; }
    // The Windows directory: the fault's, else C:\Windows.
    std::u16string windows_directory() const;

    // The machine's devices, built once from the file; the device subsystem reads and changes
    // them under mutex(), and save() writes them as they are then.
    devices::DeviceTree& devices() { return *devices_; }
    const devices::DeviceTree& devices() const { return *devices_; }
    std::mutex& mutex() { return mutex_; }

    // Writes machine.json back (pretty, two-space indent) through a temporary file and a rename.
    // Takes mutex(); do not call it with mutex() held. Does nothing for a shared machine.
    void save();
    // The text that save() writes. Takes mutex().
    std::string to_json_text() const;

private:
    class Lock;
    Machine(std::filesystem::path dir, bool shared);
    // Reads the state from a machine file's text; throws MachineError naming file.
    void load(const std::string& text, const std::filesystem::path& file);
    std::string text_unlocked() const;
    void write_file(const std::string& text) const;
    void make_windows_folders() const;
    void remove_stale_temporaries() const;

    std::filesystem::path dir_;
    bool shared_;
    std::unique_ptr<Lock> lock_;
    bool user_admin_ = true;
    std::unique_ptr<devices::DeviceTree> devices_;
    Faults faults_;
    mutable std::mutex mutex_;
};

}  // namespace sim
