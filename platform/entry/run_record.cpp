// The record of a run.
#include "run_record.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "sim/devices.h"
#include "sim/programs.h"
#include "sim/unicode.h"
#include "sim/user.h"

namespace sim::entry {
namespace {

using json = nlohmann::ordered_json;

constexpr int kInstallButton = 1000;
constexpr int kUninstallButton = 1001;
constexpr int kLogControl = 1002;
constexpr int kProgressControl = 1003;

std::string utf8(std::u16string_view text) {
    return to_utf8(text);
}

std::string hex_color(COLORREF color) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(color & 0xFFFFFF));
    return text;
}

bool is_message_box(HWND window, const std::vector<user::MessageBoxRecord>& boxes) {
    for (const auto& box : boxes) {
        if (box.hwnd == window)
            return true;
    }
    return false;
}

// The dialog's child with that id: the live one, else the last control recorded.
HWND control_of(HWND dialog, int id, const std::vector<controls::ControlRecord>& recorded) {
    if (IsWindow(dialog)) {
        if (HWND live = GetDlgItem(dialog, id))
            return live;
    }
    HWND found = nullptr;
    for (const auto& control : recorded) {
        if (control.parent == dialog && control.control_id == id)
            found = control.window;
    }
    return found;
}

std::vector<std::u16string> live_system_menu(HWND dialog) {
    std::vector<std::u16string> items;
    HMENU menu = GetSystemMenu(dialog, FALSE);
    int count = menu ? GetMenuItemCount(menu) : 0;
    for (int i = 0; i < count; ++i) {
        UINT position = static_cast<UINT>(i);
        if (GetMenuState(menu, position, MF_BYPOSITION) & MF_SEPARATOR) {
            items.emplace_back();
            continue;
        }
        int length = GetMenuStringW(menu, position, nullptr, 0, MF_BYPOSITION);
        std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
        int copied = GetMenuStringW(menu, position, text.data(), static_cast<int>(text.size()),
                                    MF_BYPOSITION);
        text.resize(static_cast<size_t>(std::max(copied, 0)));
        items.push_back(std::move(text));
    }
    return items;
}

}  // namespace

DialogSnapshot snapshot_dialog(HWND dialog) {
    DialogSnapshot snapshot;
    snapshot.window = dialog;
    if (!dialog)
        return snapshot;
    const auto recorded = controls::controls();

    if (IsWindow(dialog)) {
        snapshot.system_menu = live_system_menu(dialog);
    } else {
        for (const auto& menu : user::system_menu_records()) {
            if (menu.hwnd == dialog)
                snapshot.system_menu = menu.items;
        }
    }

    for (int id : {kInstallButton, kUninstallButton}) {
        HWND button = control_of(dialog, id, recorded);
        if (!button)
            continue;
        if (IsWindow(button)) {
            snapshot.buttons[id] = IsWindowEnabled(button) != FALSE;
        } else if (auto record = controls::control(button)) {
            snapshot.buttons[id] = record->enabled;
        }
    }

    if (HWND log = control_of(dialog, kLogControl, recorded))
        snapshot.log = controls::rich_edit(log);
    if (HWND bar = control_of(dialog, kProgressControl, recorded))
        snapshot.progress = controls::progress_bar(bar);
    return snapshot;
}

HWND first_main_dialog(Process& process) {
    auto boxes = user::message_box_records();
    for (const auto& window : user::window_records()) {
        if (window.thread == process.main_thread_id() && window.class_name == u"#32770" &&
            !is_message_box(window.hwnd, boxes))
            return window.hwnd;
    }
    return nullptr;
}

void RunRecorder::take_snapshot(HWND dialog) {
    DialogSnapshot snapshot = snapshot_dialog(dialog);
    std::lock_guard lock(mutex_);
    if (!snapshot_)
        snapshot_ = std::move(snapshot);
}

bool RunRecorder::has_snapshot() const {
    std::lock_guard lock(mutex_);
    return snapshot_.has_value();
}

