// The machine directory: creation, checking of machine.json, the lock and writing back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "device_state.h"
#include "machine_file.h"
#include "machine_schema.h"
#include "sim/devices.h"
#include "sim/machine.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::read_text;
using testing_support::TempDir;

namespace {

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Whether another host process can take the machine's lock now.
bool lockable_from_another_process(const fs::path& dir) {
    auto command = "flock -n '" + (dir / "machine.lock").string() + "' true";
    return std::system(command.c_str()) == 0;
}

// The names in dir, without reading any file (one may be a FIFO).
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename());
    return names;
}

// Opens the machine in dir, locked and then shared, in a child process, so that an open that
// never returns or takes memory without bound ends with the child: gives the messages of the two
// refusals, one a line, or what became of the child instead. The child may take 1 GiB more than
// it has.
std::string open_in_child(const fs::path& dir, std::chrono::seconds limit) {
    int out[2];
    if (::pipe(out) != 0)
        return "no pipe";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmData:", 0) == 0) {
                rlim_t bytes = std::stoull(line.substr(7)) * 1024 + (rlim_t{1} << 30);
                rlimit data{bytes, bytes};
                ::setrlimit(RLIMIT_DATA, &data);
            }
        }
        std::string said;
        for (auto open : {&sim::devices::open_machine, &sim::devices::open_shared_machine}) {
            try {
                open(dir);
                said += "opened\n";
            } catch (const sim::MachineError& error) {
                said += std::string(error.what()) + "\n";
            }
        }
        ssize_t written = ::write(out[1], said.data(), said.size());
        ::_exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    ::close(out[1]);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ::close(out[0]);
            return "did not return within " + std::to_string(limit.count()) + " s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    if (!WIFEXITED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    return said;
}

}  // namespace

TEST(Machine, AMissingDirectoryIsMadeFromTheDefaultMachine) {
    TempDir tmp;
    auto dir = tmp.path() / "new" / "machine";
    auto machine = sim::devices::open_machine(dir);
    EXPECT_EQ(machine->dir(), dir);
    EXPECT_TRUE(machine->user_admin());
    EXPECT_GT(sim::devices::tree_of(*machine).size(), 0u);
    EXPECT_EQ(machine->windows_directory(), u"C:\\Windows");
    EXPECT_TRUE(fs::is_directory(dir / "drive_c" / "Windows" / "System32" / "drivers"));
    EXPECT_TRUE(fs::is_directory(dir / "drive_c" / "Windows" / "inf"));
    EXPECT_EQ(nlohmann::json::parse(read_text(dir / "machine.json")),
              nlohmann::json::parse(sim::devices::default_machine_json()));
}

TEST(Machine, EveryFaultIsRead) {
    TempDir tmp;
    write(tmp.path() / "machine.json", R"({
  "user": { "admin": false },
  "devices": [ { "instance_id": "USB\\VID_0403&PID_6011\\FT4A01", "present": true } ],
  "faults": {
    "device_set_fails": true,
    "hardware_id_read": { "USB\\VID_0403&PID_6011\\FT4A01": { "error": 13 },
                          "USB\\VID_0403&PID_6001\\A": { "raw": "41004200" } },
    "newdev": "no_entry_point",
    "update_error": "0xE0000203",
    "remove_error": 5,
    "restart_required": true,
    "thread_start_fails": true,
    "process_start_fails": true,
    "locate_root_fails": true,
    "library_search_flags_unsupported": true,
    "windows_directory": "C:\\Long\\Windows"
  }
})");
    auto machine = sim::devices::open_machine(tmp.path());
    const auto& f = machine->faults();
    EXPECT_FALSE(machine->user_admin());
    EXPECT_EQ(sim::devices::tree_of(*machine).size(), 1u);
    EXPECT_TRUE(f.device_set_fails);
    ASSERT_NE(f.hardware_id_read_for(u"usb\\vid_0403&pid_6011\\ft4a01"), nullptr);
    EXPECT_EQ(f.hardware_id_read_for(u"USB\\VID_0403&PID_6011\\FT4A01")->error, 13u);
    ASSERT_NE(f.hardware_id_read_for(u"USB\\VID_0403&PID_6001\\A"), nullptr);
    EXPECT_EQ(f.hardware_id_read_for(u"USB\\VID_0403&PID_6001\\A")->raw,
              (std::vector<uint8_t>{0x41, 0x00, 0x42, 0x00}));
    EXPECT_EQ(f.hardware_id_read_for(u"USB\\OTHER"), nullptr);
    EXPECT_EQ(f.newdev, sim::NewdevFault::no_entry_point);
    EXPECT_EQ(f.update_error, 0xE0000203u);
    EXPECT_EQ(f.remove_error, 5u);
    EXPECT_TRUE(f.restart_required && f.thread_start_fails && f.process_start_fails &&
                f.locate_root_fails && f.library_search_flags_unsupported);
    EXPECT_EQ(machine->windows_directory(), u"C:\\Long\\Windows");
    // The moved Windows directory exists on the machine's drive.
    EXPECT_TRUE(fs::is_directory(tmp.path() / "drive_c" / "Long" / "Windows" / "System32"));
}

