// The INF folder's OEM copies.
#include "driver_store.h"

#include <set>

#include "sim/unicode.h"

namespace sim::devices {
namespace {

// N of "oemN.inf"; nullopt for another name.
std::optional<unsigned> oem_number(std::u16string_view name) {
    if (!DriverStore::is_oem_name(name))
        return std::nullopt;
    auto digits = name.substr(3, name.size() - 7);
    if (digits.size() > 9)
        return std::nullopt;
    unsigned n = 0;
    for (char16_t c : digits)
        n = n * 10 + static_cast<unsigned>(c - u'0');
    return n;
}

std::u16string oem_name(unsigned n, std::u16string_view extension) {
    return u"oem" + from_utf8(std::to_string(n)) + std::u16string(extension);
}

std::u16string_view trim(std::u16string_view text) {
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t' || text.back() == u'\r'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

bool DriverStore::is_oem_name(std::u16string_view name) {
    if (name.size() < 8 || !iequals(name.substr(0, 3), u"oem") ||
        !iequals(name.substr(name.size() - 4), u".inf"))
        return false;
    for (char16_t c : name.substr(3, name.size() - 7)) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

std::string DriverStore::pnf_text(const PnfInfo& info) {
    return "original_name=" + to_utf8(info.original_name) + "\nsource=" + to_utf8(info.source) +
           "\n";
}

std::optional<std::u16string> DriverStore::publish(std::string_view inf_bytes,
                                                   std::u16string_view original_name,
                                                   std::u16string_view source_folder,
                                                   std::u16string_view hint) const {
    const auto folder = files_.inf_directory();
    std::optional<unsigned> same;
    if (auto n = oem_number(hint)) {
        auto bytes = files_.read_file(folder + u"\\" + oem_name(*n, u".inf"));
        if (bytes && *bytes == inf_bytes)
            same = n;
    }
    std::set<unsigned> taken;
    if (!same) {
        for (const auto& entry : files_.list_directory(folder)) {
            auto n = oem_number(entry.name);
            if (!n || entry.directory)
                continue;
            taken.insert(*n);
            if (!same && entry.size == inf_bytes.size()) {
                auto bytes = files_.read_file(folder + u"\\" + entry.name);
                if (bytes && *bytes == inf_bytes)
                    same = n;
            }
        }
    }
    unsigned number = 0;
    if (same) {
        number = *same;
    } else {
        while (taken.count(number))
            ++number;
        if (!files_.write_file(folder + u"\\" + oem_name(number, u".inf"), inf_bytes))
            return std::nullopt;
    }
    const std::u16string pnf = folder + u"\\" + oem_name(number, u".pnf");
    const std::string text =
        pnf_text({std::u16string(original_name), std::u16string(source_folder)});
    if (files_.read_file(pnf) != text && !files_.write_file(pnf, text))
        return std::nullopt;
    return oem_name(number, u".inf");
}

std::optional<PnfInfo> DriverStore::read_pnf(std::u16string_view inf_path) const {
    std::u16string path(inf_path);
    auto dot = path.find_last_of(u".\\");
    if (dot == std::u16string::npos || path[dot] != u'.')
        return std::nullopt;
    path = path.substr(0, dot) + u".pnf";
    auto bytes = files_.read_file(path);
    if (!bytes)
        return std::nullopt;
    PnfInfo info;
    auto text = from_utf8(*bytes);
    std::u16string_view rest = text;
    while (!rest.empty()) {
        auto end = rest.find(u'\n');
        auto line = rest.substr(0, end);
        rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
        auto equals = line.find(u'=');
        if (equals == std::u16string_view::npos)
            continue;
        auto key = trim(line.substr(0, equals));
        auto value = trim(line.substr(equals + 1));
        if (iequals(key, u"original_name"))
            info.original_name = value;
        if (iequals(key, u"source"))
            info.source = value;
    }
    if (info.original_name.empty())
        return std::nullopt;
    return info;
}

}  // namespace sim::devices
