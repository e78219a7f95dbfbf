// Reading machine.json. A file as the machine writes it is read in one pass, straight from the
// parser's events into the description; any other file is read again by the checking reader,
// which builds the whole value first and names the problem it finds.
#include "machine_file.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "json_reader.h"
#include "machine_schema.h"
#include "sim/unicode.h"

using nlohmann::json;

namespace sim::machine_schema {
namespace {

// The top level and user's checks, shared by both ways.
void check_top_level(const json& root) {
    if (!root.is_object())
        throw Problem("(top level)", "expected an object, got " + describe(root));
    check_keys(root, "", {"user", "devices", "faults"});
}

bool read_user(const json& user) {
    expect_object(user, "user");
    check_keys(user, "user", {"admin"});
    return user.contains("admin") ? expect_bool(user["admin"], "user.admin") : true;
}

enum class Field : uint8_t {
    none,
    instance_id,
    hardware_ids,
    compatible_ids,
    class_name,
    present,
    left_behind,
    driver,
    com_name,
    children,
};

Field device_field(std::string_view name) {
    static constexpr std::pair<std::string_view, Field> kFields[] = {
        {"instance_id", Field::instance_id},
        {"hardware_ids", Field::hardware_ids},
        {"compatible_ids", Field::compatible_ids},
        {"class", Field::class_name},
        {"present", Field::present},
        {"left_behind", Field::left_behind},
        {"driver", Field::driver},
        {"com_name", Field::com_name},
        {"children", Field::children},
    };
    for (const auto& [text, field] : kFields) {
        if (text == name)
            return field;
    }
    return Field::none;
}

enum class TopKey : uint8_t { none, user, devices, faults };

// The parser's events straight into the description. Every handler returns false, which ends the
// parse, at the first event that is not part of a file it takes: the checking reader then reads the
// file again and names what is wrong, or takes the form this one leaves to it.
class DirectReader final : public nlohmann::json_sax<json> {
public:
    // Room is made for as many devices as the text names instance ids, so that the list is not
    // moved while it grows.
    explicit DirectReader(std::string_view text) {
        size_t ids = 0;
        for (size_t at = text.find("\"instance_id\""); at != std::string_view::npos;
             at = text.find("\"instance_id\"", at + 1))
            ++ids;
        description_.devices.reserve(ids);
    }

