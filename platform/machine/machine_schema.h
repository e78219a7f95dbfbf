// Checking the machine file's values: each problem is reported at its key.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/json_text.h"
#include "sim/machine.h"

namespace sim::machine_schema {

// A value that the machine file may not hold, at a key such as "faults.newdev" or
// "devices[2].present".
class Problem : public std::runtime_error {
public:
    Problem(std::string key, const std::string& problem)
        : std::runtime_error(problem), key_(std::move(key)) {}
    const std::string& key() const { return key_; }

private:
    std::string key_;
};

std::string member_key(const std::string& parent, const std::string& name);
std::string index_key(const std::string& parent, size_t index);

// A short JSON rendering of a value for a message.
std::string describe(const nlohmann::json& value);

const nlohmann::json& expect_object(const nlohmann::json& value, const std::string& key);
const nlohmann::json& expect_array(const nlohmann::json& value, const std::string& key);
bool expect_bool(const nlohmann::json& value, const std::string& key);
// A number from 0 to 0xFFFFFFFF, or a string "0x..." of up to eight hex digits.
DWORD expect_u32(const nlohmann::json& value, const std::string& key);
std::string expect_string(const nlohmann::json& value, const std::string& key);
// Every member of an object must be one of the known keys.
void check_keys(const nlohmann::json& object, const std::string& key,
                std::initializer_list<const char*> known);

Faults parse_faults(const nlohmann::json& value, const std::string& key);
nlohmann::ordered_json faults_to_json(const Faults& faults);

// The device list at key (the file's "devices"): each problem is reported at the device's key
// with its instance id, as "devices[1] (USB\...).driver".
std::vector<DeviceDescription> parse_devices(const nlohmann::json& value, const std::string& key);
// A device list as the machine file writes it, each device's keys in the file's order.
nlohmann::ordered_json devices_to_json(const std::vector<DeviceDescription>& devices);
// The same list written as text, as devices_to_json(devices).dump(2) gives it.
void write_devices(JsonText& out, const std::vector<DeviceDescription>& devices);

}  // namespace sim::machine_schema
