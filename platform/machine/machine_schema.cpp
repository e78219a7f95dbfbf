// The machine file's value checks, the faults section and the device list.
#include "machine_schema.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <unordered_map>

#include "sim/unicode.h"
#include "sim/windows_path.h"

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

// In the Windows directory's path, / is no separator: it is refused with the reserved characters.
bool reserved_path_character(char16_t c) {
    return windows_path::is_reserved_character(c) || c == u'/';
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

const char* const kDeviceKeys[] = {"instance_id", "hardware_ids", "compatible_ids",
                                   "class",       "present",      "driver",
                                   "children",    "com_name",     "left_behind"};

std::vector<std::u16string> id_list(const json& value, const std::string& key) {
    if (!value.is_array())
        fail(key, "expected an array of strings, got " + describe(value));
    std::vector<std::u16string> ids;
    ids.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const auto& item = value[i];
        if (!item.is_string() || item.get_ref<const std::string&>().empty())
            fail(key + "[" + std::to_string(i) + "]",
                 "expected a non-empty string, got " + describe(item));
        ids.push_back(from_utf8(item.get_ref<const std::string&>()));
    }
    return ids;
}

// Reads the devices of a list with the instance ids and COM names that every device of the file
// must not share.
struct DeviceReader {
    std::unordered_map<std::u16string, std::string> ids;  // upper-cased id -> key of its device
    std::unordered_map<unsigned, std::string> com_names;  // COM number -> key of its device

    DeviceDescription read(const json& value, const std::string& at) {
        if (!value.is_object())
            fail(at, "expected an object, got " + describe(value));
        DeviceDescription device;
        if (!value.contains("instance_id"))
            fail(at + ".instance_id", "missing (every device needs one)");
        const auto& id = value["instance_id"];
        if (!id.is_string() || id.get_ref<const std::string&>().empty())
            fail(at + ".instance_id", "expected a non-empty string, got " + describe(id));
        device.instance_id = from_utf8(id.get_ref<const std::string&>());
        // From here on the key names the device by its instance id too.
        const std::string key = at + " (" + id.get_ref<const std::string&>() + ")";
        auto [where, fresh] = ids.emplace(to_upper(device.instance_id), at);
        if (!fresh)
            fail(key + ".instance_id", "the same instance id as " + where->second);

        for (const auto& member : value.items()) {
            const std::string& name = member.key();
            bool known = std::any_of(std::begin(kDeviceKeys), std::end(kDeviceKeys),
                                     [&](const char* k) { return name == k; });
            if (!known)
                fail(key + "." + name, "unknown key");
        }
        if (value.contains("hardware_ids") && !value["hardware_ids"].is_null())
            device.hardware_ids = id_list(value["hardware_ids"], key + ".hardware_ids");
        if (value.contains("compatible_ids") && !value["compatible_ids"].is_null())
            device.compatible_ids = id_list(value["compatible_ids"], key + ".compatible_ids");
        if (value.contains("class")) {
            const auto& cls = value["class"];
            if (!cls.is_string())
                fail(key + ".class", "expected a string, got " + describe(cls));
            device.class_name = from_utf8(cls.get_ref<const std::string&>());
        }
        if (value.contains("present")) {
            const auto& present = value["present"];
            if (!present.is_boolean())
                fail(key + ".present", "expected a boolean, got " + describe(present));
            device.present = present.get<bool>();
        }
        if (value.contains("left_behind")) {
            const auto& left = value["left_behind"];
            if (!left.is_boolean())
                fail(key + ".left_behind", "expected a boolean, got " + describe(left));
            device.left_behind = left.get<bool>();
        }
        if (value.contains("driver") && !value["driver"].is_null()) {
            const auto& driver = value["driver"];
            auto text = driver.is_string() ? from_utf8(driver.get_ref<const std::string&>())
                                           : std::u16string();
            if (!is_oem_inf_name(text))
                fail(key + ".driver",
                     "expected an OEM INF name such as \"oem3.inf\" or null, got " +
                         describe(driver));
            device.driver = text;
        }
        if (value.contains("com_name") && !value["com_name"].is_null()) {
            const auto& com = value["com_name"];
            auto text =
                com.is_string() ? from_utf8(com.get_ref<const std::string&>()) : std::u16string();
            unsigned n = com_port_number(text);
            if (n == 0)
                fail(key + ".com_name",
                     "expected a port name COM1 to COM4096, got " + describe(com));
            auto [other, unused] = com_names.emplace(n, key);
            if (!unused)
                fail(key + ".com_name", "the same COM name as " + other->second);
            device.com_name = text;
        }
        if (value.contains("children")) {
            const auto& children = value["children"];
            if (!children.is_array())
                fail(key + ".children", "expected an array, got " + describe(children));
            device.children.reserve(children.size());
            for (size_t i = 0; i < children.size(); ++i)
                device.children.push_back(
                    read(children[i], key + ".children[" + std::to_string(i) + "]"));
        }
        return device;
    }
};

