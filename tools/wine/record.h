// The record of a run under Wine, in the layout of the simulated platform's --record, with the
// fields that cannot be observed from outside the process left out.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>

#include "debuggee.h"
#include "watch.h"

namespace wine_tools {

nlohmann::ordered_json make_record(const Debuggee& debuggee, const Watch& watch,
                                   std::optional<DWORD> exit_code);

// Writes the record as UTF-8 JSON; throws std::runtime_error naming the file.
void write_json(const std::filesystem::path& file, const nlohmann::ordered_json& json);

}  // namespace wine_tools