// Values nested `depth` levels deep below the devices list: arrays, or devices as children.
std::string nested_arrays(size_t depth) {
    return R"({"devices": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
}
std::string nested_children(size_t depth) {
    std::string text = R"({"devices": [)";
    for (size_t i = 0; i < depth; ++i)
        text += R"({"instance_id": "D)" + std::to_string(i) + R"(", "children": [)";
    for (size_t i = 0; i < depth; ++i)
        text += "]}";
    return text + "]}";
}

TEST(Machine, AMalformedFileIsRefusedNamingFileKeyAndProblemAndLeftAsItWas) {
    struct Case {
        std::string text;
        const char* key;  // empty where the problem is no key's
        const char* problem;
    } cases[] = {
        {R"({ "user": { "admin": tru } })", "", "JSON syntax error at line 1, column"},
        {"{\n  \"user\": {},\n  \"faults\": { , }\n}", "",
         "JSON syntax error at line 3, column 15"},
        {"", "", "JSON syntax error at line 1"},
        {R"([1, 2])", "(top level)", "expected an object, got [1,2]"},
        {R"("devices")", "(top level)", R"(expected an object, got "devices")"},
        {"true", "(top level)", "expected an object, got true"},
        {"null", "(top level)", "expected an object, got null"},
        {R"({ "colour": 1 })", "colour", "unknown key"},
        {R"({ "faults": { "frobnicate": true } })", "faults.frobnicate", "unknown key"},
        {R"({ "user": { "admin": "yes" } })", "user.admin", R"(expected a boolean, got "yes")"},
        {R"({ "user": [] })", "user", "expected an object, got []"},
        {R"({ "devices": {} })", "devices", "expected an array"},
        {R"({ "devices": [ { "instance_id": "A" }, 3 ] })", "devices[1]",
         "expected an object, got 3"},
        {R"({ "faults": { "newdev": "maybe" } })", "faults.newdev",
         R"(expected "missing" or "no_entry_point", got "maybe")"},
        {R"({ "faults": { "update_error": -5 } })", "faults.update_error",
         "expected an unsigned 32-bit number, got -5"},
        {R"({ "faults": { "remove_error": 4294967296 } })", "faults.remove_error",
         "expected an unsigned 32-bit number"},
        {R"({ "faults": { "thread_start_fails": 1 } })", "faults.thread_start_fails",
         "expected a boolean, got 1"},
        {R"({ "faults": { "hardware_id_read": { "USB\\X": { "raw": "ABC" } } } })",
         R"(faults.hardware_id_read["USB\\X"].raw)", "expected an even number of hex digits"},
        {R"({ "faults": { "hardware_id_read": { "USB\\X": { "error": 1, "raw": "00" } } } })",
         R"(faults.hardware_id_read["USB\\X"])",
         R"(expected exactly one of "error", "raw" and "never_grows")"},
        {R"({ "faults": { "hardware_id_read": { "USB\\X": { "code": 1 } } } })",
         R"(faults.hardware_id_read["USB\\X"].code)", "unknown key"},
        {R"({ "faults": { "windows_directory": "D:\\Windows" } })", "faults.windows_directory",
         R"(expected a full path starting with C:\, got "D:\\Windows")"},
        {R"({ "faults": { "windows_directory": "C:\\Win\\..\\x" } })", "faults.windows_directory",
         "expected a full path starting with C:\\"},
        // What the parser cannot hold.
        {R"({ "faults": { "update_error": 1e400 } })", "faults.update_error",
         "number out of range: '1e400'"},
        {R"({ "devices": [ -1e999 ] })", "devices[0]", "number out of range"},
        {R"({ "user": { "admin": true, "admin": false } })", "user.admin", "given twice"},
        {nested_arrays(100000), "", "nested more than 100 levels deep"},
        {nested_children(30000), "", "nested more than 100 levels deep"},
        {nested_arrays(99), "devices[0]", "expected an object, got [[[[["},
        // A problem inside a device is found before the directory is touched.
        {R"({ "devices": [ { "instance_id": 5 } ] })", "devices[0].instance_id",
         "expected a non-empty string, got 5"},
        {R"({ "devices": [ { "class": "Ports" } ] })", "devices[0].instance_id", "missing"},
        {R"({ "devices": [ { "instance_id": "A" }, { "instance_id": "a" } ] })",
         "devices[1] (a).instance_id", "the same instance id as devices[0]"},
        {R"({ "devices": [ { "instance_id": "A", "children": [ { "instance_id": "B",
             "com_name": "COM4" } ] }, { "instance_id": "C", "com_name": "com4" } ] })",
         "devices[1] (C).com_name", "the same COM name as devices[0] (A).children[0] (B)"},
        {R"({ "devices": [ { "instance_id": "A", "com_name": "COM4097" } ] })",
         "devices[0] (A).com_name", "expected a port name COM1 to COM4096"},
        {R"({ "devices": [ { "instance_id": "A", "present": 1 } ] })", "devices[0] (A).present",
         "expected a boolean, got 1"},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        write(tmp.path() / "machine.json", c.text);
        auto before = testing_support::snapshot(tmp.path());
        std::string expected_file = (tmp.path() / "machine.json").string();
        for (auto open : {&sim::devices::open_machine, &sim::devices::open_shared_machine}) {
            try {
                open(tmp.path());
                ADD_FAILURE() << "accepted: " << c.text.substr(0, 200);
            } catch (const sim::MachineError& error) {
                std::string message = error.what();
                EXPECT_NE(message.find(expected_file), std::string::npos) << message;
                if (*c.key) {
                    EXPECT_NE(message.find(std::string(": ") + c.key + ": "), std::string::npos)
                        << message;
                }
                EXPECT_NE(message.find(c.problem), std::string::npos) << message;
            }
            EXPECT_EQ(testing_support::snapshot(tmp.path()), before) << c.text.substr(0, 200);
        }
    }
}

