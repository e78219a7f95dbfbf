// The driver store: OEM copies of installed INFs in the INF folder, named oemN.inf, each with an
// oemN.pnf companion of key=value lines that records its original name and source folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sim/filesystem.h"

namespace sim::devices {

struct PnfInfo {
    std::u16string original_name;  // "ftdibus.inf"
    std::u16string source;         // the folder the package was installed from
};

class DriverStore {
public:
    explicit DriverStore(const FileSystem& files) : files_(files) {}

    // Copies an INF's bytes into the INF folder: the oemN.inf that already holds the same bytes,
    // else the lowest free N. Writes its .pnf unless it says the same already. Returns the copy's
    // file name, or nullopt when the folder cannot be written. A hint names the copy that held
    // these bytes before: when it still does, the folder is not searched.
    std::optional<std::u16string> publish(std::string_view inf_bytes,
                                          std::u16string_view original_name,
                                          std::u16string_view source_folder,
                                          std::u16string_view hint = {}) const;

    // The .pnf companion of an INF path (its .inf replaced by .pnf); nullopt when it cannot be read
    // or names no original.
    std::optional<PnfInfo> read_pnf(std::u16string_view inf_path) const;

    static std::string pnf_text(const PnfInfo& info);
    // Whether a file name has the form oem<digits>.inf.
    static bool is_oem_name(std::u16string_view name);

private:
    const FileSystem& files_;
};

}  // namespace sim::devices