json RunRecorder::record(std::optional<long long> dialog_result, int exit_code) const {
    DialogSnapshot dialog;
    {
        std::lock_guard lock(mutex_);
        if (snapshot_)
            dialog = *snapshot_;
    }
    if (!dialog.window)
        dialog = snapshot_dialog(first_main_dialog(process_));

    auto role = [this](DWORD thread) { return std::string(process_.thread_role(thread)); };
    auto windows = user::window_records();
    auto class_of = [&](HWND window) -> std::string {
        for (const auto& w : windows) {
            if (w.hwnd == window)
                return utf8(w.class_name);
        }
        if (auto control = controls::control(window))
            return utf8(control->class_name);
        WCHAR name[64] = {};
        int length = GetClassNameW(window, name, 64);
        return utf8(std::u16string_view(name, length > 0 ? static_cast<size_t>(length) : 0));
    };

    json record;
    record["dialog_result"] = dialog_result ? json(*dialog_result) : json(nullptr);

    json log = json::array();
    if (dialog.log) {
        for (const auto& run : dialog.log->runs)
            log.push_back(
                {{"text", utf8(run.text)}, {"color", hex_color(run.color)}, {"t_ms", run.t_ms}});
    }
    record["log"] = std::move(log);
    record["log_text"] = dialog.log ? utf8(dialog.log->text) : std::string();

    json progress;
    json positions = json::array();
    if (dialog.progress) {
        progress["range"] = json::array({dialog.progress->range_low, dialog.progress->range_high});
        for (const auto& position : dialog.progress->positions)
            positions.push_back({{"pos", position.pos}, {"t_ms", position.t_ms}});
    } else {
        progress["range"] = nullptr;
    }
    progress["positions"] = std::move(positions);
    record["progress"] = std::move(progress);

    json boxes = json::array();
    for (const auto& box : user::message_box_records()) {
        std::string owner = !box.owner                   ? "none"
                            : box.owner == dialog.window ? "dialog"
                                                         : class_of(box.owner);
        boxes.push_back({{"text", utf8(box.text)},
                         {"caption", utf8(box.caption)},
                         {"type", box.type},
                         {"owner", owner},
                         {"thread", role(box.thread)},
                         {"t_ms", box.t_ms}});
    }
    record["message_boxes"] = std::move(boxes);

    json debug = json::array();
    for (const auto& line : process_.debug_output().lines())
        debug.push_back(
            {{"text", utf8(line.text)}, {"thread", role(line.thread)}, {"t_ms", line.t_ms}});
    record["debug_output"] = std::move(debug);

    json menu = json::array();
    for (const auto& item : dialog.system_menu)
        menu.push_back(utf8(item));
    record["system_menu"] = std::move(menu);

    json processes = json::array();
    for (const auto& start : process_.subsystem<ProcessStarts>().list())
        processes.push_back({{"path", utf8(start.path)},
                             {"command_line", utf8(start.command_line)},
                             {"show", start.show},
                             {"t_ms", start.t_ms}});
    record["processes"] = std::move(processes);

    json buttons = json::object();
    for (const auto& [id, enabled] : dialog.buttons)
        buttons[std::to_string(id)] = {{"enabled", enabled}};
    record["buttons"] = std::move(buttons);

    json top_levels = json::array();
    for (const auto& window : windows)
        top_levels.push_back({{"class", utf8(window.class_name)},
                              {"caption", utf8(window.caption)},
                              {"thread", role(window.thread)},
                              {"t_ms", window.t_ms}});
    record["windows"] = std::move(top_levels);

    json libraries = json::array();
    for (const auto& event : process_.modules().events())
        libraries.push_back({{"op", event.op},
                             {"path", utf8(event.path)},
                             {"thread", role(event.thread)},
                             {"t_ms", event.t_ms}});
    record["libraries"] = std::move(libraries);

    json updates = json::array();
    for (const auto& update : process_.subsystem<DeviceManager>().driver_updates())
        updates.push_back({{"hardware_id", utf8(update.hardware_id)},
                           {"inf_path", utf8(update.inf_path)},
                           {"flags", update.flags},
                           {"parent", !update.parent                   ? "none"
                                      : update.parent == dialog.window ? "dialog"
                                                                       : class_of(update.parent)},
                           {"reboot_flag", !update.reboot_place_given  ? "none"
                                           : update.reboot_place_false ? "false"
                                                                       : "true"},
                           {"error", update.error},
                           {"thread", role(update.thread)},
                           {"t_ms", update.t_ms}});
    record["driver_updates"] = std::move(updates);

    // Once the program's threads have ended: handles it left open, and closes of handles that
    // were not open (a handle closed twice among them).
    record["handles"] = {{"open", process_.handles().open_count()},
                         {"invalid_closes", process_.handles().invalid_close_count()}};

    // What the program's pauses (Sleep) asked for, in all.
    record["pauses_ms"] = process_.pauses().asked_ms();

    record["exit_code"] = exit_code;
    return record;
}

void write_record(const std::filesystem::path& file, const json& record) {
    std::string text = record.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write the record \"" + file.string() + "\"");
}

}  // namespace sim::entry