// The device list's checks name the device by its place and its instance id, and the field.
TEST(MachineFile, MalformedDevicesNameTheDeviceAndTheField) {
    using nlohmann::json;
    const json good = {
        {"instance_id", "USB\\A"}, {"hardware_ids", {"USB\\VID_1"}}, {"class", "USB"}};
    auto changed = [](json d, const char* key, json value) {
        d[key] = std::move(value);
        return d;
    };
    auto with = [&](const char* key, json value) {
        return json::array({changed(good, key, std::move(value))});
    };
    auto nested = [&](json child) {
        json bus = good;
        bus["children"] =
            json::array({{{"instance_id", "CHILD\\OK"}, {"class", "Ports"}}, std::move(child)});
        return json::array({bus});
    };
    struct Case {
        json devices;
        std::string message;
    } cases[] = {
        {json::object(), "devices: expected an array, got {}"},
        {json::array({42}), "devices[0]: expected an object, got 42"},
        {json::array({json::object()}), "devices[0].instance_id: missing (every device needs one)"},
        {with("instance_id", ""), "devices[0].instance_id: expected a non-empty string, got \"\""},
        {with("hardware_ids", "USB\\VID_1"),
         "devices[0] (USB\\A).hardware_ids: expected an array of strings, got \"USB\\\\VID_1\""},
        {with("hardware_ids", json::array({"A", 7})),
         "devices[0] (USB\\A).hardware_ids[1]: expected a non-empty string, got 7"},
        {with("compatible_ids", json::array({""})),
         "devices[0] (USB\\A).compatible_ids[0]: expected a non-empty string, got \"\""},
        {with("class", 3), "devices[0] (USB\\A).class: expected a string, got 3"},
        {with("class", nullptr), "devices[0] (USB\\A).class: expected a string, got null"},
        {with("present", "yes"), "devices[0] (USB\\A).present: expected a boolean, got \"yes\""},
        {with("left_behind", nullptr),
         "devices[0] (USB\\A).left_behind: expected a boolean, got null"},
        {with("driver", "ftdibus.inf"),
         "devices[0] (USB\\A).driver: expected an OEM INF name such as \"oem3.inf\" or null, got "
         "\"ftdibus.inf\""},
        {with("com_name", "COM0"),
         "devices[0] (USB\\A).com_name: expected a port name COM1 to COM4096, got \"COM0\""},
        {with("children", json::object()),
         "devices[0] (USB\\A).children: expected an array, got {}"},
        {with("children", json::array({"CHILD"})),
         "devices[0] (USB\\A).children[0]: expected an object, got \"CHILD\""},
        {with("colour", "red"), "devices[0] (USB\\A).colour: unknown key"},
        {nested({{"instance_id", "CHILD\\BAD"}, {"present", false}, {"driver", 1}}),
         "devices[0] (USB\\A).children[1] (CHILD\\BAD).driver: expected an OEM INF name such as "
         "\"oem3.inf\" or null, got 1"},
        {nested({{"instance_id", "usb\\a"}}),
         "devices[0] (USB\\A).children[1] (usb\\a).instance_id: the same instance id as "
         "devices[0]"},
        {json::array(
             {with("com_name", "COM3")[0], {{"instance_id", "USB\\B"}, {"com_name", "com3"}}}),
         "devices[1] (USB\\B).com_name: the same COM name as devices[0] (USB\\A)"},
    };
    for (const auto& c : cases) {
        const std::string text = json{{"devices", c.devices}}.dump();
        EXPECT_FALSE(sim::machine_schema::read_machine_direct(text)) << text;
        try {
            sim::machine_schema::read_machine(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const sim::machine_schema::Problem& problem) {
            EXPECT_EQ(problem.key() + ": " + problem.what(), c.message) << text;
        }
    }
}

// What the direct reader takes it reads as the checking reader does: absent and empty lists,
// absent presence and class, null values, every field, nested children; and the file as the
// machine writes it.
TEST(MachineFile, BothWaysReadAGoodFileAlike) {
    using nlohmann::json;
    const json devices = json::array(
        {{{"instance_id", "X\\1"}},
         {{"instance_id", "X\\2"},
          {"hardware_ids", json::array()},
          {"driver", nullptr},
          {"com_name", nullptr},
          {"compatible_ids", nullptr}},
         {{"instance_id", "USB\\VID_0403&PID_6011\\\u00c9"},
          {"hardware_ids", {"USB\\VID_0403&PID_6011&REV_0800", "USB\\VID_0403&PID_6011"}},
          {"compatible_ids", {"USB\\Class_FF"}},
          {"class", "USB"},
          {"present", false},
          {"driver", "OEM12.INF"},
          {"children",
           {{{"instance_id", "FTDIBUS\\A"},
             {"class", "Ports"},
             {"left_behind", true},
             {"com_name", "com7"},
             {"children", json::array()}}}}}});
    TempDir tmp;
    auto machine = sim::devices::open_machine(tmp.path() / "machine");
    const std::string written = machine->to_json_text();
    const std::string texts[] = {
        json{{"devices", devices}}.dump(),
        json{{"user", {{"admin", false}}},
             {"faults",
              {{"update_error", "0xE0000203"}, {"hardware_id_read", {{"X\\1", {{"raw", "00"}}}}}}},
             {"devices", devices}}
            .dump(2),
        "{}",
        written,
    };
    for (const auto& text : texts) {
        auto direct = sim::machine_schema::read_machine_direct(text);
        ASSERT_TRUE(direct) << text;
        auto checked = sim::machine_schema::read_machine_checked(text);
        EXPECT_EQ(direct->user_admin, checked.user_admin);
        EXPECT_EQ(direct->devices, checked.devices) << text;
        EXPECT_EQ(sim::machine_schema::faults_to_json(direct->faults),
                  sim::machine_schema::faults_to_json(checked.faults));
    }
    EXPECT_EQ(sim::machine_schema::read_machine_direct(texts[1])->devices[2].children[0].com_name,
              u"com7");
}

TEST(Machine, ASecondOpenIsRefusedWhileTheMachineIsInUse) {
    TempDir tmp;
    auto dir = tmp.path() / "machine";
    {
        auto machine = sim::devices::open_machine(dir);
        try {
            sim::devices::open_machine(dir);
            ADD_FAILURE() << "opened twice";
        } catch (const sim::MachineError& error) {
            std::string message = error.what();
            EXPECT_NE(message.find(dir.string()), std::string::npos) << message;
            EXPECT_NE(message.find("in use"), std::string::npos) << message;
        }
        EXPECT_FALSE(lockable_from_another_process(dir));
        // The stand-in programs read it beside the holder.
        EXPECT_NO_THROW(sim::devices::open_shared_machine(dir));
    }
    EXPECT_TRUE(lockable_from_another_process(dir));
    EXPECT_NO_THROW(sim::devices::open_machine(dir));
}

TEST(Machine, WriteBackWritesTheStateBackWhole) {
    TempDir tmp;
    auto dir = tmp.path() / "machine";
    {
        auto machine = sim::devices::open_machine(dir);
        machine->set_user_admin(false);
        machine->set_devices(sim::devices::device_state(sim::machine_schema::parse_devices(
            nlohmann::json::array({{{"instance_id", "USB\\VID_0403&PID_6011\\FT4A01"},
                                    {"present", false},
                                    {"driver", "oem3.inf"}}}),
            "devices")));
        auto& f = machine->faults();
        f.newdev = sim::NewdevFault::missing;
        f.update_error = 0xE0000203;
        f.hardware_id_read[u"USB\\A"] = {std::nullopt, std::vector<uint8_t>{0xAB, 0x01}};
        f.windows_directory = u"C:\\Alt";
        machine->write_back();
        // A shared view never writes.
        auto shared = sim::devices::open_shared_machine(dir);
        shared->set_user_admin(true);
        shared->write_back();
    }
    auto text = read_text(dir / "machine.json");
    EXPECT_EQ(text.rfind("{\n  \"user\": {\n    \"admin\": false\n  },\n  \"devices\": [", 0), 0u)
        << text;
    auto machine = sim::devices::open_machine(dir);
    EXPECT_FALSE(machine->user_admin());
    ASSERT_EQ(sim::devices::tree_of(*machine).size(), 1u);
    EXPECT_EQ(sim::devices::tree_of(*machine).find(u"USB\\VID_0403&PID_6011\\FT4A01")->driver,
              u"oem3.inf");
    const auto& f = machine->faults();
    EXPECT_EQ(f.newdev, sim::NewdevFault::missing);
    EXPECT_EQ(f.update_error, 0xE0000203u);
    EXPECT_FALSE(f.remove_error.has_value());
    ASSERT_NE(f.hardware_id_read_for(u"usb\\a"), nullptr);
    EXPECT_EQ(f.hardware_id_read_for(u"usb\\a")->raw, (std::vector<uint8_t>{0xAB, 0x01}));
    EXPECT_EQ(machine->windows_directory(), u"C:\\Alt");
    // Nothing but the machine's own files is left in the directory.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"drive_c", "machine.json", "machine.lock"}));
}

TEST(Machine, TemporaryFilesOfAnEndedWriteBackAreRemovedByTheNextOpen) {
    TempDir tmp;
    auto dir = tmp.path() / "machine";
    sim::devices::open_machine(dir);
    for (const char* name : {".machine.json.tmp-4242-0", ".machine.json.tmp-77-13"})
        write(dir / name, "{\"user\": {");
    write(dir / "notes.txt", "mine");
    sim::devices::open_machine(dir);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename());
    EXPECT_EQ(names,
              (std::set<std::string>{"drive_c", "machine.json", "machine.lock", "notes.txt"}));
}

