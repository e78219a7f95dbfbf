// Modules: system libraries live only in the system directory.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "sim/devices.h"
#include "sim/machine.h"
#include "sim/process.h"
#include "test_support.h"

namespace {

class ModulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = sim::devices::open_machine(dir_.path() / "machine");
        package_ = dir_.path() / "package";
        std::filesystem::create_directories(package_);
    }
    // A planted library of the same name in the driver package's folder.
    void plant(const char* name) { std::ofstream(package_ / name) << "not the system's"; }

    testing_support::TempDir dir_;
    std::shared_ptr<sim::Machine> machine_;
    std::filesystem::path package_;
};

}  // namespace

TEST_F(ModulesTest, KernelLibraryLoadsFromTheSystemDirectoryWithReferenceCounts) {
    sim::ProcessScope scope({.machine = machine_, .current_directory = package_});
    HMODULE first = LoadLibraryW(u"kernel32");
    ASSERT_NE(first, nullptr);
    HMODULE second = LoadLibraryExW(u"KERNEL32.DLL", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    EXPECT_EQ(first, second);
    WCHAR path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(first, path, MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(path), u"C:\\Windows\\System32\\kernel32.dll");
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    auto events = scope->modules().events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].op, "load");
    EXPECT_EQ(events[3].op, "free");
    EXPECT_EQ(events[3].path, u"C:\\Windows\\System32\\kernel32.dll");
}

TEST_F(ModulesTest, NewdevInTheCurrentDirectoryIsNeverTheSystemOne) {
    plant("newdev.dll");
    {
        sim::ProcessScope scope({.machine = machine_, .current_directory = package_});
        // The system-directory search and a full path find only the system's library.
        HMODULE by_flag = LoadLibraryExW(u"newdev.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        HMODULE by_path = LoadLibraryW(u"C:\\Windows\\System32\\newdev.dll");
        ASSERT_NE(by_flag, nullptr);
        EXPECT_EQ(by_flag, by_path);
        EXPECT_NE(GetProcAddress(by_flag, "UpdateDriverForPlugAndPlayDevicesW"), nullptr);
    }
    // With the system's library gone, the system-directory search finds nothing...
    machine_->faults().newdev = sim::NewdevFault::missing;
    sim::ProcessScope scope({.machine = machine_, .current_directory = package_});
    EXPECT_EQ(LoadLibraryExW(u"newdev.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_TRUE(scope->modules().events().empty());
    // ...while the standard search falls through to the current directory's file.
    HMODULE planted = LoadLibraryW(u"newdev.dll");
    ASSERT_NE(planted, nullptr);
    EXPECT_EQ(GetProcAddress(planted, "UpdateDriverForPlugAndPlayDevicesW"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_NE(scope->modules().events().back().path.find(u"package"), std::u16string::npos);
}

TEST_F(ModulesTest, ProgramFolderIsSearchedFirstByTheStandardOrder) {
    // Started from the package folder with the program beside it: the plain name finds the
    // planted file first, which is why the program asks for the system directory.
    plant("kernel32.dll");
    sim::ProcessScope scope({.machine = machine_,
                             .current_directory = package_,
                             .image_path = package_ / "Velmora.exe"});
    HMODULE plain = LoadLibraryW(u"kernel32.dll");
    ASSERT_NE(plain, nullptr);
    WCHAR path[MAX_PATH];
    GetModuleFileNameW(plain, path, MAX_PATH);
    EXPECT_NE(std::u16string(path), u"C:\\Windows\\System32\\kernel32.dll");
    HMODULE system = LoadLibraryExW(u"kernel32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    GetModuleFileNameW(system, path, MAX_PATH);
    EXPECT_EQ(std::u16string(path), u"C:\\Windows\\System32\\kernel32.dll");
}

TEST_F(ModulesTest, ThreadStartFault) {
    machine_->faults().thread_start_fails = true;
    sim::ProcessScope scope({.machine = machine_});
    auto proc = [](LPVOID) -> DWORD { return 0; };
    EXPECT_EQ(CreateThread(nullptr, 0, proc, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}
