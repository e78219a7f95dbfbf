// The program's resources: what velmora-rc linked into it, as each process sees them.
#pragma once

#include <windows.h>
#include <winresource.h>

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/process.h"

namespace sim {

// One resource as the generated source holds it: type and name are the ordinal, or the string
// (upper case) when the pointer is not null.
struct LinkedResource {
    WORD type_id;
    const char16_t* type_name;
    WORD name_id;
    const char16_t* name_name;
    WORD language;
    const unsigned char* data;
    size_t size;
};

// The static object of a generated source: registers its resources when the program starts.
class LinkedResources {
public:
    LinkedResources(const LinkedResource* resources, size_t count);
};

// Every resource linked into the running executable, in the order of registration.
std::vector<LinkedResource> linked_resources();

// A resource type or name: an ordinal, or a string compared without regard to case.
class ResourceId {
public:
    ResourceId(WORD ordinal) : ordinal_(ordinal) {}  // NOLINT: ids read as numbers
    // "#258" stands for the ordinal 258, as on the platform.
    explicit ResourceId(std::u16string_view name);
    // MAKEINTRESOURCEW(id) or a string; nullopt for a null pointer.
    static std::optional<ResourceId> from(LPCWSTR value);

    bool is_ordinal() const { return ordinal_.has_value(); }
    WORD ordinal() const { return ordinal_.value_or(0); }
    const std::u16string& name() const { return name_; }
    bool operator==(const ResourceId& other) const = default;
    std::string display() const;

private:
    std::optional<WORD> ordinal_;
    std::u16string name_;  // upper case
};

struct Resource {
    ResourceId type;
    ResourceId name;
    LANGID language;
    std::span<const BYTE> bytes;
};

// The language a lookup without one prefers (then neutral, then any).
inline constexpr LANGID kUserDefaultLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// The resources of the running program in one process: the linked ones, which tests may
// replace, extend or clear. Resources found stay valid for the life of the process.
class ProgramResources : public Subsystem {
public:
    explicit ProgramResources(Process& process);

    // nullopt for `language`: whatever language, preferring kUserDefaultLanguage, then
    // neutral. On failure returns null and gives the platform's error code.
    const Resource* find(const ResourceId& type, const ResourceId& name,
                         std::optional<LANGID> language, DWORD* error = nullptr) const;
    // Whether a pointer is a resource of this process (an HRSRC's check).
    bool owns(const Resource* resource) const;
    std::vector<Resource> list() const;

    // Adds a resource with its own copy of the bytes, replacing one of the same type, name
    // and language.
    void add(ResourceId type, ResourceId name, LANGID language, std::vector<BYTE> bytes);
    bool remove(const ResourceId& type, const ResourceId& name, LANGID language);
    void clear();
    // Back to the linked resources.
    void reset();

private:
    void retire_matching(const ResourceId& type, const ResourceId& name, LANGID language);

    mutable std::mutex mutex_;
    std::vector<const Resource*> linked_;  // made once from the linked table
    std::vector<const Resource*> active_;
    std::set<const Resource*> known_;                 // active and retired ones
    std::vector<std::unique_ptr<Resource>> storage_;  // every record ever made
    std::vector<std::unique_ptr<std::vector<BYTE>>> owned_bytes_;
};

// Whether a module handle stands for the program's own resources: NULL or the main image.
bool is_program_module(HMODULE module);

// The bytes of a program resource of the current process.
std::optional<std::span<const BYTE>> find_resource(const ResourceId& type, const ResourceId& name,
                                                   std::optional<LANGID> language = std::nullopt);

// The application manifest (RT_MANIFEST, id 1) as text, and the level its
// requestedExecutionLevel element asks for ("asInvoker", "highestAvailable", ...).
std::optional<std::string> manifest_text();
std::optional<std::string> manifest_execution_level();

}  // namespace sim
