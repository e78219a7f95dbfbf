// The file functions over a machine: results, last errors and the elevation rule.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <set>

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

void touch(const fs::path& file, const std::string& text = "x") {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::u16string z_form(const fs::path& host) {
    auto text = utf16(host.string());
    for (auto& c : text) {
        if (c == u'/')
            c = u'\\';
    }
    return u"Z:" + text;
}

// A machine with a few files under C:\Windows and a user folder outside it.
class FileApi : public ::testing::Test {
protected:
    void SetUp() override {
        // A machine of no devices and no files of its own.
        fs::create_directories(tmp_.path() / "machine");
        std::ofstream(tmp_.path() / "machine" / "machine.json") << R"({"devices": []})";
        machine_ = sim::devices::open_machine(tmp_.path() / "machine");
        auto windows = drive_c() / "Windows";
        touch(windows / "System32" / "ftdibus.sys");
        touch(windows / "System32" / "drivers" / "ftser2k.sys");
        for (const char* name : {"oem1.inf", "oem1.pnf", "oem12.inf", "OEM2.INF", "machine.inf",
                                 "README", "sub/inner.inf"})
            touch(windows / "inf" / name);
        touch(drive_c() / "Users" / "ann" / "notes.txt", "hello");
    }

    fs::path drive_c() const { return machine_->drive_c(); }

    sim::ProcessOptions options(bool elevated) {
        return {.machine = machine_,
                .elevated = elevated,
                .current_directory = drive_c() / "Users" / "ann"};
    }

    TempDir tmp_;
    std::shared_ptr<sim::Machine> machine_;
};

std::vector<std::string> find_all(const char16_t* pattern, DWORD* error) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    SetLastError(0);
    HANDLE search = FindFirstFileW(pattern, &data);
    if (search == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return names;
    }
    do {
        names.push_back(utf8(data.cFileName));
    } while (FindNextFileW(search, &data));
    *error = GetLastError();
    EXPECT_TRUE(FindClose(search));
    return names;
}

}  // namespace

TEST_F(FileApi, DirectoryQueriesFollowTheBufferRule) {
    sim::ProcessScope scope(options(true));
    WCHAR buffer[64];
    struct Case {
        UINT (*get)(LPWSTR, UINT);
        std::u16string text;
    } cases[] = {
        {GetWindowsDirectoryW, u"C:\\Windows"},
        {GetSystemDirectoryW, u"C:\\Windows\\System32"},
    };
    for (const auto& c : cases) {
        auto length = static_cast<UINT>(c.text.size());
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(c.get(buffer, length), length + 1);  // no room for the terminator
        EXPECT_EQ(buffer[0], u'#');
        EXPECT_EQ(c.get(nullptr, 0), length + 1);
        EXPECT_EQ(c.get(buffer, length + 1), length);
        EXPECT_EQ(std::u16string(buffer), c.text);
    }
}

TEST_F(FileApi, AMovedWindowsDirectoryIsWhatTheQueriesReturn) {
    std::u16string long_directory = u"C:\\Windows\\" + std::u16string(240, u'w');
    machine_->faults().windows_directory = long_directory;
    sim::ProcessScope scope(options(true));
    WCHAR buffer[256];
    EXPECT_EQ(GetWindowsDirectoryW(buffer, 256), long_directory.size());
    EXPECT_EQ(GetSystemDirectoryW(buffer, 256), long_directory.size() + 9 + 1);
}

TEST_F(FileApi, DeleteFileGivesThePlatformsCodesAndNeedsElevationUnderWindows) {
    struct Case {
        bool elevated;
        std::u16string path;
        bool deleted;
        DWORD error;
    } cases[] = {
        {false, u"C:\\Windows\\System32\\ftdibus.sys", false, ERROR_ACCESS_DENIED},
        {false, z_form(drive_c() / "windows" / "SYSTEM32" / "ftdibus.sys"), false,
         ERROR_ACCESS_DENIED},
        {false, u"C:\\Windows\\System32\\missing.sys", false, ERROR_FILE_NOT_FOUND},
        {false, u"notes.txt", true, 0},
        {true, u"C:\\Windows\\NoSuchDir\\x.sys", false, ERROR_PATH_NOT_FOUND},
        {true, u"C:\\Windows\\System32\\drivers", false, ERROR_ACCESS_DENIED},
        {true, u"C:\\Windows\\System32\\*.sys", false, ERROR_INVALID_NAME},
        {true, u"Q:\\x.sys", false, ERROR_PATH_NOT_FOUND},
        {true, u"c:\\WINDOWS\\system32\\FTDIBUS.SYS", true, 0},
    };
    for (const auto& c : cases) {
        sim::ProcessScope scope(options(c.elevated));
        SetLastError(0);
        EXPECT_EQ(DeleteFileW(c.path.c_str()), c.deleted ? TRUE : FALSE) << utf8(c.path);
        if (!c.deleted) {
            EXPECT_EQ(GetLastError(), c.error) << utf8(c.path);
        }
    }
    EXPECT_FALSE(fs::exists(drive_c() / "Windows" / "System32" / "ftdibus.sys"));
    EXPECT_FALSE(fs::exists(drive_c() / "Users" / "ann" / "notes.txt"));
    EXPECT_TRUE(fs::is_directory(drive_c() / "Windows" / "System32" / "drivers"));
}

