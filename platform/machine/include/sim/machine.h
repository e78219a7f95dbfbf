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
#include <string_view>
#include <system_error>
#include <vector>

namespace sim {

class MachineJournal;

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

// One device as the machine file describes it, with the devices it exposes.
struct DeviceDescription {
    std::u16string instance_id;
    std::vector<std::u16string> hardware_ids;
    std::vector<std::u16string> compatible_ids;
    std::u16string class_name;
    bool present = true;
    // Its parent was removed: it stays behind as a phantom until its parent exposes it again.
    bool left_behind = false;
    std::optional<std::u16string> driver;    // an OEM INF name (is_oem_inf_name)
    std::optional<std::u16string> com_name;  // COM1 to COM4096
    std::vector<DeviceDescription> children;

    bool operator==(const DeviceDescription&) const = default;
};

// What a machine file holds.
struct MachineDescription {
    bool user_admin = true;
    std::vector<DeviceDescription> devices;
    Faults faults;
};

// An OEM INF name as a device's driver: "oem" digits ".inf", without regard to case.
bool is_oem_inf_name(std::u16string_view name);
// The COM-name database hands out names up to COM4096.
inline constexpr unsigned kLastComNumber = 4096;
// n of a port name "COMn" (COM1 to COM4096, without regard to case), 0 for another name.
unsigned com_port_number(std::u16string_view name);

// The devices' state as the device subsystem keeps it, built from the file's description. The
// machine holds it, makes the journal's changes in it again when it is opened and writes it back.
class DeviceState {
public:
    virtual ~DeviceState() = default;
    // Makes the change of a journal record's payload again; throws std::exception naming the
    // problem, leaving the state as it was.
    virtual void replay(std::string_view record) = 0;
    // Takes every device that a removal kept aside back, without a driver: a file keeps no
    // removals.
    virtual void forget_removals() = 0;
    // The devices as the machine file writes them.
    virtual std::vector<DeviceDescription> describe() const = 0;
};

// What the machine needs of the device subsystem, which sits above it and hands this over when
// it opens a machine (sim/devices.h: devices::open_machine): the devices' state built from the
// file's description, and the built-in default machine that a new machine starts as.
struct DeviceModel {
    std::unique_ptr<DeviceState> (*build)(std::vector<DeviceDescription> devices);
    std::string (*default_machine_json)();
    void (*write_default_files)(const std::filesystem::path& drive_c,
                                std::u16string_view windows_directory);
};

// Each change of the machine's devices is written to the journal (machine.journal, through
// record_change()) before the devices change, so that a program ended at any moment leaves every
// change whose call returned; the journal is on the disk a moment later. Opening the machine makes
// the journal's changes again and folds them into machine.json; so does save() at the program's end
// when the devices changed.
class Machine {
public:
    // Opens the machine in dir for this program, creating it from the default machine when dir
    // does not exist (or is an empty folder), and locks it for the object's life. The whole file,
    // every device included, and the journal that a killed program left are checked before
    // anything is written: then the journal's changes are folded into machine.json, the Windows
    // directory's System32\drivers and inf folders are made when missing, and temporary files
    // that an ended write-back left behind are removed. Throws MachineError when the directory is
    // in use, or machine.json or the journal cannot be read or is not valid; the directory is left
    // as it was then. Error numbers in the file may also be written as "0x..." strings.
    static std::shared_ptr<Machine> open(const std::filesystem::path& dir,
                                         const DeviceModel& model);
    // Reads the machine and its journal without locking it (for the platform's stand-in programs,
    // which run beside the program that holds the lock); such a machine is never written.
    static std::shared_ptr<Machine> open_shared(const std::filesystem::path& dir,
                                                const DeviceModel& model);

    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path drive_c() const { return dir_ / "drive_c"; }
    std::filesystem::path machine_file() const { return dir_ / "machine.json"; }
    std::filesystem::path journal_file() const { return dir_ / "machine.journal"; }
    bool shared() const { return shared_; }

    bool user_admin() const { return user_admin_; }
    void set_user_admin(bool admin) { user_admin_ = admin; }
    const Faults& faults() const { return faults_; }
    Faults& faults() { return faults_; }
    // The Windows directory: the fault's, else C:\Windows.
    std::u16string windows_directory() const;

    // The machine's devices, built once by the device subsystem from the file's description (and
    // the journal); the subsystem reads them under mutex() and records each change with
    // record_change() before it makes it.
    DeviceState& devices() { return *devices_; }
    const DeviceState& devices() const { return *devices_; }
    void set_devices(std::unique_ptr<DeviceState> devices) { devices_ = std::move(devices); }
    std::mutex& mutex() { return mutex_; }

    // Records a change of the devices, as its journal payload, before the change is made; call it
    // with mutex() held. The record is in the journal's file when the call returns, and on the
    // disk (fdatasync) a moment later; when it cannot be written, the host's error is given and
    // the change must not be made. A shared machine records nothing.
    std::error_code record_change(std::string_view payload);
    // Whether the devices changed since machine.json was read or last written.
    bool changed() const;

    // At the program's end: when the devices changed, writes machine.json back (pretty, two-space
    // indent) through a temporary file and a rename, and then removes the journal; otherwise
    // writes nothing. Takes mutex(); do not call it with mutex() held. Does nothing for a shared
    // machine.
    void save();
    // Writes machine.json back as save() does, whether or not the devices changed (the state set
    // directly through devices(), set_user_admin() and faults() included).
    void write_back();
    // The text that save() writes. Takes mutex().
    std::string to_json_text() const;

private:
    class Lock;
    Machine(std::filesystem::path dir, bool shared, const DeviceModel& model);
    // Reads the state from a machine file's text; throws MachineError naming file.
    void load(const std::string& text, const std::filesystem::path& file);
    // Makes the changes of the journal that continues machine.json (read as text) again. Gives
    // how many it made (0 for a journal left by a finished write-back), nullopt when there is no
    // journal. Throws MachineError naming the journal.
    std::optional<size_t> replay_journal(const std::string& machine_text);
    std::string text_unlocked() const;
    // Writes machine.json whole; it is then the base of the journal.
    void write_file(const std::string& text);
    // Writes machine.json and removes the journal, with mutex() held.
    void fold_unlocked();
    void make_windows_folders() const;
    void remove_stale_temporaries() const;

    std::filesystem::path dir_;
    bool shared_;
    DeviceModel model_;
    std::unique_ptr<Lock> lock_;
    bool user_admin_ = true;
    std::unique_ptr<DeviceState> devices_;
    Faults faults_;
    std::unique_ptr<MachineJournal> journal_;
    // The size and checksum of machine.json as last read or written: the base of the journal.
    uint64_t base_size_ = 0;
    uint32_t base_crc_ = 0;
    mutable std::mutex mutex_;
};

}  // namespace sim
