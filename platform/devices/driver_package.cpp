// Reading a driver package from its INF.
#include "driver_package.h"

#include <setupapi.h>

#include "sim/unicode.h"

namespace sim::devices {
namespace {

bool starts_with_nocase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

// A decimal directory id; 0 when the text is none.
DWORD parse_dirid(std::u16string_view text) {
    if (text.empty() || text.size() > 9)
        return 0;
    DWORD value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + static_cast<DWORD>(c - u'0');
    }
    return value;
}

bool known_dirid(DWORD dirid) {
    return dirid == kDirWindows || dirid == kDirSystem || dirid == kDirDrivers;
}

}  // namespace

DriverPackage::DriverPackage(InfFile inf) : inf_(std::move(inf)) {
    class_name_ = inf_.value(u"Version", u"Class").value_or(u"");
    auto signature = inf_.value(u"Version", u"Signature").value_or(u"");
    style_ = iequals(signature, u"$Windows NT$") || iequals(signature, u"$Chicago$") ||
                     iequals(signature, u"$Windows 95$")
                 ? INF_STYLE_WIN4
                 : INF_STYLE_OLDNT;

    const auto* manufacturers = inf_.section(u"Manufacturer");
    if (!manufacturers)
        return;
    for (const auto& line : *manufacturers) {
        // "%Mfg% = Models[, NTamd64...]"; a line without '=' names its models section itself.
        std::u16string base = line.values.empty() ? u"" : line.values[0];
        if (base.empty())
            continue;
        std::u16string models_section;
        if (line.key && line.values.size() > 1) {
            for (size_t i = 1; i < line.values.size(); ++i) {
                if (starts_with_nocase(line.values[i], u"NTamd64")) {
                    models_section = base + u"." + line.values[i];
                    break;
                }
            }
            if (models_section.empty())
                continue;  // decorated for other platforms only
        } else {
            models_section = base;
        }
        const auto* models = inf_.section(models_section);
        if (!models)
            continue;
        for (const auto& model_line : *models) {
            if (model_line.values.size() < 2)
                continue;
            InfModel model;
            model.description = model_line.key.value_or(u"");
            model.install_section = model_line.values[0];
            for (size_t i = 1; i < model_line.values.size(); ++i) {
                if (!model_line.values[i].empty())
                    model.ids.push_back(model_line.values[i]);
            }
            if (!model.ids.empty())
                models_.push_back(std::move(model));
        }
    }
}

const InfModel* DriverPackage::best_model(const std::vector<std::u16string>& hardware_ids,
                                          const std::vector<std::u16string>& compatible_ids) const {
    for (const auto* ids : {&hardware_ids, &compatible_ids}) {
        for (const auto& id : *ids) {
            for (const auto& model : models_) {
                for (const auto& listed : model.ids) {
                    if (iequals(listed, id))
                        return &model;
                }
            }
        }
    }
    return nullptr;
}

bool DriverPackage::lists_id(std::u16string_view id) const {
    for (const auto& model : models_) {
        for (const auto& listed : model.ids) {
            if (iequals(listed, id))
                return true;
        }
    }
    return false;
}

std::u16string DriverPackage::install_section(const InfModel& model) const {
    for (const char16_t* decoration : {u".NTamd64", u".NT", u""}) {
        std::u16string name = model.install_section + decoration;
        if (inf_.has_section(name))
            return name;
    }
    return {};
}

DriverPackage::Destination DriverPackage::destination_for(std::u16string_view copy_section) const {
    Destination destination;
    const auto* dirs = inf_.section(u"DestinationDirs");
    const InfLine* chosen = nullptr;
    if (dirs) {
        for (const auto& line : *dirs) {
            if (line.key && iequals(*line.key, copy_section))
                chosen = &line;
        }
        if (!chosen) {
            for (const auto& line : *dirs) {
                if (line.key && iequals(*line.key, u"DefaultDestDir"))
                    chosen = &line;
            }
        }
    }
    if (!chosen)
        return destination;  // the system directory
    DWORD dirid = parse_dirid(chosen->values.empty() ? u"" : chosen->values[0]);
    if (!known_dirid(dirid)) {
        destination.error = ERROR_INVALID_DATA;
        return destination;
    }
    destination.dirid = dirid;
    if (chosen->values.size() > 1)
        destination.subdir = chosen->values[1];
    return destination;
}

DriverPackage::Copies DriverPackage::files(const InfModel& model) const {
    Copies copies;
    auto section = install_section(model);
    if (section.empty()) {
        copies.error = ERROR_SECTION_NOT_FOUND;
        return copies;
    }
    for (const auto& entry : inf_.values(section, u"CopyFiles")) {
        if (entry.empty())
            continue;
        if (entry[0] == u'@') {
            auto destination = destination_for(u"DefaultDestDir");
            if (destination.error) {
                copies.error = destination.error;
                return copies;
            }
            auto name = entry.substr(1);
            copies.files.push_back({name, name, destination.dirid, destination.subdir});
            continue;
        }
        const auto* lines = inf_.section(entry);
        if (!lines) {
            copies.error = ERROR_SECTION_NOT_FOUND;
            return copies;
        }
        auto destination = destination_for(entry);
        if (destination.error) {
            copies.error = destination.error;
            return copies;
        }
        for (const auto& line : *lines) {
            // "destination[, source[, temporary[, flags]]]"
            std::u16string target =
                line.key ? *line.key : (line.values.empty() ? u"" : line.values[0]);
            if (target.empty())
                continue;
            std::u16string source = !line.key && line.values.size() > 1 && !line.values[1].empty()
                                        ? line.values[1]
                                        : target;
            copies.files.push_back({source, target, destination.dirid, destination.subdir});
        }
    }
    return copies;
}

}  // namespace sim::devices
