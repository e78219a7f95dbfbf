// The registry of linked resources and each process's view of the program's resources.
#include <sim/resources.h>
#include <sim/unicode.h>

#include <algorithm>

namespace sim {

namespace {

// Filled by the generated sources' static objects before main, read-only afterwards.
std::mutex& linked_mutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<LinkedResource>& linked_table() {
    static std::vector<LinkedResource> table;
    return table;
}

ResourceId id_of(WORD ordinal, const char16_t* name) {
    return name ? ResourceId(std::u16string_view(name)) : ResourceId(ordinal);
}

// A zero-length resource still has an address.
const BYTE kNoBytes[1] = {0};

}  // namespace

LinkedResources::LinkedResources(const LinkedResource* resources, size_t count) {
    std::lock_guard lock(linked_mutex());
    linked_table().insert(linked_table().end(), resources, resources + count);
}

std::vector<LinkedResource> linked_resources() {
    std::lock_guard lock(linked_mutex());
    return linked_table();
}

ResourceId::ResourceId(std::u16string_view name) {
    if (name.size() > 1 && name[0] == u'#' &&
        std::all_of(name.begin() + 1, name.end(),
                    [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
        unsigned long value = 0;
        for (char16_t c : name.substr(1)) {
            value = value * 10 + static_cast<unsigned long>(c - u'0');
            if (value > 0xFFFF)
                break;
        }
        if (value <= 0xFFFF) {
            ordinal_ = static_cast<WORD>(value);
            return;
        }
    }
    name_ = to_upper(name);
}

std::optional<ResourceId> ResourceId::from(LPCWSTR value) {
    if (value == nullptr)
        return std::nullopt;
    if (IS_INTRESOURCE(value))
        return ResourceId(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(value)));
    return ResourceId(std::u16string_view(value));
}

std::string ResourceId::display() const {
    return ordinal_ ? std::to_string(*ordinal_) : "\"" + to_utf8(name_) + "\"";
}

ProgramResources::ProgramResources(Process& /*process*/) {
    for (const LinkedResource& r : linked_resources()) {
        auto record = std::make_unique<Resource>(
            Resource{id_of(r.type_id, r.type_name), id_of(r.name_id, r.name_name), r.language,
                     std::span<const BYTE>(r.data ? r.data : kNoBytes, r.size)});
        linked_.push_back(record.get());
        known_.insert(record.get());
        storage_.push_back(std::move(record));
    }
    active_ = linked_;
}

void ProgramResources::reset() {
    std::lock_guard lock(mutex_);
    active_ = linked_;
}

void ProgramResources::clear() {
    std::lock_guard lock(mutex_);
    active_.clear();
}

void ProgramResources::retire_matching(const ResourceId& type, const ResourceId& name,
                                       LANGID language) {
    std::erase_if(active_, [&](const Resource* r) {
        return r->type == type && r->name == name && r->language == language;
    });
}

void ProgramResources::add(ResourceId type, ResourceId name, LANGID language,
                           std::vector<BYTE> bytes) {
    auto owned = std::make_unique<std::vector<BYTE>>(std::move(bytes));
    std::span<const BYTE> view =
        owned->empty() ? std::span<const BYTE>(kNoBytes, 0) : std::span<const BYTE>(*owned);
    auto record =
        std::make_unique<Resource>(Resource{std::move(type), std::move(name), language, view});
    std::lock_guard lock(mutex_);
    retire_matching(record->type, record->name, language);
    active_.push_back(record.get());
    known_.insert(record.get());
    storage_.push_back(std::move(record));
    owned_bytes_.push_back(std::move(owned));
}

bool ProgramResources::remove(const ResourceId& type, const ResourceId& name, LANGID language) {
    std::lock_guard lock(mutex_);
    size_t before = active_.size();
    retire_matching(type, name, language);
    return active_.size() != before;
}

std::vector<Resource> ProgramResources::list() const {
    std::lock_guard lock(mutex_);
    std::vector<Resource> out;
    for (const Resource* r : active_)
        out.push_back(*r);
    return out;
}

bool ProgramResources::owns(const Resource* resource) const {
    std::lock_guard lock(mutex_);
    return known_.count(resource) != 0;
}

const Resource* ProgramResources::find(const ResourceId& type, const ResourceId& name,
                                       std::optional<LANGID> language, DWORD* error) const {
    std::lock_guard lock(mutex_);
    bool type_found = false;
    std::vector<const Resource*> candidates;
    for (const Resource* r : active_) {
        if (!(r->type == type))
            continue;
        type_found = true;
        if (r->name == name)
            candidates.push_back(r);
    }
    auto fail = [&](DWORD code) -> const Resource* {
        if (error)
            *error = code;
        return nullptr;
    };
    if (!type_found)
        return fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
    if (candidates.empty())
        return fail(ERROR_RESOURCE_NAME_NOT_FOUND);
    auto with_language = [&](LANGID wanted) -> const Resource* {
        for (const Resource* r : candidates) {
            if (r->language == wanted)
                return r;
        }
        return nullptr;
    };
    if (language && *language != MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)) {
        if (const Resource* r = with_language(*language))
            return r;
        return fail(ERROR_RESOURCE_LANG_NOT_FOUND);
    }
    if (const Resource* r = with_language(kUserDefaultLanguage))
        return r;
    if (const Resource* r = with_language(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)))
        return r;
    return candidates.front();
}

bool is_program_module(HMODULE module) {
    if (module == nullptr)
        return true;
    Process& process = Process::current();
    HMODULE main = process.modules().main_image();
    return main != nullptr && module == main;
}

std::optional<std::span<const BYTE>> find_resource(const ResourceId& type, const ResourceId& name,
                                                   std::optional<LANGID> language) {
    const Resource* r = Process::current().subsystem<ProgramResources>().find(type, name, language);
    if (r == nullptr)
        return std::nullopt;
    return r->bytes;
}

}  // namespace sim