nlohmann::ordered_json device_to_json(const DeviceDescription& device) {
    using Json = nlohmann::ordered_json;
    Json out = Json::object();
    out["instance_id"] = to_utf8(device.instance_id);
    Json ids = Json::array();
    for (const auto& id : device.hardware_ids)
        ids.push_back(to_utf8(id));
    out["hardware_ids"] = std::move(ids);
    if (!device.compatible_ids.empty()) {
        Json compatible = Json::array();
        for (const auto& id : device.compatible_ids)
            compatible.push_back(to_utf8(id));
        out["compatible_ids"] = std::move(compatible);
    }
    out["class"] = to_utf8(device.class_name);
    out["present"] = device.present;
    if (device.left_behind)
        out["left_behind"] = true;
    out["driver"] = device.driver ? Json(to_utf8(*device.driver)) : Json(nullptr);
    if (device.com_name)
        out["com_name"] = to_utf8(*device.com_name);
    if (!device.children.empty()) {
        Json children = Json::array();
        for (const auto& child : device.children)
            children.push_back(device_to_json(child));
        out["children"] = std::move(children);
    }
    return out;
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

std::vector<DeviceDescription> parse_devices(const json& value, const std::string& key) {
    if (!value.is_array())
        fail(key, "expected an array, got " + describe(value));
    DeviceReader reader;
    std::vector<DeviceDescription> devices;
    devices.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i)
        devices.push_back(reader.read(value[i], index_key(key, i)));
    return devices;
}

nlohmann::ordered_json devices_to_json(const std::vector<DeviceDescription>& devices) {
    auto out = nlohmann::ordered_json::array();
    for (const auto& device : devices)
        out.push_back(device_to_json(device));
    return out;
}

namespace {

void write_device(JsonText& out, const DeviceDescription& device, std::string& scratch) {
    auto text = [&](std::u16string_view value) {
        scratch.clear();
        append_utf8(scratch, value);
        out.string(scratch);
    };
    auto list = [&](const std::vector<std::u16string>& ids) {
        out.begin_array();
        for (const auto& id : ids)
            text(id);
        out.end_array();
    };
    out.begin_object();
    out.key("instance_id");
    text(device.instance_id);
    out.key("hardware_ids");
    list(device.hardware_ids);
    if (!device.compatible_ids.empty()) {
        out.key("compatible_ids");
        list(device.compatible_ids);
    }
    out.key("class");
    text(device.class_name);
    out.key("present");
    out.boolean(device.present);
    if (device.left_behind) {
        out.key("left_behind");
        out.boolean(true);
    }
    out.key("driver");
    if (device.driver)
        text(*device.driver);
    else
        out.null();
    if (device.com_name) {
        out.key("com_name");
        text(*device.com_name);
    }
    if (!device.children.empty()) {
        out.key("children");
        out.begin_array();
        for (const auto& child : device.children)
            write_device(out, child, scratch);
        out.end_array();
    }
    out.end_object();
}

}  // namespace

void write_devices(JsonText& out, const std::vector<DeviceDescription>& devices) {
    std::string scratch;
    out.begin_array();
    for (const auto& device : devices)
        write_device(out, device, scratch);
    out.end_array();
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

bool sim::is_oem_inf_name(std::u16string_view name) {
    if (name.size() < 8 || !iequals(name.substr(0, 3), u"oem") ||
        !iequals(name.substr(name.size() - 4), u".inf"))
        return false;
    auto digits = name.substr(3, name.size() - 7);
    return std::all_of(digits.begin(), digits.end(),
                       [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

unsigned sim::com_port_number(std::u16string_view name) {
    if (name.size() < 4 || name.size() > 7 || !iequals(name.substr(0, 3), u"COM"))
        return 0;
    unsigned n = 0;
    for (char16_t c : name.substr(3)) {
        if (c < u'0' || c > u'9')
            return 0;
        n = n * 10 + static_cast<unsigned>(c - u'0');
    }
    return name[3] == u'0' || n > kLastComNumber ? 0 : n;
}

const sim::HardwareIdReadFault* sim::Faults::hardware_id_read_for(
    std::u16string_view instance_id) const {
    for (const auto& [id, fault] : hardware_id_read) {
        if (iequals(id, instance_id))
            return &fault;
    }
    return nullptr;
}
