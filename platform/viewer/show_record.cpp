// Prints a run record (Velmora --record FILE) as a person reads it: the log pane in its colours,
// the progress bar's positions and the message boxes.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// The log's COLORREF (0x00BBGGRR) as a 24-bit terminal colour.
std::string ansi_color(const std::string& colorref) {
    unsigned long value = std::stoul(colorref, nullptr, 16);
    unsigned red = value & 0xFF, green = (value >> 8) & 0xFF, blue = (value >> 16) & 0xFF;
    // Near-black text would vanish on a dark terminal: show it in the terminal's own colour.
    if (red < 0x40 && green < 0x40 && blue < 0x40)
        return "\x1b[0m";
    return "\x1b[38;2;" + std::to_string(red) + ";" + std::to_string(green) + ";" +
           std::to_string(blue) + "m";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: velmora-show RECORD.json\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "velmora-show: cannot read " << argv[1] << "\n";
        return 2;
    }
    nlohmann::json record;
    try {
        record = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& error) {
        std::cerr << "velmora-show: " << argv[1] << ": " << error.what() << "\n";
        return 2;
    }
    const bool color = isatty(STDOUT_FILENO);

    std::cout << "Log:\n";
    for (const auto& run : record.value("log", nlohmann::json::array())) {
        std::string text = run.value("text", "");
        if (color)
            std::cout << ansi_color(run.value("color", "0x000000"));
        std::cout << text;
        if (color)
            std::cout << "\x1b[0m";
    }
    std::cout << "\nProgress:";
    for (const auto& position : record["progress"].value("positions", nlohmann::json::array())) {
        std::cout << " " << position.value("pos", 0);
    }
    std::cout << "\n";
    for (const auto& box : record.value("message_boxes", nlohmann::json::array())) {
        std::cout << "Message box [" << box.value("caption", "") << "]: " << box.value("text", "")
                  << "\n";
    }
    for (const auto& process : record.value("processes", nlohmann::json::array())) {
        std::cout << "Started: " << process.value("command_line", "") << "\n";
    }
    // A record made from outside the process (under Wine) cannot see the dialog's result.
    std::cout << "Dialog result: "
              << (record.value("dialog_result_observed", true)
                      ? record.value("dialog_result", nlohmann::json()).dump()
                      : "not observed under Wine")
              << ", exit code: " << record.value("exit_code", -1) << "\n";
    return 0;
}
