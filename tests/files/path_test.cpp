// The drives over the host's folders: C: and Z: both ways, case-insensitive lookup, name patterns,
// and the current directory at the limits of a MAX_PATH buffer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>

#include <fstream>

#include "sim/filesystem.h"
#include "sim/devices.h"
#include "sim/machine.h"
#include "sim/process.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::utf16;
using testing_support::utf8;

namespace {

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// The Z: name of a host path.
std::u16string z_form(const fs::path& host) {
    auto text = utf16(host.string());
    for (auto& c : text) {
        if (c == u'/')
            c = u'\\';
    }
    return u"Z:" + text;
}

// A host folder under base whose Z: name has exactly length characters.
fs::path folder_with_windows_length(const fs::path& base, size_t length) {
    fs::path folder = base;
    size_t remaining = length - z_form(base).size();
    char fill = 'a';
    while (remaining > 0) {
        // Each part adds a separator and its name; never leave a single character over.
        size_t part = remaining <= 201 ? remaining - 1 : std::min<size_t>(200, remaining - 3);
        folder /= std::string(part, fill++);
        remaining -= part + 1;
    }
    fs::create_directories(folder);
    return folder;
}

}  // namespace

TEST(Paths, HostPathsReadAsCOrZ) {
    TempDir tmp;
    sim::FileSystem files(tmp.path() / "drive_c");
    fs::create_directories(tmp.path() / "drive_c" / "Windows");
    struct Case {
        fs::path host;
        std::u16string windows;
    } cases[] = {
        {tmp.path() / "drive_c", u"C:\\"},
        {tmp.path() / "drive_c" / "Windows" / "System32", u"C:\\Windows\\System32"},
        {tmp.path() / "drive_c" / "Windows" / "", u"C:\\Windows"},
        {"/home/ann/pkg", u"Z:\\home\\ann\\pkg"},
        {"/", u"Z:\\"},
        {tmp.path() / "drive_c" / ".." / "pkg", z_form(tmp.path() / "pkg")},
        {tmp.path() / "drive_c2", z_form(tmp.path() / "drive_c2")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8(files.to_windows(c.host)), utf8(c.windows)) << c.host;
    }
}

TEST(Paths, FullPathsResolveRelativeNamesDotsAndDrives) {
    TempDir tmp;
    sim::FileSystem files(tmp.path() / "drive_c");
    struct Case {
        const char16_t* path;
        const char16_t* cwd;
        const char16_t* full;
    } cases[] = {
        {u"c:\\windows\\..\\x", u"Z:\\", u"C:\\x"},
        {u"..\\inf", u"C:\\Windows\\System32", u"C:\\Windows\\inf"},
        {u".\\a/b\\\\c", u"Z:\\tmp", u"Z:\\tmp\\a\\b\\c"},
        {u"\\inf", u"C:\\Windows", u"C:\\inf"},
        {u"C:x", u"C:\\Windows", u"C:\\Windows\\x"},
        {u"C:x", u"Z:\\tmp", u"C:\\x"},
        {u"C:\\..\\..\\x", u"Z:\\", u"C:\\x"},
        {u"C:\\Windows\\inf\\oem1.inf. ", u"Z:\\", u"C:\\Windows\\inf\\oem1.inf"},
        {u"\\\\?\\C:\\Windows", u"Z:\\", u"C:\\Windows"},
        {u"z:\\home", u"C:\\", u"Z:\\home"},
        {u"Q:\\x", u"C:\\", u""},
        {u"\\\\server\\share\\x", u"C:\\", u""},
        {u"relative", u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8(files.full_path(c.path, c.cwd)), utf8(c.full)) << utf8(c.path);
    }
    // A process without a machine has no drive C:.
    sim::FileSystem bare;
    EXPECT_EQ(bare.full_path(u"C:\\Windows", u"Z:\\"), u"");
    EXPECT_EQ(bare.full_path(u"Z:\\tmp", u"Z:\\"), u"Z:\\tmp");
}