    // A document that is not an object is the checking reader's to name.
    bool null() override {
        if (stack_.empty())
            return false;
        if (top().kind == Kind::capture || top().kind == Kind::top)
            return put(json(nullptr));
        if (top().kind != Kind::device)
            return false;
        switch (top().field) {
            case Field::hardware_ids:
            case Field::compatible_ids:
            case Field::driver:
            case Field::com_name:
                return true;  // absent
            default:
                return false;
        }
    }
    bool boolean(bool value) override {
        if (stack_.empty())
            return false;
        if (top().kind != Kind::device)
            return put(json(value));
        DeviceDescription& device = *top().device;
        if (top().field == Field::present)
            device.present = value;
        else if (top().field == Field::left_behind)
            device.left_behind = value;
        else
            return false;
        return true;
    }
    bool number_integer(number_integer_t value) override { return put(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return put(json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return put(json(value)); }
    bool binary(binary_t&) override { return false; }

    bool string(string_t& value) override {
        if (stack_.empty())
            return false;
        Frame& frame = top();
        if (frame.kind == Kind::ids) {
            if (value.empty())
                return false;
            frame.ids->push_back(from_utf8(value));
            return true;
        }
        if (frame.kind != Kind::device)
            return put(json(std::move(value)));
        DeviceDescription& device = *frame.device;
        switch (frame.field) {
            case Field::instance_id: {
                if (value.empty())
                    return false;
                device.instance_id = from_utf8(value);
                return true;
            }
            case Field::class_name:
                device.class_name = from_utf8(value);
                return true;
            case Field::driver: {
                auto driver = from_utf8(value);
                if (!is_oem_inf_name(driver))
                    return false;
                device.driver = std::move(driver);
                return true;
            }
            case Field::com_name: {
                auto name = from_utf8(value);
                unsigned number = com_port_number(name);
                if (number == 0 || !com_numbers_.insert(number).second)
                    return false;
                device.com_name = std::move(name);
                return true;
            }
            default:
                return false;
        }
    }

    bool start_object(std::size_t) override {
        if (stack_.size() >= kMaxNesting)
            return false;
        if (stack_.empty()) {
            stack_.emplace_back(Kind::top);
            return true;
        }
        Frame& frame = top();
        switch (frame.kind) {
            case Kind::devices: {
                // The frame goes with a push that moves the stack: its device is taken first.
                DeviceDescription* device = &frame.list->emplace_back();
                stack_.emplace_back(Kind::device);
                stack_.back().device = device;
                return true;
            }
            case Kind::top:
            case Kind::capture:
                return open_capture(json::object());
            default:
                return false;
        }
    }

    bool start_array(std::size_t) override {
        if (stack_.size() >= kMaxNesting || stack_.empty())
            return false;
        Frame& frame = top();
        if (frame.kind == Kind::top) {
            if (frame.top_key != TopKey::devices)
                return open_capture(json::array());
            stack_.emplace_back(Kind::devices);
            stack_.back().list = &description_.devices;
            return true;
        }
        if (frame.kind == Kind::capture)
            return open_capture(json::array());
        if (frame.kind != Kind::device)
            return false;
        DeviceDescription& device = *frame.device;
        switch (frame.field) {
            case Field::hardware_ids:
                stack_.emplace_back(Kind::ids);
                stack_.back().ids = &device.hardware_ids;
                return true;
            case Field::compatible_ids:
                stack_.emplace_back(Kind::ids);
                stack_.back().ids = &device.compatible_ids;
                return true;
            case Field::children:
                stack_.emplace_back(Kind::devices);
                stack_.back().list = &device.children;
                return true;
            default:
                return false;
        }
    }

    bool key(string_t& name) override {
        Frame& frame = top();
        switch (frame.kind) {
            case Kind::device: {
                frame.field = device_field(name);
                const unsigned bit = 1u << static_cast<unsigned>(frame.field);
                if (frame.field == Field::none || (frame.seen & bit))
                    return false;
                frame.seen |= bit;
                return true;
            }
            case Kind::top: {
                frame.top_key = name == "user"      ? TopKey::user
                                : name == "devices" ? TopKey::devices
                                : name == "faults"  ? TopKey::faults
                                                    : TopKey::none;
                const unsigned bit = 1u << static_cast<unsigned>(frame.top_key);
                if (frame.top_key == TopKey::none || (frame.seen & bit))
                    return false;
                frame.seen |= bit;
                return true;
            }
            case Kind::capture:
                if (frame.value->contains(name))
                    return false;
                frame.name = std::move(name);
                return true;
            default:
                return false;
        }
    }

    bool end_object() override {
        const Frame& frame = top();
        if (frame.kind == Kind::device &&
            !(frame.seen & (1u << static_cast<unsigned>(Field::instance_id))))
            return false;
        stack_.pop_back();
        return true;
    }
    bool end_array() override {
        stack_.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

    MachineDescription take() {
        if (user_)
            description_.user_admin = read_user(*user_);
        if (faults_)
            description_.faults = parse_faults(*faults_, "faults");
        return std::move(description_);
    }

private:
    enum class Kind : uint8_t { top, devices, device, ids, capture };
    struct Frame {
        explicit Frame(Kind kind) : kind(kind) {}
        Kind kind;
        // top and device: the member being read and the members seen, one bit each
        TopKey top_key = TopKey::none;
        Field field = Field::none;
        unsigned seen = 0;
        DeviceDescription* device = nullptr;             // device
        std::vector<DeviceDescription>* list = nullptr;  // devices
        std::vector<std::u16string>* ids = nullptr;      // ids
        json* value = nullptr;                           // capture: the container being filled
        std::string name;                                // ... and its member being read
    };

    Frame& top() { return stack_.back(); }

    // A value of "user" or "faults", or within one, kept whole for their checks. Its place stays
    // put while it is being filled, since its container takes no other value meanwhile.
    json* place(json value) {
        Frame& frame = top();
        if (frame.kind == Kind::top) {
            auto& slot = frame.top_key == TopKey::user ? user_ : faults_;
            slot = std::move(value);
            return &*slot;
        }
        if (frame.value->is_array()) {
            frame.value->push_back(std::move(value));
            return &frame.value->back();
        }
        json& member = (*frame.value)[frame.name];
        member = std::move(value);
        return &member;
    }
    bool put(json value) {
        if (stack_.empty())
            return false;
        const Kind kind = top().kind;
        if (kind != Kind::capture && (kind != Kind::top || top().top_key == TopKey::devices))
            return false;
        place(std::move(value));
        return true;
    }
    bool open_capture(json empty) {
        if (top().kind == Kind::top && top().top_key == TopKey::devices)
            return false;
        json* value = place(std::move(empty));
        stack_.emplace_back(Kind::capture);
        stack_.back().value = value;
        return true;
    }

    MachineDescription description_;
    std::optional<json> user_, faults_;
    std::vector<Frame> stack_;
    std::unordered_set<unsigned> com_numbers_;
};

// An instance id's hash without regard to case (FNV-1a over the upper-cased characters).
uint64_t upper_hash(std::u16string_view id) {
    uint64_t hash = 14695981039346656037ull;
    for (char16_t c : id) {
        hash ^= to_upper(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Whether two devices of the list, at any depth, have the same instance id without regard to
// case: the ids sorted by their hashes, and those of equal hashes compared.
bool shares_instance_id(const std::vector<DeviceDescription>& devices) {
    std::vector<std::pair<uint64_t, const std::u16string*>> ids;
    auto gather = [&ids](auto& self, const std::vector<DeviceDescription>& list) -> void {
        for (const auto& device : list) {
            ids.emplace_back(upper_hash(device.instance_id), &device.instance_id);
            self(self, device.children);
        }
    };
    gather(gather, devices);
    std::sort(ids.begin(), ids.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < ids.size(); ++i) {
        for (size_t j = i; j > 0 && ids[j - 1].first == ids[i].first; --j) {
            if (iequals(*ids[j - 1].second, *ids[i].second))
                return true;
        }
    }
    return false;
}

}  // namespace

std::optional<MachineDescription> read_machine_direct(const std::string& text) {
    DirectReader reader(text);
    if (!json::sax_parse(text, &reader))
        return std::nullopt;
    MachineDescription description = reader.take();
    if (shares_instance_id(description.devices))
        return std::nullopt;
    return description;
}

MachineDescription read_machine_checked(const std::string& text) {
    json root = read_json(text);
    check_top_level(root);
    MachineDescription description;
    if (root.contains("user"))
        description.user_admin = read_user(root["user"]);
    if (root.contains("faults"))
        description.faults = parse_faults(root["faults"], "faults");
    if (root.contains("devices"))
        description.devices = parse_devices(root["devices"], "devices");
    return description;
}

MachineDescription read_machine(const std::string& text) {
    if (auto description = read_machine_direct(text))
        return std::move(*description);
    return read_machine_checked(text);
}

}  // namespace sim::machine_schema
