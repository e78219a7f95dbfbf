// The machine journal: each device change is in machine.journal before its call returns; opening
// the machine makes the changes again and folds them into machine.json, dropping an unfinished
// last record and refusing a damaged one that others follow; a machine whose devices did not
// change is not written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>

#include "crc32c.h"
#include "device_change.h"
#include "device_state.h"
#include "machine_journal.h"
#include "sim/devices.h"
#include "sim/machine.h"
#include "test_support.h"

namespace fs = std::filesystem;
using sim::devices::DeviceChange;
using testing_support::read_text;
using testing_support::TempDir;

namespace {

constexpr char16_t kBus[] = u"USB\\VID_0403&PID_6011\\FT4A01";
constexpr char16_t kNetwork[] = u"PCI\\VEN_8086&DEV_15B8&SUBSYS_86721043&REV_00\\3&11583659&0&FE";

void write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

ino_t inode_of(const fs::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

void change(sim::Machine& machine, const DeviceChange& change) {
    std::lock_guard lock(machine.mutex());
    std::vector<sim::DeviceBroadcast> broadcasts;
    ASSERT_FALSE(sim::devices::change(machine, change, broadcasts));
}

// The default machine after changes of every kind, made as a killed program would leave them:
// in the journal, and not written back. states[i] is machine.json as a write-back after the
// first i changes would write it.
struct JournaledMachine {
    TempDir tmp;
    fs::path dir = tmp.path() / "machine";
    std::vector<std::string> states;
    std::vector<uint64_t> record_ends;  // where each record ends in the journal

    JournaledMachine() {
        auto machine = sim::devices::open_machine(dir);
        states.push_back(machine->to_json_text());
        EXPECT_EQ(read_text(machine->machine_file()), states[0]);
        auto& tree = sim::devices::tree_of(*machine);
        auto* bus = tree.find(kBus);
        std::vector<sim::devices::Device*> ports;
        const std::vector<std::function<DeviceChange()>> changes = {
            [&] { return DeviceChange::install({bus}, u"oem5.inf", u"USB"); },
            [&] {
                for (auto& port : bus->children)
                    ports.push_back(port.get());
                return DeviceChange::install(ports, u"oem6.inf", u"Ports");
            },
            [&] { return DeviceChange::unplug(*bus); },
            [&] { return DeviceChange::plug(*bus); },
            [&] { return DeviceChange::remove(*ports[1]); },
            [&] { return DeviceChange::reenumerate(nullptr); },
            [&] { return DeviceChange::unplug(*bus); },
        };
        for (const auto& make : changes) {
            change(*machine, make());
            states.push_back(machine->to_json_text());
            record_ends.push_back(fs::file_size(machine->journal_file()));
        }
        EXPECT_TRUE(machine->changed());
        // Each change is in the journal; machine.json is as it was.
        EXPECT_EQ(read_text(machine->machine_file()), states[0]);
    }
    fs::path journal() const { return dir / "machine.journal"; }
};

}  // namespace

TEST(MachineJournal, ChecksumsAreCrc32c) {
    EXPECT_EQ(sim::crc32c(""), 0u);
    EXPECT_EQ(sim::crc32c("123456789"), 0xE3069283u);
    const std::string text = "The journal's records and the machine file it continues.";
    for (size_t cut : {0, 1, 7, 8, 9, 31}) {
        EXPECT_EQ(sim::crc32c(text.substr(cut), sim::crc32c(text.substr(0, cut))),
                  sim::crc32c(text))
            << cut;
    }
}

TEST(MachineJournal, RecordsReadBackAndAnUnfinishedLastOneIsDropped) {
    const fs::path file = "/m/machine.journal";
    const sim::MachineJournal::Base base{1234, 0xCAFEF00D};
    const std::vector<std::string> payloads = {"{\"a\":1}", "", std::string(300, 'x')};
    std::string whole = sim::MachineJournal::header(base);
    std::vector<size_t> ends;
    for (const auto& p : payloads) {
        whole += sim::MachineJournal::record(p);
        ends.push_back(whole.size());
    }
    const size_t first = sim::MachineJournal::kHeaderSize;
    auto damaged = [](std::string bytes, size_t at) {
        bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool header;
        size_t records;
        bool torn;
    } cases[] = {
        {"empty", "", false, 0, false},
        {"cut inside the header", whole.substr(0, 10), false, 0, true},
        {"the header alone", whole.substr(0, first), true, 0, false},
        {"whole", whole, true, 3, false},
        {"cut inside the last record's header", whole.substr(0, ends[1] + 5), true, 2, true},
        {"cut inside the last payload", whole.substr(0, whole.size() - 1), true, 2, true},
        {"the last payload damaged", damaged(whole, whole.size() - 1), true, 2, true},
        {"zeros after the records", whole + std::string(4096, '\0'), true, 3, true},
        {"zeros in place of the last record",
         whole.substr(0, ends[1]) + std::string(whole.size() - ends[1], '\0'), true, 2, true},
    };
    for (const auto& c : cases) {
        auto contents = sim::MachineJournal::parse(c.bytes, file);
        EXPECT_EQ(contents.has_header, c.header) << c.name;
        EXPECT_EQ(contents.torn_tail, c.torn) << c.name;
        ASSERT_EQ(contents.records.size(), c.records) << c.name;
        for (size_t i = 0; i < c.records; ++i) {
            EXPECT_EQ(contents.records[i].payload, payloads[i]) << c.name;
            EXPECT_EQ(contents.records[i].offset, i ? ends[i - 1] : first) << c.name;
        }
        if (c.header) {
            EXPECT_EQ(contents.base, base) << c.name;
        }
    }
}

TEST(MachineJournal, DamageThatOtherBytesFollowIsRefusedWithWhere) {
    std::string whole = sim::MachineJournal::header({1, 2});
    const size_t second = whole.size() + sim::MachineJournal::record("one").size();
    for (const char* p : {"one", "two", "three"})
        whole += sim::MachineJournal::record(p);
    auto damaged = [&](size_t at) {
        std::string bytes = whole;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        return bytes;
    };
    struct Case {
        std::string bytes;
        std::string where;
    } cases[] = {
        {damaged(3), "the header at byte 0"},
        {damaged(17), "the header at byte 0"},
        {damaged(second), "record 2 at byte " + std::to_string(second)},
        {damaged(second + 4), "record 2 at byte " + std::to_string(second)},
        {damaged(second + 12), "record 2 at byte " + std::to_string(second)},
        // What follows the records is no record, nor zeros.
        {whole + std::string(40, 'g'), "record 4 at byte " + std::to_string(whole.size())},
    };
    for (const auto& c : cases) {
        try {
            sim::MachineJournal::parse(c.bytes, "/m/machine.journal");
            ADD_FAILURE() << "accepted, damaged at " << c.where;
        } catch (const sim::MachineError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "/m/machine.journal: " + c.where + " is damaged and other data follows it");
        }
    }
}