TEST(Paths, HostLookupIgnoresCaseAndKeepsMissingPartsAsWritten) {
    TempDir tmp;
    auto drive_c = tmp.path() / "drive_c";
    touch(drive_c / "Windows" / "INF" / "OEM1.inf");
    sim::FileSystem files(drive_c);
    EXPECT_EQ(files.to_host(u"c:\\windows\\inf\\oem1.INF"),
              drive_c / "Windows" / "INF" / "OEM1.inf");
    EXPECT_EQ(files.to_host(u"C:\\WINDOWS\\NewDir\\File.txt"),
              drive_c / "Windows" / "NewDir" / "File.txt");
    EXPECT_EQ(files.to_host(z_form(drive_c / "windows")), drive_c / "Windows");
    EXPECT_FALSE(files.to_host(u"D:\\x").has_value());
    EXPECT_TRUE(files.exists(u"C:\\windows\\INF\\oem1.inf"));
    EXPECT_TRUE(files.is_directory(u"c:\\WINDOWS\\inf"));
    EXPECT_EQ(files.kind(u"C:\\Windows\\inf\\none.inf"), sim::PathKind::missing_file);
    EXPECT_EQ(files.kind(u"C:\\Windows\\none\\none.inf"), sim::PathKind::missing_path);
    EXPECT_EQ(files.kind(u"C:\\Windows\\inf\\oem1.inf\\x"), sim::PathKind::missing_path);

    // A file reads the same under either spelling; a folder, a missing file and a FIFO (not
    // waited on) read as nothing.
    std::ofstream(drive_c / "Windows" / "INF" / "OEM1.inf") << "[Version]\n";
    EXPECT_EQ(files.read_file(u"C:\\Windows\\INF\\OEM1.inf"), "[Version]\n");
    EXPECT_EQ(files.read_file(u"c:\\windows\\inf\\oem1.INF"), "[Version]\n");
    EXPECT_EQ(files.read_file(u"C:\\Windows\\INF"), std::nullopt);
    EXPECT_EQ(files.read_file(u"C:\\Windows\\INF\\none.inf"), std::nullopt);
    ASSERT_EQ(::mkfifo((drive_c / "Windows" / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(files.read_file(u"C:\\Windows\\PIPE"), std::nullopt);
}

TEST(Paths, WindowsDirectoryCoversItsTreeUnderEitherDrive) {
    TempDir tmp;
    auto drive_c = tmp.path() / "drive_c";
    fs::create_directories(drive_c / "Windows" / "System32");
    sim::FileSystem files(drive_c);
    EXPECT_TRUE(files.in_windows_directory(u"C:\\WINDOWS\\system32\\x.sys"));
    EXPECT_TRUE(files.in_windows_directory(u"c:\\windows"));
    EXPECT_TRUE(files.in_windows_directory(z_form(drive_c / "windows" / "System32" / "x.sys")));
    EXPECT_FALSE(files.in_windows_directory(u"C:\\Windows2\\x"));
    EXPECT_FALSE(files.in_windows_directory(u"C:\\Users\\x"));

    sim::FileSystem moved(drive_c, u"C:\\Alt\\Win\\");
    EXPECT_EQ(moved.windows_directory(), u"C:\\Alt\\Win");
    EXPECT_EQ(moved.system_directory(), u"C:\\Alt\\Win\\System32");
    EXPECT_EQ(moved.inf_directory(), u"C:\\Alt\\Win\\inf");
    EXPECT_TRUE(moved.in_windows_directory(u"C:\\alt\\win\\inf\\oem1.inf"));
    EXPECT_FALSE(moved.in_windows_directory(u"C:\\Windows\\x"));
}

TEST(Paths, NamePatternsMatchAsOnThePlatform) {
    struct Case {
        const char16_t* pattern;
        const char16_t* name;
        bool matches;
    } cases[] = {
        {u"*", u"anything.at.all", true},
        {u"*.*", u"README", true},
        {u"*.*", u".profile", true},
        {u"*.inf", u"OEM1.INF", true},
        {u"*.inf", u"oem1.inf.bak", false},
        {u"*.inf", u"oem1.pnf", false},
        {u"oem*.inf", u"oem12.inf", true},
        {u"oem*.inf", u"xoem1.inf", false},
        {u"oem?.inf", u"oem1.inf", true},
        {u"oem?.inf", u"oem12.inf", false},
        {u"oem??.inf", u"oem1.inf", true},  // '?' before '.' also matches nothing
        {u"a?c", u"abc", true},
        {u"a?c", u"ac", false},
        {u"ab?", u"ab", true},
        {u"*.", u"README", true},
        {u"*.", u"a.txt", false},
        {u"OEM1.INF", u"oem1.inf", true},
        {u"oem1.inf", u"oem1.inf2", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sim::matches_file_pattern(c.pattern, c.name), c.matches)
            << utf8(c.pattern) << " against " << utf8(c.name);
    }
}

TEST(Paths, LongNamesGetShortNamesAsWindowsMakesThem) {
    using Names = std::vector<std::u16string>;
    struct Case {
        Names folder;  // one folder's names, in the order they are listed
        Names short_names;
    } cases[] = {
        {{u"oem1.inf", u"OEM3.INF", u"README", u"a_file.doc", u"x"}, {u"", u"", u"", u"", u""}},
        {{u"oem7.infx"}, {u"OEM7~1.INF"}},
        {{u"oem6.inf.bak"}, {u"OEM6IN~1.BAK"}},
        {{u"A file.doc"}, {u"AFILE~1.DOC"}},
        {{u"A long filename.txt"}, {u"ALONGF~1.TXT"}},
        {{u"This is a really long filename.123.456.789.txt"}, {u"THISIS~1.TXT"}},
        {{u"This is a really long filename.123.456.789."}, {u"THISIS~1.789"}},
        {{u"a+b.txt"}, {u"A_B~1.TXT"}},
        {{u"Budget for 2001.xls", u"Budget for 2002.xls"}, {u"BUDGET~1.XLS", u"BUDGET~2.XLS"}},
        // A short name never takes a name that the folder already has.
        {{u"OEMX~1.INF", u"oemx.infx"}, {u"", u"OEMX~2.INF"}},
        {{u"longname0.txt", u"longname1.txt", u"longname2.txt", u"longname3.txt", u"longname4.txt",
          u"longname5.txt", u"longname6.txt", u"longname7.txt", u"longname8.txt", u"longname9.txt"},
         {u"LONGNA~1.TXT", u"LONGNA~2.TXT", u"LONGNA~3.TXT", u"LONGNA~4.TXT", u"LONGNA~5.TXT",
          u"LONGNA~6.TXT", u"LONGNA~7.TXT", u"LONGNA~8.TXT", u"LONGNA~9.TXT", u"LONGN~10.TXT"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sim::short_names(c.folder), c.short_names) << utf8(c.folder.front());
}

TEST(Paths, CurrentDirectoryAtTheLimitsOfAMaxPathBuffer) {
    TempDir tmp;
    auto machine = sim::devices::open_machine(tmp.path() / "machine");
    struct Case {
        size_t length;
        DWORD result;
        bool copied;
    } cases[] = {
        {259, 259, true},   // fits with its terminator
        {260, 261, false},  // needs 261: the buffer is left as it was
    };
    for (const auto& c : cases) {
        auto folder = folder_with_windows_length(tmp.path() / std::to_string(c.length), c.length);
        sim::ProcessScope scope(
            {.machine = machine, .elevated = true, .current_directory = folder});
        auto expected = z_form(folder);
        ASSERT_EQ(expected.size(), c.length);

        WCHAR buffer[MAX_PATH];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buffer), c.result) << c.length;
        if (c.copied) {
            EXPECT_EQ(std::u16string(buffer), expected);
        } else {
            EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer),
                                    [](WCHAR w) { return w == u'#'; }));
        }
        EXPECT_EQ(GetCurrentDirectoryW(0, nullptr), c.length + 1);
    }
}

TEST(Paths, CurrentDirectoryInsideDriveCReadsAsC) {
    TempDir tmp;
    auto machine = sim::devices::open_machine(tmp.path() / "machine");
    sim::ProcessScope scope({.machine = machine,
                             .elevated = true,
                             .current_directory = machine->drive_c() / "Windows" / "inf"});
    WCHAR buffer[MAX_PATH] = {};
    EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buffer), 14u);
    EXPECT_EQ(std::u16string(buffer), u"C:\\Windows\\inf");
}