TEST(Machine, AMachineFileThatIsNoRegularFileOrTooLargeIsRefusedAtOnce) {
    enum class Kind { fifo, dev_zero, directory, sparse };
    struct Case {
        const char* file;
        Kind kind;
        const char* problem;
    } cases[] = {
        {"machine.json", Kind::fifo, "not a regular file"},
        {"machine.json", Kind::dev_zero, "not a regular file"},
        {"machine.json", Kind::directory, "not a regular file"},
        {"machine.json", Kind::sparse, "larger than the limit of 256 MiB"},
        {"machine.journal", Kind::fifo, "not a regular file"},
        {"machine.journal", Kind::dev_zero, "not a regular file"},
        {"machine.journal", Kind::sparse, "larger than the limit of 256 MiB"},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        const auto file = tmp.path() / c.file;
        if (file.filename() != "machine.json")
            write(tmp.path() / "machine.json", R"({"devices": []})");
        switch (c.kind) {
            case Kind::fifo:
                ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
                break;
            case Kind::dev_zero:
                fs::create_symlink("/dev/zero", file);
                break;
            case Kind::directory:
                fs::create_directory(file);
                break;
            case Kind::sparse:
                // One byte over the limit, without the disk space.
                write(file, "{");
                fs::resize_file(file, (uintmax_t{256} << 20) + 1);
                break;
        }
        const auto before = names_in(tmp.path());
        const std::string refusal = file.string() + ": " + c.problem + "\n";
        EXPECT_EQ(open_in_child(tmp.path(), std::chrono::seconds(20)), refusal + refusal)
            << c.file << " " << c.problem;
        EXPECT_EQ(names_in(tmp.path()), before) << c.file << " " << c.problem;
    }
}
