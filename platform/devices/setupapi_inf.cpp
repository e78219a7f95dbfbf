// SetupAPI's INF information: which INF a name finds, its style, and an OEM copy's original name
// from its .pnf companion.
#include <setupapi.h>

#include <cstddef>

#include "driver_package.h"
#include "driver_store.h"
#include "sim/process.h"
#include "sim/unicode.h"

namespace {

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// VersionData of one INF: the byte count of its full path, then the path with its terminator.
constexpr size_t kHeader = offsetof(SP_INF_INFORMATION, VersionData);

std::u16string_view file_part(std::u16string_view path) {
    auto slash = path.find_last_of(u'\\');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

std::u16string_view folder_part(std::u16string_view path) {
    auto slash = path.find_last_of(u'\\');
    return slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash);
}

// The full path of the INF that a name and a search finds; empty when none.
std::u16string find_inf(sim::Process& process, std::u16string_view name, DWORD search) {
    const sim::FileSystem& files = process.files();
    auto cwd = process.current_directory();
    auto is_file = [&](const std::u16string& path) {
        return !path.empty() && files.kind(path) == sim::PathKind::file;
    };
    const bool has_path = name.find_first_of(u"\\/:") != std::u16string_view::npos;
    if (search == INFINFO_INF_NAME_IS_ABSOLUTE || has_path) {
        auto full = files.full_path(name, cwd);
        return is_file(full) ? full : std::u16string();
    }
    std::vector<std::u16string> folders;
    if (search == INFINFO_DEFAULT_SEARCH)
        folders = {files.inf_directory(), files.system_directory()};
    if (search == INFINFO_REVERSE_DEFAULT_SEARCH)
        folders = {files.system_directory(), files.inf_directory()};
    if (search == INFINFO_INF_PATH_LIST_SEARCH)
        folders = {files.inf_directory()};
    for (const auto& folder : folders) {
        auto path = folder + u"\\" + std::u16string(name);
        if (is_file(path))
            return path;
    }
    return {};
}

// The INF path kept in an SP_INF_INFORMATION; empty when the record is not one of ours.
std::u16string stored_path(const SP_INF_INFORMATION* info, UINT index) {
    if (!info || index >= info->InfCount || index != 0)
        return {};
    DWORD bytes = 0;
    std::memcpy(&bytes, info->VersionData, sizeof(bytes));
    std::u16string path(bytes / sizeof(WCHAR), u'\0');
    std::memcpy(path.data(), info->VersionData + sizeof(bytes), path.size() * sizeof(WCHAR));
    while (!path.empty() && path.back() == 0)
        path.pop_back();
    return path;
}

}  // namespace

BOOL WINAPI SetupGetInfInformationW(LPCVOID InfSpec, DWORD SearchControl,
                                    PSP_INF_INFORMATION ReturnBuffer, DWORD ReturnBufferSize,
                                    PDWORD RequiredSize) {
    // The platform opens no INF handles, so an HINF is never valid.
    if (SearchControl == INFINFO_INF_SPEC_IS_HINF)
        return fail(ERROR_INVALID_HANDLE);
    if (SearchControl < INFINFO_INF_NAME_IS_ABSOLUTE ||
        SearchControl > INFINFO_INF_PATH_LIST_SEARCH || !InfSpec)
        return fail(ERROR_INVALID_PARAMETER);
    auto& process = sim::Process::current();
    auto name = std::u16string_view(static_cast<const WCHAR*>(InfSpec));
    if (name.empty())
        return fail(ERROR_INVALID_PARAMETER);
    auto path = find_inf(process, name, SearchControl);
    if (path.empty())
        return fail(ERROR_FILE_NOT_FOUND);
    auto bytes = process.files().read_file(path);
    if (!bytes)
        return fail(ERROR_FILE_NOT_FOUND);
    const sim::devices::DriverPackage package(sim::devices::InfFile::from_bytes(*bytes));

    const DWORD path_bytes = static_cast<DWORD>((path.size() + 1) * sizeof(WCHAR));
    const DWORD needed = static_cast<DWORD>(kHeader + sizeof(DWORD) + path_bytes);
    if (RequiredSize)
        *RequiredSize = needed;
    if (!ReturnBuffer) {
        if (ReturnBufferSize != 0)
            return fail(ERROR_INVALID_USER_BUFFER);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    if (ReturnBufferSize < needed)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    ReturnBuffer->InfStyle = package.style();
    ReturnBuffer->InfCount = 1;
    std::memcpy(ReturnBuffer->VersionData, &path_bytes, sizeof(path_bytes));
    std::memcpy(ReturnBuffer->VersionData + sizeof(path_bytes), path.c_str(), path_bytes);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SetupQueryInfFileInformationW(PSP_INF_INFORMATION InfInformation, UINT InfIndex,
                                          PWSTR ReturnBuffer, DWORD ReturnBufferSize,
                                          PDWORD RequiredSize) {
    auto path = stored_path(InfInformation, InfIndex);
    if (path.empty())
        return fail(ERROR_INVALID_PARAMETER);
    const DWORD needed = static_cast<DWORD>(path.size() + 1);
    if (RequiredSize)
        *RequiredSize = needed;
    if (!ReturnBuffer) {
        if (ReturnBufferSize != 0)
            return fail(ERROR_INVALID_USER_BUFFER);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    if (ReturnBufferSize < needed)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    std::copy(path.begin(), path.end(), ReturnBuffer);
    ReturnBuffer[path.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SetupQueryInfOriginalFileInformationW(PSP_INF_INFORMATION InfInformation, UINT InfIndex,
                                                  PSP_ALTPLATFORM_INFO AlternatePlatformInfo,
                                                  PSP_ORIGINAL_FILE_INFO_W OriginalFileInfo) {
    (void)AlternatePlatformInfo;  // no catalogs here: every platform gets the same answer
    if (!OriginalFileInfo || OriginalFileInfo->cbSize != sizeof(SP_ORIGINAL_FILE_INFO_W))
        return fail(ERROR_INVALID_USER_BUFFER);
    auto path = stored_path(InfInformation, InfIndex);
    if (path.empty())
        return fail(ERROR_INVALID_PARAMETER);

    // An OEM copy in the INF folder tells its original name through its .pnf; any other INF, or
    // a copy without a readable .pnf, has the name it bears.
    auto& files = sim::Process::current().files();
    std::u16string original(file_part(path));
    if (sim::iequals(folder_part(path), files.inf_directory()) &&
        sim::devices::DriverStore::is_oem_name(original)) {
        if (auto pnf = sim::devices::DriverStore(files).read_pnf(path))
            original = file_part(pnf->original_name);
    }
    if (original.size() >= MAX_PATH)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    std::copy(original.begin(), original.end(), OriginalFileInfo->OriginalInfName);
    OriginalFileInfo->OriginalInfName[original.size()] = 0;
    OriginalFileInfo->OriginalCatalogName[0] = 0;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
