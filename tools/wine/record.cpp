// The record of a run under Wine.
#include "record.h"

#include <fstream>
#include <stdexcept>

#include "text.h"

namespace wine_tools {
namespace {

using json = nlohmann::ordered_json;

std::string hex_color(COLORREF color) {
    char text[16];
    wsprintfA(text, "0x%06X", static_cast<unsigned>(color & 0xFFFFFF));
    return text;
}

// RichEdit 2.0 keeps each line feed the program wrote as a paragraph mark, "\r"; the record
// gives the text as it was written.
std::string log_text(std::wstring text) {
    for (auto& c : text) {
        if (c == L'\r')
            c = L'\n';
    }
    return utf8(text);
}

}  // namespace

json make_record(const Debuggee& debuggee, const Watch& watch, std::optional<DWORD> exit_code) {
    DWORD main_thread = debuggee.main_thread();
    auto role = [&](DWORD thread) { return thread == main_thread ? "main" : "worker"; };
    HWND dialog = watch.dialog();
    json record;
    // The value the dialog ended with stays inside the process; the record says it was not seen
    // rather than leave readers to take its absence for a run that gave none.
    record["dialog_result_observed"] = false;

    json log = json::array();
    for (const auto& run : watch.log_runs())
        log.push_back({{"text", log_text(run.text)}, {"color", hex_color(run.color)}});
    record["log"] = std::move(log);
    if (auto text = watch.log_text())
        record["log_text"] = log_text(*text);

    json progress;
    if (auto range = watch.range())
        progress["range"] = json::array({range->first, range->second});
    json positions = json::array();
    for (const auto& position : watch.positions())
        positions.push_back({{"pos", position.pos}, {"t_ms", position.t_ms}});
    progress["positions"] = std::move(positions);
    record["progress"] = std::move(progress);

    json boxes = json::array();
    for (const auto& box : watch.message_boxes()) {
        json entry;
        entry["text"] = utf8(box.text);
        entry["caption"] = utf8(box.caption);
        if (box.type)
            entry["type"] = *box.type;
        entry["owner"] = !box.owner            ? "none"
                         : box.owner == dialog ? "dialog"
                                               : utf8(class_name(box.owner));
        entry["thread"] = role(box.thread);
        entry["t_ms"] = box.t_ms;
        boxes.push_back(std::move(entry));
    }
    record["message_boxes"] = std::move(boxes);

    json debug = json::array();
    for (const auto& line : debuggee.debug_strings())
        debug.push_back(
            {{"text", utf8(line.text)}, {"thread", role(line.thread)}, {"t_ms", line.t_ms}});
    record["debug_output"] = std::move(debug);

    auto menu = watch.system_menu();
    if (!menu.empty()) {
        json items = json::array();
        for (const auto& item : menu)
            items.push_back(utf8(item));
        record["system_menu"] = std::move(items);
    }

    json processes = json::array();
    for (const auto& process : watch.processes()) {
        json entry;
        entry["path"] = utf8(process.path);
        if (process.command_line)
            entry["command_line"] = utf8(*process.command_line);
        if (process.hidden)
            entry["show"] = *process.hidden ? "hide" : "show";
        entry["t_ms"] = process.t_ms;
        processes.push_back(std::move(entry));
    }
    record["processes"] = std::move(processes);

    json buttons = json::object();
    for (const auto& [id, enabled] : watch.buttons())
        buttons[std::to_string(id)] = {{"enabled", enabled}};
    record["buttons"] = std::move(buttons);

    json windows = json::array();
    for (const auto& window : watch.windows())
        windows.push_back({{"class", utf8(window.class_name)},
                           {"caption", utf8(window.caption)},
                           {"thread", role(window.thread)},
                           {"t_ms", window.t_ms}});
    record["windows"] = std::move(windows);

    json libraries = json::array();
    for (const auto& library : debuggee.libraries())
        libraries.push_back({{"op", library.load ? "load" : "free"},
                             {"path", utf8(library.path)},
                             {"thread", role(library.thread)},
                             {"t_ms", library.t_ms}});
    record["libraries"] = std::move(libraries);

    if (exit_code)
        record["exit_code"] = *exit_code;
    return record;
}

void write_json(const std::filesystem::path& file, const nlohmann::ordered_json& json) {
    std::ofstream out(file, std::ios::binary);
    out << json.dump(2) << "\n";
    if (!out)
        throw std::runtime_error(file.string() + ": cannot be written");
}

}  // namespace wine_tools
