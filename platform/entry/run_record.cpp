// The record of a run.
#include "run_record.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <type_traits>

#include "sim/devices.h"
#include "sim/json_text.h"
#include "sim/programs.h"
#include "sim/unicode.h"
#include "sim/user.h"

namespace sim::entry {
namespace {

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

std::string RunRecorder::record(std::optional<long long> dialog_result, int exit_code) const {
    DialogSnapshot dialog;
    {
        std::lock_guard lock(mutex_);
        if (snapshot_)
            dialog = *snapshot_;
    }
    if (!dialog.window)
        dialog = snapshot_dialog(first_main_dialog(process_));

    auto role = [this](DWORD thread) { return process_.thread_role(thread); };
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

    JsonText out;
    std::string scratch;
    // A UTF-16 member, converted through one buffer.
    auto text_member = [&](std::string_view name, std::u16string_view text) {
        out.key(name);
        scratch.clear();
        append_utf8(scratch, text);
        out.string(scratch);
    };
    auto string_member = [&](std::string_view name, std::string_view text) {
        out.key(name);
        out.string(text);
    };
    auto number_member = [&](std::string_view name, auto value) {
        out.key(name);
        if constexpr (std::is_signed_v<decltype(value)>)
            out.number(static_cast<int64_t>(value));
        else
            out.number(static_cast<uint64_t>(value));
    };

    out.begin_object();
    out.key("dialog_result");
    if (dialog_result)
        out.number(static_cast<int64_t>(*dialog_result));
    else
        out.null();

    out.key("log");
    out.begin_array();
    if (dialog.log) {
        for (const auto& run : dialog.log->runs) {
            out.begin_object();
            text_member("text", run.text);
            string_member("color", hex_color(run.color));
            number_member("t_ms", run.t_ms);
            out.end_object();
        }
    }
    out.end_array();
    text_member("log_text", dialog.log ? std::u16string_view(dialog.log->text) : u"");

    out.key("progress");
    out.begin_object();
    out.key("range");
    if (dialog.progress) {
        out.begin_array();
        out.number(static_cast<int64_t>(dialog.progress->range_low));
        out.number(static_cast<int64_t>(dialog.progress->range_high));
        out.end_array();
    } else {
        out.null();
    }
    out.key("positions");
    out.begin_array();
    if (dialog.progress) {
        for (const auto& position : dialog.progress->positions) {
            out.begin_object();
            number_member("pos", position.pos);
            number_member("t_ms", position.t_ms);
            out.end_object();
        }
    }
    out.end_array();
    out.end_object();

    out.key("message_boxes");
    out.begin_array();
    for (const auto& box : user::message_box_records()) {
        std::string owner = !box.owner                   ? "none"
                            : box.owner == dialog.window ? "dialog"
                                                         : class_of(box.owner);
        out.begin_object();
        text_member("text", box.text);
        text_member("caption", box.caption);
        number_member("type", box.type);
        string_member("owner", owner);
        string_member("thread", role(box.thread));
        number_member("t_ms", box.t_ms);
        out.end_object();
    }
    out.end_array();

    out.key("debug_output");
    out.begin_array();
    for (const auto& line : process_.debug_output().lines()) {
        out.begin_object();
        text_member("text", line.text);
        string_member("thread", role(line.thread));
        number_member("t_ms", line.t_ms);
        out.end_object();
    }
    out.end_array();

    out.key("system_menu");
    out.begin_array();
    for (const auto& item : dialog.system_menu) {
        scratch.clear();
        append_utf8(scratch, item);
        out.string(scratch);
    }
    out.end_array();

    out.key("processes");
    out.begin_array();
    for (const auto& start : process_.subsystem<ProcessStarts>().list()) {
        out.begin_object();
        text_member("path", start.path);
        text_member("command_line", start.command_line);
        string_member("show", start.show);
        number_member("t_ms", start.t_ms);
        out.end_object();
    }
    out.end_array();

    out.key("buttons");
    out.begin_object();
    for (const auto& [id, enabled] : dialog.buttons) {
        out.key(std::to_string(id));
        out.begin_object();
        out.key("enabled");
        out.boolean(enabled);
        out.end_object();
    }
    out.end_object();

    out.key("windows");
    out.begin_array();
    for (const auto& window : windows) {
        out.begin_object();
        text_member("class", window.class_name);
        text_member("caption", window.caption);
        string_member("thread", role(window.thread));
        number_member("t_ms", window.t_ms);
        out.end_object();
    }
    out.end_array();

    out.key("libraries");
    out.begin_array();
    for (const auto& event : process_.modules().events()) {
        out.begin_object();
        string_member("op", event.op);
        text_member("path", event.path);
        string_member("thread", role(event.thread));
        number_member("t_ms", event.t_ms);
        out.end_object();
    }
    out.end_array();

    out.key("driver_updates");
    out.begin_array();
    for (const auto& update : process_.subsystem<DeviceManager>().driver_updates()) {
        out.begin_object();
        text_member("hardware_id", update.hardware_id);
        text_member("inf_path", update.inf_path);
        number_member("flags", update.flags);
        string_member("parent", !update.parent                   ? "none"
                                : update.parent == dialog.window ? "dialog"
                                                                 : class_of(update.parent));
        string_member("reboot_flag", !update.reboot_place_given  ? "none"
                                     : update.reboot_place_false ? "false"
                                                                 : "true");
        number_member("error", update.error);
        string_member("thread", role(update.thread));
        number_member("t_ms", update.t_ms);
        out.end_object();
    }
    out.end_array();

    // Once the program's threads have ended: handles it left open, and closes of handles that
    // were not open (a handle closed twice among them).
    out.key("handles");
    out.begin_object();
    number_member("open", process_.handles().open_count());
    number_member("invalid_closes", process_.handles().invalid_close_count());
    out.end_object();

    // What the program's pauses (Sleep) asked for, in all.
    number_member("pauses_ms", process_.pauses().asked_ms());

    number_member("exit_code", exit_code);
    out.end_object();
    std::string text = out.take();
    text += '\n';
    return text;
}

void write_record(const std::filesystem::path& file, const std::string& record) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(record.data(), static_cast<std::streamsize>(record.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write the record \"" + file.string() + "\"");
}

}  // namespace sim::entry