TEST(MachineJournal, EachRecordIsInTheFileWhenAppendReturns) {
    TempDir tmp;
    const auto file = tmp.path() / "machine.journal";
    sim::MachineJournal journal(file);
    const sim::MachineJournal::Base base{10, 20};
    auto records = [&] {
        std::vector<std::string> payloads;
        for (const auto& r : sim::MachineJournal::parse(read_text(file), file).records)
            payloads.push_back(r.payload);
        return payloads;
    };
    ASSERT_FALSE(journal.append("one", base));
    EXPECT_EQ(records(), std::vector<std::string>{"one"});
    ASSERT_FALSE(journal.append("two", base));
    EXPECT_EQ(records(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(journal.size(), fs::file_size(file));
    EXPECT_FALSE(journal.flush());
    EXPECT_EQ(sim::MachineJournal::parse(read_text(file), file).base, base);
    // Removed, it starts again with a header of its own.
    journal.remove();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(journal.size(), 0u);
    ASSERT_FALSE(journal.append("three", {11, 21}));
    EXPECT_EQ(records(), std::vector<std::string>{"three"});
    EXPECT_EQ(sim::MachineJournal::parse(read_text(file), file).base,
              (sim::MachineJournal::Base{11, 21}));
}

TEST(MachineJournal, OpeningAfterAKillFoldsTheJournalIntoTheMachineFile) {
    JournaledMachine journaled;
    const auto& states = journaled.states;
    const size_t all = states.size() - 1;
    const auto whole = read_text(journaled.journal());
    auto cut = [&](size_t bytes) { return whole.substr(0, whole.size() - bytes); };
    auto with_byte = [&](size_t at, char value) {
        std::string bytes = whole;
        bytes[at] = value;
        return bytes;
    };
    // A whole record that a program did not write: of a device the machine lacks, or not a change.
    auto plus = [&](const std::string& payload) {
        return whole + sim::MachineJournal::record(payload) + sim::MachineJournal::record("{}");
    };
    const auto& ends = journaled.record_ends;
    struct Case {
        const char* name;
        std::string journal;
        size_t changes;       // the changes that the machine shows
        std::string refused;  // or the words of the message after the journal's name
    } cases[] = {
        {"every change", whole, all, ""},
        {"the last record cut", cut(3), all - 1, ""},
        {"the last record's header cut", whole.substr(0, ends[all - 2] + 7), all - 1, ""},
        {"the last record damaged", with_byte(whole.size() - 2, '#'), all - 1, ""},
        {"the header cut", whole.substr(0, 9), 0, ""},
        {"the journal of another machine file",
         sim::MachineJournal::header({42, 42}) + whole.substr(sim::MachineJournal::kHeaderSize), 0,
         ""},
        {"the second record damaged", with_byte(ends[0] + 20, '#'), 0,
         "record 2 at byte " + std::to_string(ends[0]) + " is damaged and other data follows it"},
        {"a change of a device the machine lacks",
         plus(R"({"change":"remove","device":"USB\\NONE"})"), 0,
         "record 8 at byte " + std::to_string(whole.size()) +
             ": the machine has no device \"USB\\NONE\""},
        {"a record that is no change", plus(R"({"change":"paint","device":"x"})"), 0,
         "record 8 at byte " + std::to_string(whole.size()) +
             ": \"change\": unknown change \"paint\""},
    };
    for (const auto& c : cases) {
        write(journaled.journal(), c.journal);
        // Its machine.json, and the directory, as the killed program left them.
        write(journaled.dir / "machine.json", states[0]);
        const auto before = testing_support::snapshot(journaled.dir);
        try {
            auto machine = sim::devices::open_machine(journaled.dir);
            EXPECT_EQ(c.refused, "") << c.name << ": opened";
            EXPECT_EQ(machine->to_json_text(), states[c.changes]) << c.name;
            EXPECT_FALSE(machine->changed()) << c.name;
        } catch (const sim::MachineError& error) {
            ASSERT_NE(c.refused, "") << c.name << ": " << error.what();
            EXPECT_EQ(error.what(), journaled.journal().string() + ": " + c.refused) << c.name;
            EXPECT_EQ(testing_support::snapshot(journaled.dir), before) << c.name;
            continue;
        }
        // Folded in: the file holds the changes, and the journal is gone.
        EXPECT_EQ(read_text(journaled.dir / "machine.json"), states[c.changes]) << c.name;
        EXPECT_FALSE(fs::exists(journaled.journal())) << c.name;
    }
}

TEST(MachineJournal, AMachineWhoseDevicesDidNotChangeIsNotWritten) {
    TempDir tmp;
    auto dir = tmp.path() / "machine";
    sim::devices::open_machine(dir);
    const auto file = dir / "machine.json";
    const auto inode = inode_of(file);
    const auto text = read_text(file);
    {
        auto machine = sim::devices::open_machine(dir);
        EXPECT_FALSE(machine->changed());
        // A driver installed again where it is changes nothing the file holds.
        auto* network = sim::devices::tree_of(*machine).find(kNetwork);
        ASSERT_TRUE(network && network->driver == u"oem0.inf");
        change(*machine, DeviceChange::install({network}, u"oem0.inf", u"Net"));
        EXPECT_FALSE(machine->changed());
        machine->save();
    }
    // Not replaced by a write-back (which renames a new file in), and no journal made.
    EXPECT_EQ(inode_of(file), inode);
    EXPECT_EQ(read_text(file), text);
    EXPECT_FALSE(fs::exists(dir / "machine.journal"));

    // A change is written back at the end, and the journal removed.
    auto machine = sim::devices::open_machine(dir);
    change(*machine, DeviceChange::install({sim::devices::tree_of(*machine).find(kNetwork)},
                                           u"oem7.inf", u"Net"));
    EXPECT_TRUE(machine->changed());
    machine->save();
    EXPECT_NE(inode_of(file), inode);
    EXPECT_EQ(read_text(file), machine->to_json_text());
    EXPECT_FALSE(fs::exists(dir / "machine.journal"));
    EXPECT_FALSE(machine->changed());
}

TEST(MachineJournal, AChangeThatCannotBeJournaledIsNotMade) {
    TempDir tmp;
    auto dir = tmp.path() / "machine";
    auto machine = sim::devices::open_machine(dir);
    const auto before = machine->to_json_text();
    // The journal cannot be made: a folder has its name.
    fs::create_directory(machine->journal_file());
    {
        std::lock_guard lock(machine->mutex());
        std::vector<sim::DeviceBroadcast> broadcasts;
        auto error = sim::devices::change(
            *machine, DeviceChange::unplug(*sim::devices::tree_of(*machine).find(kBus)),
            broadcasts);
        EXPECT_EQ(error, std::errc::is_a_directory);
        EXPECT_TRUE(broadcasts.empty());
    }
    EXPECT_FALSE(machine->changed());
    EXPECT_EQ(machine->to_json_text(), before);
}
