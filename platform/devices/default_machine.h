// The default machine's parts, for the platform's tests and the sample package.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace sim::devices {

// The sample driver package's INF texts (examples/ftdi-package holds the same bytes); the default
// machine's oem1.inf and oem2.inf are copies of them.
extern const char* const kFtdiBusInf;
extern const char* const kFtdiPortInf;

nlohmann::json default_device_list();
// The text of a placeholder driver file.
std::string placeholder_file_text(std::u16string_view name);

}  // namespace sim::devices
