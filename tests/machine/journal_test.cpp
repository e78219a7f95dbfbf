// The machine journal's file: records read back in order, an unfinished last record dropped, and
// damage that other bytes follow refused with where it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crc32c.h"
#include "machine_journal.h"
#include "sim/machine.h"

namespace fs = std::filesystem;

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
