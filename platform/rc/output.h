// What the compiler writes: the C++ source that links the resources into a program, a .res
// image of them, and the list of files the build read.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "compiler.h"

namespace velmora::rc {

std::string cpp_source(const std::vector<CompiledResource>& resources, const std::string& script);
std::vector<uint8_t> res_image(const std::vector<CompiledResource>& resources);
std::string depfile(const std::filesystem::path& output,
                    const std::vector<std::filesystem::path>& inputs);

}  // namespace velmora::rc
