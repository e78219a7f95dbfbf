#include "app_fixture.h"

#include <fstream>

#include "sim/test_driver.h"

void ProgramTest::SetUp() {
    machine_ = dir_.path() / "machine";
    folder_ = dir_.path() / "package";
    std::filesystem::create_directories(folder_);
}

void ProgramTest::TearDown() {
    if (!ended_)
        close_and_wait();
}

void ProgramTest::start(const std::string& machine_json, const std::string& steps) {
    std::filesystem::create_directories(machine_);
    std::ofstream(machine_ / "machine.json") << machine_json;
    sim::ProgramOptions options;
    options.machine = machine_;
    if (!steps.empty())
        options.user = sim::parse_steps(steps);
    sim::RunSettings settings;
    settings.exit_when_stuck = false;
    ended_ = false;
    program_ = std::thread([this, options, settings] {
        std::error_code error;
        std::filesystem::current_path(folder_, error);
        exit_code_ = sim::run_program(options, folder_ / "Velmora", settings);
    });
    dialog_ = sim::test::wait_for_window(u"#32770", u"Velmora", std::chrono::seconds(20));
    ASSERT_NE(dialog_, nullptr);
    // Initialised once the focus is on the first tab stop, the Install button.
    ASSERT_TRUE(sim::test::wait_until([this] {
        HWND install = sim::test::find_control(dialog_, IDC_BTN_INSTALL);
        return install != nullptr && sim::test::focused_window() == install;
    }));
}

int ProgramTest::close_and_wait() {
    if (dialog_)
        sim::test::close_window(dialog_);
    return wait_for_end();
}

int ProgramTest::wait_for_end() {
    if (program_.joinable())
        program_.join();
    ended_ = true;
    return exit_code_;
}

COrvellInstallDlg* ProgramTest::dialog_object() const {
    return static_cast<COrvellInstallDlg*>(AfxGetApp()->m_pMainWnd);
}

HWND ProgramTest::control(int id) const {
    return sim::test::find_control(dialog_, id);
}
