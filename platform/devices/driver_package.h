// A driver package as its INF describes it: the setup class, the models' hardware IDs, and the
// files each install section copies to the system directory or its drivers folder.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "inf_file.h"

namespace sim::devices {

// Destination directory ids of [DestinationDirs].
inline constexpr DWORD kDirWindows = 10;
inline constexpr DWORD kDirSystem = 11;
inline constexpr DWORD kDirDrivers = 12;

struct InfModel {
    std::u16string description;
    std::u16string install_section;   // as the model line names it, undecorated
    std::vector<std::u16string> ids;  // the hardware ID, then compatible IDs
};

struct InfFileCopy {
    std::u16string source;       // file name beside the INF
    std::u16string destination;  // file name in the destination folder
    DWORD dirid = kDirSystem;
    std::u16string subdir;  // below the destination directory; may be empty
};

class DriverPackage {
public:
    explicit DriverPackage(InfFile inf);

    const InfFile& inf() const { return inf_; }
    // [Version] Class; empty when the INF names none.
    const std::u16string& class_name() const { return class_name_; }
    // INF_STYLE_WIN4 for a "$Windows NT$" or "$Chicago$" signature, else INF_STYLE_OLDNT.
    DWORD style() const { return style_; }
    // Every model of the manufacturers that apply to this platform (NTamd64 or undecorated).
    const std::vector<InfModel>& models() const { return models_; }

    // The model that suits a device best: the one listing the device's earliest ID (hardware IDs
    // come before compatible IDs), matched without regard to case. Null when none lists one.
    const InfModel* best_model(const std::vector<std::u16string>& hardware_ids,
                               const std::vector<std::u16string>& compatible_ids = {}) const;
    bool lists_id(std::u16string_view id) const;

    // The install section that applies to a model (.NTamd64, then .NT, then undecorated); empty
    // when the INF has none of them.
    std::u16string install_section(const InfModel& model) const;

    // The files a model's install section copies. The error is ERROR_SECTION_NOT_FOUND for a
    // missing install or copy section and ERROR_INVALID_DATA for a destination the platform does
    // not know; 0 when the list is good.
    struct Copies {
        DWORD error = 0;
        std::vector<InfFileCopy> files;
    };
    Copies files(const InfModel& model) const;

private:
    struct Destination {
        DWORD error = 0;
        DWORD dirid = kDirSystem;
        std::u16string subdir;
    };
    Destination destination_for(std::u16string_view copy_section) const;

    InfFile inf_;
    std::u16string class_name_;
    DWORD style_ = 1;
    std::vector<InfModel> models_;
};

}  // namespace sim::devices
