// OEM copies in the INF folder, with the names and .pnf companions that the input chooses, through
// the removal step. Each input runs in a process of its own; the commands that the removal starts
// are run here, each in a process of its own in the INF folder, as the removal starts them. Checks:
// - every started process is the hidden cmd.exe, and its command line is the fixed command and
//   then only pairs of quoted names, "oemN.inf" "oemN.pnf" with the same oemN, within cmd's limit
//   of 8191 characters; no copy is named twice;
// - a named copy is an OEM copy (a file named oem, ASCII digits, .inf, in any case) whose
//   companion (a file) has ftdibus.inf or ftdiport.inf in its text, and every OEM copy whose
//   companion plainly gives one of those two as its original name is named;
// - the commands succeed without a word, and once they have run the named copies and their
//   companions are gone while everything else on drive C: is as it was, sub-folders included.
//
// The input, line by line (a line ends at '\n'); each line makes one entry of the INF folder:
//   NAME             a file holding an INF's text
//   NAME/            a folder, holding one file
//   NAME<TAB>ORIG    a file in the .pnf form, "original_name=ORIG\nsource=Z:\pkg\n"; with ORIG
//                    empty, "source=Z:\pkg\n" alone (a companion without an original name)
// NAME is the line's bytes up to the first TAB, taken as they are: quotes, &, |, ^, %,
// parentheses, blanks, UTF-8 or any other bytes. A line makes nothing when its NAME is empty, "."
// or "..", holds '/' or NUL, is refused by the host (longer than 255 bytes), or names, as the
// machine compares names (case, trailing dots and blanks), an entry that an earlier line made.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Driver.h"
#include "sim/devices.h"
#include "sim/machine.h"
#include "sim/process.h"
#include "sim/programs.h"
#include "sim/unicode.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCommand = R"("C:\Windows\System32\cmd.exe" /c del /f /q)";
constexpr size_t kCommandLimit = 8191;  // cmd's longest command line

// The machine, made once in a temporary folder, and the processes booted over it: a fresh one for
// each input, so that what an input leaves in its process (started processes, handles, trace
// lines) ends with it.
class FuzzMachine {
public:
    explicit FuzzMachine(const std::string& machine_json) {
        const auto dir = dir_.path() / "machine";
        fs::create_directories(dir);
        std::ofstream(dir / "machine.json") << machine_json;
        machine_ = sim::devices::open_machine(dir);
    }
    sim::Machine& machine() { return *machine_; }
    // An elevated process over the machine, current until the scope ends.
    std::unique_ptr<sim::ProcessScope> boot(const fs::path& current_directory = {}) {
        return std::make_unique<sim::ProcessScope>(sim::ProcessOptions{
            .machine = machine_, .elevated = true, .current_directory = current_directory});
    }

private:
    testing_support::TempDir dir_;
    std::shared_ptr<sim::Machine> machine_;
};

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "fuzz_oem_copies: %s\n", why.c_str());
    std::abort();
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The lower-case base "oemN" of a name that is "oem", ASCII digits and the extension, in any
// case; empty for any other name.
std::string oem_base(std::string_view name, std::string_view extension) {
    const std::string lower = lower_ascii(name);
    if (lower.size() < 4 + extension.size() || !lower.starts_with("oem") ||
        !lower.ends_with(extension))
        return {};
    const auto digits = std::string_view(lower).substr(3, lower.size() - 3 - extension.size());
    if (digits.find_first_not_of("0123456789") != std::string_view::npos)
        return {};
    return lower.substr(0, lower.size() - extension.size());
}

struct Entry {
    enum class Kind { inf, folder, pnf };
    std::string name;
    Kind kind;
    std::string original;  // kind pnf: the original name it gives; empty for none
};

// The name as the machine compares names: without trailing dots and blanks, in upper case.
std::u16string machine_key(std::string_view name) {
    std::u16string key = sim::from_utf8(name);
    while (!key.empty() && (key.back() == u'.' || key.back() == u' '))
        key.pop_back();
    return sim::to_upper(key);
}

// Makes the input's entries in the INF folder, as the comment at the top reads it; returns those
// that were made.
std::vector<Entry> make_entries(std::string_view input, const fs::path& inf) {
    std::vector<Entry> made;
    std::set<std::u16string> keys;
    while (!input.empty()) {
        const size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);

        Entry entry{{}, Entry::Kind::inf, {}};
        const size_t tab = line.find('\t');
        if (tab != std::string_view::npos) {
            entry.kind = Entry::Kind::pnf;
            entry.original = line.substr(tab + 1);
            line = line.substr(0, tab);
        } else if (line.ends_with('/')) {
            entry.kind = Entry::Kind::folder;
            line.remove_suffix(1);
        }
        entry.name = line;
        if (entry.name.empty() || entry.name == "." || entry.name == ".." ||
            entry.name.find_first_of(std::string_view("/\0", 2)) != std::string::npos ||
            !keys.insert(machine_key(entry.name)).second)
            continue;

        const fs::path path = inf / entry.name;
        bool ok;
        if (entry.kind == Entry::Kind::folder) {
            std::error_code error;
            ok = fs::create_directory(path, error);
            if (ok)
                std::ofstream(path / "keep.txt") << "keep";
        } else {
            std::ofstream out(path, std::ios::binary);
            if (entry.kind == Entry::Kind::inf)
                out << "[Version]\nClass=Ports\n";
            else if (entry.original.empty())
                out << "source=Z:\\pkg\n";
            else
                out << "original_name=" << entry.original << "\nsource=Z:\\pkg\n";
            ok = out.good();
        }
        if (ok)
            made.push_back(std::move(entry));
    }
    return made;
}

