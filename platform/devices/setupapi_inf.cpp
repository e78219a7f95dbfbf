// SetupAPI's INF information: which INF a name finds, its style, and an OEM copy's original name
// from its .pnf companion.
#include <setupapi.h>

#include <cstddef>

#include "driver_package.h"
#include "driver_store.h"
#include "sim/process.h"
#include "sim/unicode.h"
#include "sim/windows_path.h"

namespace {

using sim::windows_path::file_part;
using sim::windows_path::folder_part;

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The "ask for the size, then fill" protocol: the size needed goes to `required` when asked for;
// without a buffer (and with a size of 0) the call only tells the size; a buffer too small fails
// with ERROR_INSUFFICIENT_BUFFER; otherwise `fill` writes the buffer.
template <class Fill>
BOOL size_then_fill(DWORD needed, PDWORD required, const void* buffer, DWORD buffer_size,
                    Fill fill) {
    if (required)
        *required = needed;
    if (!buffer) {
        if (buffer_size != 0)
            return fail(ERROR_INVALID_USER_BUFFER);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    if (buffer_size < needed)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    fill();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// VersionData of one INF: the byte count of its full path, then the path with its terminator.
constexpr size_t kHeader = offsetof(SP_INF_INFORMATION, VersionData);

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
    return size_then_fill(needed, RequiredSize, ReturnBuffer, ReturnBufferSize, [&] {
        ReturnBuffer->InfStyle = package.style();
        ReturnBuffer->InfCount = 1;
        std::memcpy(ReturnBuffer->VersionData, &path_bytes, sizeof(path_bytes));
        std::memcpy(ReturnBuffer->VersionData + sizeof(path_bytes), path.c_str(), path_bytes);
    });
}

BOOL WINAPI SetupQueryInfFileInformationW(PSP_INF_INFORMATION InfInformation, UINT InfIndex,
                                          PWSTR ReturnBuffer, DWORD ReturnBufferSize,
                                          PDWORD RequiredSize) {
    auto path = stored_path(InfInformation, InfIndex);
    if (path.empty())
        return fail(ERROR_INVALID_PARAMETER);
    const DWORD needed = static_cast<DWORD>(path.size() + 1);
    return size_then_fill(needed, RequiredSize, ReturnBuffer, ReturnBufferSize, [&] {
        std::copy(path.begin(), path.end(), ReturnBuffer);
        ReturnBuffer[path.size()] = 0;
    });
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
