// The process: its subsystems, made on first use and ended in the reverse order of their making;
// the bare process, which has no drives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/process.h"

namespace {

std::vector<std::string>* g_ended = nullptr;

template <char Name>
class Noting : public sim::Subsystem {
public:
    explicit Noting(sim::Process&) {}
    ~Noting() override { g_ended->push_back(std::string(1, Name)); }
};

}  // namespace

TEST(Process, SubsystemsEndInTheReverseOrderOfTheirMaking) {
    // Both orders of making, so that no order of the types themselves can pass for it.
    struct Case {
        std::vector<std::string> made;
        std::vector<std::string> ended;
    };
    for (const Case& c :
         {Case{{"a", "b", "c"}, {"c", "b", "a"}}, Case{{"c", "b", "a"}, {"a", "b", "c"}}}) {
        std::vector<std::string> ended;
        g_ended = &ended;
        {
            sim::Process process({});
            for (const auto& name : c.made) {
                if (name == "a")
                    process.subsystem<Noting<'a'>>();
                if (name == "b")
                    process.subsystem<Noting<'b'>>();
                if (name == "c")
                    process.subsystem<Noting<'c'>>();
            }
        }
        g_ended = nullptr;
        EXPECT_EQ(ended, c.ended);
    }
}

TEST(Process, TheBareProcessHasNoDrives) {
    // Made with no machine and no drives, as Process::current() makes one when none is booted.
    sim::Process bare({});
    EXPECT_EQ(bare.machine(), nullptr);
    EXPECT_DEATH(bare.files(), "before a process is booted");
}