TEST_F(FileApi, CreateAndCopyNeedElevationUnderWindows) {
    {
        sim::ProcessScope scope(options(false));
        EXPECT_FALSE(CreateDirectoryW(u"C:\\Windows\\NewDir", nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_FALSE(CopyFileW(u"notes.txt", u"C:\\Windows\\inf\\notes.txt", FALSE));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_TRUE(CreateDirectoryW(u"copies", nullptr));
        EXPECT_TRUE(CopyFileW(u"notes.txt", u"copies\\notes.txt", TRUE));
    }
    sim::ProcessScope scope(options(true));
    EXPECT_TRUE(CopyFileW(u"notes.txt", u"C:\\windows\\INF\\notes.txt", FALSE));
    std::ifstream copied(drive_c() / "Windows" / "inf" / "notes.txt");
    std::string text;
    copied >> text;
    EXPECT_EQ(text, "hello");
    struct Case {
        const char16_t* from;
        const char16_t* to;
        BOOL fail_if_exists;
        DWORD error;
    } failures[] = {
        {u"missing.txt", u"x.txt", FALSE, ERROR_FILE_NOT_FOUND},
        {u"nodir\\missing.txt", u"x.txt", FALSE, ERROR_PATH_NOT_FOUND},
        {u"notes.txt", u"nodir\\x.txt", FALSE, ERROR_PATH_NOT_FOUND},
        {u"notes.txt", u"copies\\notes.txt", TRUE, ERROR_FILE_EXISTS},
        {u"notes.txt", u"copies", FALSE, ERROR_ACCESS_DENIED},
        {u"copies", u"y.txt", FALSE, ERROR_ACCESS_DENIED},
    };
    for (const auto& c : failures) {
        EXPECT_FALSE(CopyFileW(c.from, c.to, c.fail_if_exists)) << utf8(c.from);
        EXPECT_EQ(GetLastError(), c.error) << utf8(c.from) << " to " << utf8(c.to);
    }
    EXPECT_FALSE(CreateDirectoryW(u"copies", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryW(u"a\\b", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileApi, AttributesAndCurrentDirectoryChanges) {
    sim::ProcessScope scope(options(false));
    EXPECT_EQ(GetFileAttributesW(u"C:\\WINDOWS\\INF"),
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesW(u"notes.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesW(u"none.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    EXPECT_TRUE(SetCurrentDirectoryW(u"..\\..\\windows\\inf"));
    WCHAR buffer[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, buffer);
    EXPECT_EQ(std::u16string(buffer), u"C:\\windows\\inf");
    EXPECT_EQ(GetFileAttributesW(u"oem1.inf"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));

    struct Case {
        std::u16string path;
        DWORD error;
    } failures[] = {
        {u"oem1.inf", ERROR_DIRECTORY},
        {u"nothere", ERROR_FILE_NOT_FOUND},
        {u"no\\there", ERROR_PATH_NOT_FOUND},
        {u"C:\\" + std::u16string(256, u'd'), ERROR_FILENAME_EXCED_RANGE},
    };
    for (const auto& c : failures) {
        EXPECT_FALSE(SetCurrentDirectoryW(c.path.c_str()));
        EXPECT_EQ(GetLastError(), c.error) << utf8(c.path);
    }
    GetCurrentDirectoryW(MAX_PATH, buffer);
    EXPECT_EQ(std::u16string(buffer), u"C:\\windows\\inf");
}

TEST_F(FileApi, ReadOnlyIsSetAndClearedAndKeepsAFileFromDeletion) {
    {
        sim::ProcessScope scope(options(false));
        EXPECT_TRUE(SetFileAttributesW(u"notes.txt", FILE_ATTRIBUTE_READONLY));
        EXPECT_EQ(GetFileAttributesW(u"notes.txt"),
                  static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
        EXPECT_FALSE(DeleteFileW(u"notes.txt"));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_TRUE(SetFileAttributesW(u"notes.txt", FILE_ATTRIBUTE_NORMAL));
        EXPECT_EQ(GetFileAttributesW(u"notes.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
        // A folder takes the attribute without keeping it: files can still be made in it.
        EXPECT_TRUE(SetFileAttributesW(u"..\\ann", FILE_ATTRIBUTE_READONLY));
        EXPECT_TRUE(CopyFileW(u"notes.txt", u"copy.txt", TRUE));

        struct Case {
            const char16_t* path;
            DWORD error;
        } failures[] = {
            {u"none.txt", ERROR_FILE_NOT_FOUND},
            {u"no\\none.txt", ERROR_PATH_NOT_FOUND},
            {u"C:\\Windows\\inf\\oem1.inf", ERROR_ACCESS_DENIED},  // not elevated
        };
        for (const auto& c : failures) {
            EXPECT_FALSE(SetFileAttributesW(c.path, FILE_ATTRIBUTE_READONLY)) << utf8(c.path);
            EXPECT_EQ(GetLastError(), c.error) << utf8(c.path);
        }
    }
    sim::ProcessScope scope(options(true));
    EXPECT_TRUE(SetFileAttributesW(u"C:\\Windows\\inf\\oem1.inf", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(DeleteFileW(u"C:\\Windows\\inf\\oem1.inf"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(FileApi, FindFirstFileListsMatchesInThePlatformsOrder) {
    sim::ProcessScope scope(options(false));
    using Names = std::vector<std::string>;
    struct Case {
        const char16_t* pattern;
        Names names;
    } cases[] = {
        {u"C:\\Windows\\inf\\oem*.inf", {"oem1.inf", "oem12.inf", "OEM2.INF"}},
        {u"c:\\windows\\INF\\OEM?.INF", {"oem1.inf", "OEM2.INF"}},
        {u"C:\\Windows\\inf\\*",
         {".", "..", "machine.inf", "oem1.inf", "oem1.pnf", "oem12.inf", "OEM2.INF", "README",
          "sub"}},
        {u"C:\\Windows\\inf\\*.", {".", "..", "README", "sub"}},
        {u"C:\\Windows\\inf\\oem1.INF", {"oem1.inf"}},
        {u"C:\\*", {"Users", "Windows"}},  // a drive's root has no "." or ".."
        {u"..\\ann\\*.txt", {"notes.txt"}},
    };
    for (const auto& c : cases) {
        DWORD error = 0;
        EXPECT_EQ(find_all(c.pattern, &error), c.names) << utf8(c.pattern);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_MORE_FILES)) << utf8(c.pattern);
    }
    struct Failure {
        const char16_t* pattern;
        DWORD error;
    } failures[] = {
        {u"C:\\Windows\\inf\\*.xyz", ERROR_FILE_NOT_FOUND},
        {u"C:\\Windows\\nodir\\*", ERROR_PATH_NOT_FOUND},
        {u"C:\\Windows\\inf\\", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& f : failures) {
        DWORD error = 0;
        EXPECT_TRUE(find_all(f.pattern, &error).empty()) << utf8(f.pattern);
        EXPECT_EQ(error, f.error) << utf8(f.pattern);
    }
}

// A pattern also matches a name's 8.3 form, which the find data carries: "*.inf" finds
// "oem7.infx" (OEM7~1.INF), as on Windows.
TEST_F(FileApi, FindFirstFileMatchesShortNamesToo) {
    for (const char* name : {"oem7.infx", "oem8.inf", "oem9.pnfx"})
        touch(drive_c() / "Users" / "ann" / "inf" / name);
    sim::ProcessScope scope(options(false));
    DWORD error = 0;
    EXPECT_EQ(find_all(u"inf\\oem*.inf", &error),
              (std::vector<std::string>{"oem7.infx", "oem8.inf"}));
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(u"inf\\*.inf", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(data.cFileName), u"oem7.infx");
    EXPECT_EQ(std::u16string(data.cAlternateFileName), u"OEM7~1.INF");
    ASSERT_TRUE(FindNextFileW(search, &data));
    EXPECT_EQ(std::u16string(data.cFileName), u"oem8.inf");
    EXPECT_EQ(std::u16string(data.cAlternateFileName), u"");
    EXPECT_TRUE(FindClose(search));
}

TEST_F(FileApi, FindDataDescribesTheEntryAndHandlesCloseOnce) {
    sim::ProcessScope scope(options(false));
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(u"C:\\Users\\ann\\NOTES.TXT", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(data.cFileName), u"notes.txt");
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
    EXPECT_FALSE(FindNextFileW(search, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(search));
    EXPECT_FALSE(FindClose(search));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FindNextFileW(search, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(FindClose(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}
