// The machine file's value checks and the faults section.
#include "machine_schema.h"

#include <algorithm>
#include <cctype>

#include "sim/unicode.h"

using nlohmann::json;

namespace sim::machine_schema {

namespace {

[[noreturn]] void fail(const std::string& key, const std::string& problem) {
    throw Problem(key, problem);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::vector<uint8_t> parse_hex_bytes(const json& value, const std::string& key) {
    auto text = expect_string(value, key);
    bool digits = std::all_of(text.begin(), text.end(), [](char c) { return hex_digit(c) >= 0; });
    if (!digits || text.size() % 2 != 0)
        fail(key, "expected an even number of hex digits, got " + describe(value));
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(hex_digit(text[i]) * 16 + hex_digit(text[i + 1])));
    return bytes;
}

std::string hex_text(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

bool reserved_path_character(char16_t c) {
    return c < 32 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*' ||
           c == u':' || c == u'/';
}

// A full path on drive C:, with at least one folder and no "." or ".." parts.
std::u16string parse_windows_directory(const json& value, const std::string& key) {
    auto text = from_utf8(expect_string(value, key));
    bool good = text.size() > 3 && (text[0] == u'C' || text[0] == u'c') && text[1] == u':' &&
                text[2] == u'\\';
    if (good) {
        std::u16string_view rest = std::u16string_view(text).substr(3);
        while (!rest.empty() && rest.back() == u'\\')
            rest.remove_suffix(1);
        good = !rest.empty();
        size_t start = 0;
        while (good && start <= rest.size()) {
            size_t end = rest.find(u'\\', start);
            if (end == std::u16string_view::npos)
                end = rest.size();
            auto part = rest.substr(start, end - start);
            good = !part.empty() && part != u"." && part != u".." &&
                   std::none_of(part.begin(), part.end(), reserved_path_character);
            start = end + 1;
        }
    }
    if (!good)
        fail(key, "expected a full path starting with C:\\, got " + describe(value));
    return text;
}

NewdevFault parse_newdev(const json& value, const std::string& key) {
    if (value == "missing")
        return NewdevFault::missing;
    if (value == "no_entry_point")
        return NewdevFault::no_entry_point;
    fail(key, "expected \"missing\" or \"no_entry_point\", got " + describe(value));
}

HardwareIdReadFault parse_hardware_id_read(const json& value, const std::string& key) {
    expect_object(value, key);
    check_keys(value, key, {"error", "raw", "never_grows"});
    int kinds = value.contains("error") + value.contains("raw") + value.contains("never_grows");
    if (kinds != 1)
        fail(key, "expected exactly one of \"error\", \"raw\" and \"never_grows\", got " +
                      describe(value));
    HardwareIdReadFault fault;
    if (value.contains("error"))
        fault.error = expect_u32(value["error"], member_key(key, "error"));
    if (value.contains("raw"))
        fault.raw = parse_hex_bytes(value["raw"], member_key(key, "raw"));
    if (value.contains("never_grows")) {
        auto never_key = member_key(key, "never_grows");
        if (!expect_bool(value["never_grows"], never_key))
            fail(never_key, "expected true, got false");
        fault.never_grows = true;
    }
    return fault;
}

}  // namespace

std::string member_key(const std::string& parent, const std::string& name) {
    bool simple = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
    if (!simple)
        return parent + "[" + json(name).dump() + "]";
    return parent.empty() ? name : parent + "." + name;
}

std::string index_key(const std::string& parent, size_t index) {
    return parent + "[" + std::to_string(index) + "]";
}

std::string describe(const json& value) {
    auto text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() > 60) {
        text.resize(57);
        text += "...";
    }
    return text;
}

const json& expect_object(const json& value, const std::string& key) {
    if (!value.is_object())
        fail(key, "expected an object, got " + describe(value));
    return value;
}

const json& expect_array(const json& value, const std::string& key) {
    if (!value.is_array())
        fail(key, "expected an array, got " + describe(value));
    return value;
}

bool expect_bool(const json& value, const std::string& key) {
    if (!value.is_boolean())
        fail(key, "expected a boolean, got " + describe(value));
    return value.get<bool>();
}

DWORD expect_u32(const json& value, const std::string& key) {
    if (value.is_number_unsigned() && value.get<uint64_t>() <= 0xFFFFFFFFull)
        return static_cast<DWORD>(value.get<uint64_t>());
    if (value.is_string()) {
        auto text = value.get<std::string>();
        if (text.size() > 2 && text.size() <= 10 && text[0] == '0' &&
            (text[1] == 'x' || text[1] == 'X') &&
            std::all_of(text.begin() + 2, text.end(), [](char c) { return hex_digit(c) >= 0; }))
            return static_cast<DWORD>(std::stoul(text.substr(2), nullptr, 16));
    }
    fail(key, "expected an unsigned 32-bit number, got " + describe(value));
}

std::string expect_string(const json& value, const std::string& key) {
    if (!value.is_string())
        fail(key, "expected a string, got " + describe(value));
    return value.get<std::string>();
}

void check_keys(const json& object, const std::string& key,
                std::initializer_list<const char*> known) {
    for (const auto& member : object.items()) {
        const std::string& name = member.key();
        bool listed =
            std::any_of(known.begin(), known.end(), [&](const char* k) { return name == k; });
        if (!listed)
            fail(member_key(key, name), "unknown key");
    }
}

Faults parse_faults(const json& value, const std::string& key) {
    expect_object(value, key);
    check_keys(value, key,
               {"device_set_fails", "hardware_id_read", "newdev", "update_error", "remove_error",
                "restart_required", "thread_start_fails", "process_start_fails",
                "locate_root_fails", "library_search_flags_unsupported", "windows_directory"});
    Faults faults;
    auto flag = [&](const char* name, bool& target) {
        if (value.contains(name))
            target = expect_bool(value[name], member_key(key, name));
    };
    flag("device_set_fails", faults.device_set_fails);
    flag("restart_required", faults.restart_required);
    flag("thread_start_fails", faults.thread_start_fails);
    flag("process_start_fails", faults.process_start_fails);
    flag("locate_root_fails", faults.locate_root_fails);
    flag("library_search_flags_unsupported", faults.library_search_flags_unsupported);
    if (value.contains("hardware_id_read")) {
        auto reads_key = member_key(key, "hardware_id_read");
        const auto& reads = expect_object(value["hardware_id_read"], reads_key);
        for (const auto& [instance_id, fault] : reads.items()) {
            faults.hardware_id_read[from_utf8(instance_id)] =
                parse_hardware_id_read(fault, member_key(reads_key, instance_id));
        }
    }
    if (value.contains("newdev"))
        faults.newdev = parse_newdev(value["newdev"], member_key(key, "newdev"));
    if (value.contains("update_error"))
        faults.update_error = expect_u32(value["update_error"], member_key(key, "update_error"));
    if (value.contains("remove_error"))
        faults.remove_error = expect_u32(value["remove_error"], member_key(key, "remove_error"));
    if (value.contains("windows_directory"))
        faults.windows_directory = parse_windows_directory(value["windows_directory"],
                                                           member_key(key, "windows_directory"));
    return faults;
}

nlohmann::ordered_json faults_to_json(const Faults& faults) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (faults.device_set_fails)
        out["device_set_fails"] = true;
    if (!faults.hardware_id_read.empty()) {
        auto& reads = out["hardware_id_read"];
        for (const auto& [instance_id, fault] : faults.hardware_id_read) {
            auto& entry = reads[to_utf8(instance_id)];
            if (fault.error)
                entry["error"] = *fault.error;
            if (fault.raw)
                entry["raw"] = hex_text(*fault.raw);
            if (fault.never_grows)
                entry["never_grows"] = true;
        }
    }
    if (faults.newdev == NewdevFault::missing)
        out["newdev"] = "missing";
    if (faults.newdev == NewdevFault::no_entry_point)
        out["newdev"] = "no_entry_point";
    if (faults.update_error)
        out["update_error"] = *faults.update_error;
    if (faults.remove_error)
        out["remove_error"] = *faults.remove_error;
    if (faults.restart_required)
        out["restart_required"] = true;
    if (faults.thread_start_fails)
        out["thread_start_fails"] = true;
    if (faults.process_start_fails)
        out["process_start_fails"] = true;
    if (faults.locate_root_fails)
        out["locate_root_fails"] = true;
    if (faults.library_search_flags_unsupported)
        out["library_search_flags_unsupported"] = true;
    if (!faults.windows_directory.empty())
        out["windows_directory"] = to_utf8(faults.windows_directory);
    return out;
}

}  // namespace sim::machine_schema

const sim::HardwareIdReadFault* sim::Faults::hardware_id_read_for(
    std::u16string_view instance_id) const {
    for (const auto& [id, fault] : hardware_id_read) {
        if (iequals(id, instance_id))
            return &fault;
    }
    return nullptr;
}
