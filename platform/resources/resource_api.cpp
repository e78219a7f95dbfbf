// FindResourceW, LoadResource, LockResource, SizeofResource, FreeResource, LoadStringW.
#include <windows.h>
#include <winresource.h>

#include <sim/resources.h>

#include <algorithm>
#include <cstring>

namespace {

using sim::ProgramResources;
using sim::Resource;
using sim::ResourceId;

ProgramResources& resources() {
    return sim::Process::current().subsystem<ProgramResources>();
}

// The resource that an HRSRC names, or null (with the last error set).
const Resource* resource_of(HMODULE module, HRSRC handle) {
    const Resource* r = reinterpret_cast<const Resource*>(handle);
    if (r == nullptr || !sim::is_program_module(module) || !resources().owns(r)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return r;
}

HRSRC find(HMODULE module, LPCWSTR type, LPCWSTR name, std::optional<LANGID> language) {
    if (!sim::is_program_module(module)) {
        // A library of the machine's own carries no resources.
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    auto type_id = ResourceId::from(type);
    auto name_id = ResourceId::from(name);
    if (!type_id || !name_id) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD error = ERROR_SUCCESS;
    const Resource* r = resources().find(*type_id, *name_id, language, &error);
    if (r == nullptr) {
        SetLastError(error);
        return nullptr;
    }
    return reinterpret_cast<HRSRC>(const_cast<Resource*>(r));
}

}  // namespace

HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    return find(hModule, lpType, lpName, std::nullopt);
}

HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
    return find(hModule, lpType, lpName, wLanguage);
}

HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
    const Resource* r = resource_of(hModule, hResInfo);
    if (r == nullptr)
        return nullptr;
    // The resource's bytes are its memory: LockResource gives them back as they are.
    return const_cast<BYTE*>(r->bytes.data());
}

LPVOID WINAPI LockResource(HGLOBAL hResData) {
    return hResData;
}

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    const Resource* r = resource_of(hModule, hResInfo);
    return r ? static_cast<DWORD>(r->bytes.size()) : 0;
}

BOOL WINAPI FreeResource(HGLOBAL /*hResData*/) {
    // Resources stay loaded with their module; there is nothing to free.
    return FALSE;
}

int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
    if (lpBuffer == nullptr || cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (cchBufferMax > 0)
        lpBuffer[0] = 0;
    if (uID > 0xFFFF) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // Strings live in blocks of 16: block uID / 16 + 1, entry uID % 16.
    HRSRC block = FindResourceW(hInstance, MAKEINTRESOURCEW(uID / 16 + 1), RT_STRING);
    if (block == nullptr)
        return 0;
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(hInstance, block)));
    DWORD size = SizeofResource(hInstance, block);
    auto read_word = [&](size_t offset) {
        WORD w;
        std::memcpy(&w, data + offset, sizeof w);
        return w;
    };
    size_t offset = 0;
    WORD length = 0;
    for (UINT index = 0;; ++index) {
        if (offset + 2 > size) {  // a block cut short holds no further strings
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return 0;
        }
        length = read_word(offset);
        offset += 2;
        if (index == uID % 16)
            break;
        offset += 2u * length;
    }
    if (offset + 2u * length > size) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    const BYTE* text = data + offset;
    if (cchBufferMax == 0) {
        // The caller gets a read-only pointer to the counted string itself (not terminated).
        const WCHAR* pointer = reinterpret_cast<const WCHAR*>(text);
        std::memcpy(lpBuffer, &pointer, sizeof pointer);
        if (length == 0)
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return length;
    }
    if (length == 0) {  // an absent string of a block
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    int copied = std::min<int>(length, cchBufferMax - 1);
    std::memcpy(lpBuffer, text, static_cast<size_t>(copied) * sizeof(WCHAR));
    lpBuffer[copied] = 0;
    return copied;
}
