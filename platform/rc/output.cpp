// Writing what the compiler made: the C++ source that links the resources in, the .res image and
// the dependency file.
#include "output.h"

#include <cstdio>
#include <sstream>

namespace velmora::rc {

namespace {

void hex_bytes(std::ostringstream& out, const std::vector<uint8_t>& bytes) {
    char buf[8];
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0)
            out << (i == 0 ? "    " : "\n    ");
        std::snprintf(buf, sizeof buf, "0x%02x,", bytes[i]);
        out << buf << (i % 16 == 15 || i + 1 == bytes.size() ? "" : " ");
    }
    out << "\n";
}

void utf16_units(std::ostringstream& out, const std::u16string& s) {
    char buf[12];
    for (char16_t c : s) {
        std::snprintf(buf, sizeof buf, "0x%04x, ", static_cast<unsigned>(c));
        out << buf;
    }
    out << "0";
}

// The ordinal and the string (or nullptr) of a resource type or name in the table.
std::string table_fields(std::ostringstream& decls, const NameOrOrdinal& n, const std::string& id) {
    if (n.ordinal)
        return std::to_string(*n.ordinal) + ", nullptr";
    decls << "const char16_t " << id << "[] = {";
    utf16_units(decls, n.name);
    decls << "};\n";
    return "0, " + id;
}

void name_or_ordinal(std::vector<uint8_t>& out, const NameOrOrdinal& n) {
    auto u16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    if (n.ordinal) {
        u16(0xFFFF);
        u16(*n.ordinal);
    } else {
        for (char16_t c : n.name)
            u16(c);
        u16(0);
    }
}

}  // namespace

std::string cpp_source(const std::vector<CompiledResource>& resources, const std::string& script) {
    std::ostringstream out;
    out << "// Resources compiled by velmora-rc from " << script << ". Do not edit.\n";
    out << "#include <sim/resources.h>\n\n";
    if (resources.empty()) {
        out << "// The script defines no resources.\n";
        return out.str();
    }
    out << "namespace {\n\n";
    std::ostringstream decls;
    std::ostringstream table;
    for (size_t i = 0; i < resources.size(); ++i) {
        const CompiledResource& r = resources[i];
        std::string data = "nullptr";
        if (!r.data.empty()) {
            data = "kData" + std::to_string(i);
            decls << "alignas(8) const unsigned char " << data << "[] = {\n";
            hex_bytes(decls, r.data);
            decls << "};\n";
        }
        std::string type = table_fields(decls, r.type, "kType" + std::to_string(i));
        std::string name = table_fields(decls, r.name, "kName" + std::to_string(i));
        table << "    {" << type << ", " << name << ", " << r.language << ", " << data << ", "
              << r.data.size() << "},\n";
    }
    out << decls.str() << "\n";
    out << "const sim::LinkedResource kResources[] = {\n" << table.str() << "};\n\n";
    out << "// Registers the resources with the program that links this file.\n";
    out << "const sim::LinkedResources kLinked(kResources, sizeof(kResources) / "
           "sizeof(kResources[0]));\n\n";
    out << "}  // namespace\n";
    return out.str();
}

std::vector<uint8_t> res_image(const std::vector<CompiledResource>& resources) {
    std::vector<uint8_t> out;
    auto u16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(static_cast<uint16_t>(v & 0xFFFF));
        u16(static_cast<uint16_t>(v >> 16));
    };
    auto entry = [&](const NameOrOrdinal& type, const NameOrOrdinal& name, uint16_t language,
                     const std::vector<uint8_t>& data, uint16_t flags) {
        std::vector<uint8_t> names;
        name_or_ordinal(names, type);
        name_or_ordinal(names, name);
        while (names.size() % 4 != 0)
            names.push_back(0);
        u32(static_cast<uint32_t>(data.size()));
        u32(static_cast<uint32_t>(8 + names.size() + 16));  // HeaderSize
        out.insert(out.end(), names.begin(), names.end());
        u32(0);         // DataVersion
        u16(flags);     // MemoryFlags
        u16(language);  // LanguageId
        u32(0);         // Version
        u32(0);         // Characteristics
        out.insert(out.end(), data.begin(), data.end());
        while (out.size() % 4 != 0)
            out.push_back(0);
    };
    // A .res file starts with an empty entry that marks the 32-bit format.
    entry(NameOrOrdinal::of(0), NameOrOrdinal::of(0), 0, {}, 0);
    for (const auto& r : resources)
        entry(r.type, r.name, r.language, r.data, 0x1030);
    return out;
}

std::string depfile(const std::filesystem::path& output,
                    const std::vector<std::filesystem::path>& inputs) {
    auto escape = [](const std::string& path) {
        std::string out;
        for (char c : path) {
            if (c == ' ' || c == '#')
                out.push_back('\\');
            if (c == '$')
                out.push_back('$');
            out.push_back(c);
        }
        return out;
    };
    std::string text = escape(output.string()) + ":";
    for (const auto& in : inputs)
        text += " \\\n  " + escape(in.string());
    return text + "\n";
}

}  // namespace velmora::rc
