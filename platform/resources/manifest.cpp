// Reading the application manifest.
#include <sim/resources.h>

#include <cctype>

namespace sim {

namespace {

std::string without_comments(std::string text) {
    for (size_t start; (start = text.find("<!--")) != std::string::npos;) {
        size_t end = text.find("-->", start + 4);
        text.erase(start, end == std::string::npos ? std::string::npos : end + 3 - start);
    }
    return text;
}

// The value of an attribute of the first element with the given local name.
std::optional<std::string> attribute(const std::string& xml, std::string_view element,
                                     std::string_view name) {
    for (size_t at = 0; (at = xml.find('<', at)) != std::string::npos; ++at) {
        size_t p = at + 1;
        size_t name_start = p;
        while (p < xml.size() && !std::isspace(static_cast<unsigned char>(xml[p])) &&
               xml[p] != '>' && xml[p] != '/') {
            ++p;
        }
        std::string_view tag(xml.data() + name_start, p - name_start);
        if (auto colon = tag.find(':'); colon != std::string_view::npos)
            tag = tag.substr(colon + 1);
        if (tag != element)
            continue;
        // Attributes: name = "value" or 'value', up to the end of the tag.
        for (;;) {
            while (p < xml.size() && std::isspace(static_cast<unsigned char>(xml[p])))
                ++p;
            if (p >= xml.size() || xml[p] == '>' || xml[p] == '/')
                return std::nullopt;
            size_t attr_start = p;
            while (p < xml.size() && xml[p] != '=' &&
                   !std::isspace(static_cast<unsigned char>(xml[p])) && xml[p] != '>') {
                ++p;
            }
            std::string_view attr(xml.data() + attr_start, p - attr_start);
            while (p < xml.size() && std::isspace(static_cast<unsigned char>(xml[p])))
                ++p;
            if (p >= xml.size() || xml[p] != '=')
                return std::nullopt;
            ++p;
            while (p < xml.size() && std::isspace(static_cast<unsigned char>(xml[p])))
                ++p;
            if (p >= xml.size() || (xml[p] != '"' && xml[p] != '\''))
                return std::nullopt;
            char quote = xml[p++];
            size_t value_end = xml.find(quote, p);
            if (value_end == std::string::npos)
                return std::nullopt;
            if (attr == name)
                return xml.substr(p, value_end - p);
            p = value_end + 1;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> manifest_text() {
    auto bytes = find_resource(ResourceId(WORD{24}), ResourceId(WORD{1}));
    if (!bytes)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    return text;
}

std::optional<std::string> manifest_execution_level() {
    auto text = manifest_text();
    if (!text)
        return std::nullopt;
    return attribute(without_comments(*text), "requestedExecutionLevel", "level");
}

}  // namespace sim
