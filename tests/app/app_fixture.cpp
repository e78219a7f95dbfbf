#include "app_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "sim/test_driver.h"

void ProgramTest::SetUp() {
    machine_ = dir_.path() / "machine";
    folder_ = dir_.path() / "package";
    std::filesystem::create_directories(folder_);
}

void ProgramTest::TearDown() {
    if (ended_)
        return;
    // A case that failed may leave boxes open over the dialog: end the program at once.
    if (HasFailure()) {
        end_by_force();
        wait_for_end();
    } else {
        close_and_wait();
    }
}

// Answers every message box, closes every other window of the program and then the dialog,
// until the program ends; a program that still runs after that ends the test process, so that a
// failure shows at once and not at the suite's time limit.
void ProgramTest::end_by_force() {
    bool ended = sim::test::wait_until(
        [this] {
            if (done_)
                return true;
            for (HWND box : sim::test::message_boxes())
                sim::test::answer_message_box(box, IDOK);
            for (HWND window : sim::test::top_level_windows()) {
                if (window != dialog_ && IsWindow(window) && IsWindowEnabled(window))
                    sim::test::close_window(window);
            }
            if (dialog_ && IsWindow(dialog_) && IsWindowEnabled(dialog_))
                sim::test::close_window(dialog_);
            return sim::test::wait_until([this] { return done_.load(); },
                                         std::chrono::milliseconds(500));
        },
        std::chrono::seconds(20));
    if (!ended) {
        std::fprintf(stderr, "the program did not end: its thread is stuck\n");
        std::fflush(nullptr);
        std::_Exit(1);
    }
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
    done_ = false;
    program_ = std::thread([this, options, settings] {
        std::error_code error;
        std::filesystem::current_path(folder_, error);
        exit_code_ = sim::run_program(options, folder_ / "Velmora", settings);
        done_ = true;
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
    // Long enough for a run under way to end by itself (the dialog stays open until then); after
    // a failure, whatever the case left open is closed at once.
    const auto limit = HasFailure() ? std::chrono::seconds(2) : std::chrono::seconds(40);
    if (!sim::test::wait_until([this] { return done_.load(); }, limit)) {
        ADD_FAILURE() << "the program did not end when its dialog was closed";
        end_by_force();
    }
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