bool names_ftdi(std::string_view text) {
    const std::string lower = lower_ascii(text);
    return lower.find("ftdibus.inf") != std::string::npos ||
           lower.find("ftdiport.inf") != std::string::npos;
}

// An original name that says ftdibus.inf or ftdiport.inf plainly: after its last backslash,
// without blanks or forward slashes.
bool plainly_ftdi(std::string_view original) {
    if (original.find_first_of(" \t\r/") != std::string_view::npos)
        return false;
    const size_t separator = original.rfind('\\');
    const std::string name = lower_ascii(
        separator == std::string_view::npos ? original : original.substr(separator + 1));
    return name == "ftdibus.inf" || name == "ftdiport.inf";
}

// The OEM copies (by base) that the removal may take, and those that it must take.
struct Expected {
    std::set<std::string> may, must;
};

Expected expected_removals(const std::vector<Entry>& entries) {
    std::map<std::string, const Entry*> companions;  // by base
    for (const auto& entry : entries) {
        auto base = oem_base(entry.name, ".pnf");
        if (!base.empty() && entry.kind == Entry::Kind::pnf)
            companions[base] = &entry;
    }
    Expected expected;
    for (const auto& entry : entries) {
        auto base = oem_base(entry.name, ".inf");
        if (base.empty() || entry.kind == Entry::Kind::folder || !companions.count(base))
            continue;
        const Entry& companion = *companions[base];
        if (names_ftdi(companion.original))
            expected.may.insert(base);
        if (plainly_ftdi(companion.original))
            expected.must.insert(base);
    }
    return expected;
}

// The bases that a command line names, read strictly: the fixed command, then nothing but
// ` "B.inf" "B.pnf"` pairs.
std::vector<std::string> named_bases(const std::string& line) {
    if (!line.starts_with(kCommand))
        fail("a command line that does not start with the command: " + line);
    std::vector<std::string> bases;
    std::string_view rest = std::string_view(line).substr(kCommand.size());
    auto quoted = [&](std::string_view extension) {
        if (!rest.starts_with(" \""))
            fail("not a quoted name after the command: " + line);
        const size_t close = rest.find('"', 2);
        if (close == std::string_view::npos)
            fail("an unclosed quote: " + line);
        const std::string_view name = rest.substr(2, close - 2);
        rest = rest.substr(close + 1);
        if (oem_base(name, extension).empty() || !name.ends_with(extension))
            fail("a name that is not oem<digits>" + std::string(extension) + ": " + line);
        return name.substr(0, name.size() - extension.size());
    };
    do {
        const std::string_view inf = quoted(".inf");
        const std::string_view pnf = quoted(".pnf");
        if (inf != pnf)
            fail("a copy and a companion of different names: " + line);
        bases.push_back(lower_ascii(inf));
    } while (!rest.empty());
    return bases;
}

std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string bytes = "<folder>";
        if (!entry.is_directory())
            bytes = testing_support::read_text(entry.path());
        entries[fs::relative(entry.path(), dir).string()] = bytes;
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        sim::set_standin_executable("/bin/true");  // the commands run here, below
        return true;
    }();
    (void)ready;
    static FuzzMachine fixture(R"({"devices": []})");
    const fs::path drive_c = fixture.machine().drive_c();
    const fs::path inf = drive_c / "Windows" / "inf";
    fs::remove_all(inf);
    fs::create_directories(inf);
    std::ofstream(drive_c / "Windows" / "System32" / "keep.sys") << "keep";

    const auto entries =
        make_entries(std::string_view(reinterpret_cast<const char*>(data), size), inf);
    const Expected expected = expected_removals(entries);
    auto after = snapshot(drive_c);

    auto process = fixture.boot();
    Remove_OemInf();

    std::set<std::string> named;
    const auto starts = process->process().subsystem<sim::ProcessStarts>().list();
    for (const auto& start : starts) {
        const std::string line = testing_support::utf8(start.command_line);
        if (testing_support::utf8(start.path) != "C:\\Windows\\System32\\cmd.exe" ||
            start.show != "hide")
            fail("a process that is not the hidden cmd.exe: " + line);
        if (start.command_line.size() > kCommandLimit)
            fail("a command line over cmd's limit");
        for (const auto& base : named_bases(line)) {
            if (!expected.may.count(base))
                fail("names " + base + ", not a copy of an FTDI INF");
            if (!named.insert(base).second)
                fail("names " + base + " twice");
        }
    }
    for (const auto& base : expected.must) {
        if (!named.count(base))
            fail("leaves the FTDI copy " + base);
    }

    // What a started cmd.exe does, in the folder the removal gives it.
    const auto* cmd = sim::ProgramRegistry::system().find(u"cmd.exe");
    for (const auto& start : starts) {
        auto command = fixture.boot(inf);
        std::istringstream in;
        std::ostringstream out, err;
        sim::ProgramIo io{in, out, err};
        if (cmd->main(start.command_line, io) != 0 || !out.str().empty() || !err.str().empty())
            fail("the command fails: " + out.str() + err.str());
    }

    for (const auto& entry : entries) {
        if (named.count(oem_base(entry.name, ".inf")) || named.count(oem_base(entry.name, ".pnf")))
            after.erase((fs::path("Windows") / "inf" / entry.name).string());
    }
    if (snapshot(drive_c) != after)
        fail("drive C: is not what the removal should leave");
    return 0;
}
