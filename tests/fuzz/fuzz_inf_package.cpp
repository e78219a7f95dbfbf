// The INF reader and the package model over any bytes: every model, its install section and its
// file list.
#include <cstdint>
#include <string_view>

#include "driver_package.h"
#include "inf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sim::devices;
    auto inf = InfFile::from_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& name : inf.section_names())
        (void)inf.values(name, u"CopyFiles");
    DriverPackage package(std::move(inf));
    for (const auto& model : package.models()) {
        (void)package.install_section(model);
        (void)package.files(model);
        for (const auto& id : model.ids)
            (void)package.lists_id(id);
        (void)package.best_model(model.ids);
    }
    return 0;
}
