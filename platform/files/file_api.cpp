// The file and directory functions of the platform, over the process's FileSystem.
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/filesystem.h"
#include "sim/kernel_object.h"
#include "sim/kernel_process.h"
#include "sim/windows_path.h"

namespace fs = std::filesystem;

namespace {

using sim::PathKind;
using sim::Process;

bool reserved_character(char16_t c) {
    return c < 32 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*' ||
           c == u':';
}

// The checks the platform makes on a name before it looks at the disk: no reserved characters,
// except the drive's colon and, where allowed, wildcards in the last component.
bool valid_name(std::u16string_view name, bool wildcards_in_last) {
    size_t start = 0;
    if (name.substr(0, 4) == u"\\\\?\\")
        start = 4;
    if (name.size() >= start + 2 && sim::windows_path::is_drive_letter(name[start]) &&
        name[start + 1] == u':')
        start += 2;
    size_t last_separator = name.find_last_of(u"\\/");
    for (size_t i = start; i < name.size(); ++i) {
        char16_t c = name[i];
        bool in_last = last_separator == std::u16string_view::npos || i > last_separator;
        if (wildcards_in_last && in_last && (c == u'*' || c == u'?'))
            continue;
        if (reserved_character(c))
            return false;
    }
    return true;
}

struct Target {
    std::u16string full;
    fs::path host;
    PathKind kind;
};

// Resolves a path argument against the current directory; sets the last error when it cannot.
std::optional<Target> resolve(LPCWSTR name, bool wildcards_in_last = false) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    std::u16string_view text(name);
    if (text.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    if (!valid_name(text, wildcards_in_last)) {
        SetLastError(ERROR_INVALID_NAME);
        return std::nullopt;
    }
    auto& process = Process::current();
    auto& files = process.files();
    auto full = files.full_path(text, process.current_directory());
    auto host = full.empty() ? std::nullopt : files.to_host(full);
    auto kind = host ? files.kind(full) : std::nullopt;
    if (!host || !kind) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    return Target{std::move(full), std::move(*host), *kind};
}

DWORD error_from_errno(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case EBUSY:
        case ETXTBSY:
            return ERROR_SHARING_VIOLATION;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        default:
            return ERROR_GEN_FAILURE;
    }
}

bool host_read_only(const fs::path& host) {
    std::error_code error;
    auto permissions = fs::status(host, error).permissions();
    return !error && (permissions & fs::perms::owner_write) == fs::perms::none;
}

// Writes under the Windows directory need an elevated process.
bool may_write(const Target& target) {
    return Process::current().elevated() ||
           !Process::current().files().in_windows_directory(target.full);
}

// The platform's rule for a string handed back in the caller's buffer: the length without the
// terminator when it fits, else the size needed with the terminator and the buffer untouched.
DWORD copy_out(const std::u16string& text, LPWSTR buffer, DWORD size) {
    DWORD needed = static_cast<DWORD>(text.size()) + 1;
    if (buffer == nullptr || size < needed)
        return needed;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return needed - 1;
}

// ---- Finding files ------------------------------------------------------------------------------

FILETIME to_filetime(int64_t unix_ns) {
    constexpr int64_t kEpochDifference = 116444736000000000LL;  // 1601 to 1970 in 100 ns
    auto ticks = static_cast<uint64_t>(unix_ns / 100 + kEpochDifference);
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

void fill(const sim::FileEntry& entry, WIN32_FIND_DATAW& data) {
    data = WIN32_FIND_DATAW{};
    DWORD attributes = entry.directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (entry.read_only)
        attributes |= FILE_ATTRIBUTE_READONLY;
    data.dwFileAttributes = attributes;
    data.ftCreationTime = to_filetime(entry.modified_ns);
    data.ftLastWriteTime = to_filetime(entry.modified_ns);
    data.ftLastAccessTime = to_filetime(entry.accessed_ns);
    data.nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(entry.size & 0xFFFFFFFFu);
    size_t length = std::min(entry.name.size(), static_cast<size_t>(MAX_PATH - 1));
    std::copy_n(entry.name.begin(), length, data.cFileName);
    length = std::min(entry.short_name.size(), std::size(data.cAlternateFileName) - 1);
    std::copy_n(entry.short_name.begin(), length, data.cAlternateFileName);
}

// The matches of one FindFirstFileW, taken when the search starts.
class FindObject : public sim::KernelObject {
public:
    explicit FindObject(std::vector<sim::FileEntry> entries) : entries_(std::move(entries)) {}

    bool next(WIN32_FIND_DATAW& data) {
        std::lock_guard lock(mutex_);
        if (next_ >= entries_.size())
            return false;
        fill(entries_[next_++], data);
        return true;
    }

private:
    std::mutex mutex_;
    std::vector<sim::FileEntry> entries_;
    size_t next_ = 0;
};

}  // namespace

DWORD WINAPI GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
    return copy_out(Process::current().current_directory(), lpBuffer, nBufferLength);
}

BOOL WINAPI SetCurrentDirectoryW(LPCWSTR lpPathName) {
    auto target = resolve(lpPathName);
    if (!target)
        return FALSE;
    // Stored with its trailing backslash, the name has to fit in MAX_PATH.
    if (target->full.size() + (target->full.back() == u'\\' ? 1 : 2) > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    switch (target->kind) {
        case PathKind::directory:
            Process::current().set_current_directory(target->full);
            return TRUE;
        case PathKind::file:
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        case PathKind::missing_file:
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        case PathKind::missing_path:
            break;
    }
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
}

UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) {
    return copy_out(Process::current().files().system_directory(), lpBuffer, uSize);
}

UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
    return copy_out(Process::current().files().windows_directory(), lpBuffer, uSize);
}

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
    auto target = resolve(lpFileName);
    if (!target)
        return INVALID_FILE_ATTRIBUTES;
    switch (target->kind) {
        case PathKind::directory:
            return FILE_ATTRIBUTE_DIRECTORY |
                   (host_read_only(target->host) ? FILE_ATTRIBUTE_READONLY : 0);
        case PathKind::file:
            return FILE_ATTRIBUTE_ARCHIVE |
                   (host_read_only(target->host) ? FILE_ATTRIBUTE_READONLY : 0);
        case PathKind::missing_file:
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_FILE_ATTRIBUTES;
        case PathKind::missing_path:
            break;
    }
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
}

BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
    auto target = resolve(lpFileName);
    if (!target)
        return FALSE;
    switch (target->kind) {
        case PathKind::missing_file:
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        case PathKind::missing_path:
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        case PathKind::file:
        case PathKind::directory:
            break;
    }
    if (!may_write(*target)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Windows does not honour read-only on a folder: a folder's attributes are taken and not kept.
    if (target->kind == PathKind::directory)
        return TRUE;
    // Read-only is the host's write permission, for everyone the file grants it to.
    const auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    std::error_code error;
    if (dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        fs::permissions(target->host, writable, fs::perm_options::remove, error);
    } else {
        fs::permissions(target->host, fs::perms::owner_write, fs::perm_options::add, error);
    }
    if (error) {
        SetLastError(error_from_errno(error.value()));
        return FALSE;
    }
    return TRUE;
}

namespace {

// Whether a resolved path is an existing file; sets the platform's error when it is not.
template <class Target>
bool existing_file(const Target& target) {
    switch (target.kind) {
        case PathKind::missing_file:
            SetLastError(ERROR_FILE_NOT_FOUND);
            return false;
        case PathKind::missing_path:
            SetLastError(ERROR_PATH_NOT_FOUND);
            return false;
        case PathKind::directory:
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        case PathKind::file:
            break;
    }
    return true;
}

}  // namespace

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
    auto target = resolve(lpFileName);
    if (!target)
        return FALSE;
    if (!existing_file(*target))
        return FALSE;
    if (!may_write(*target) || host_read_only(target->host)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::error_code error;
    if (!fs::remove(target->host, error)) {
        SetLastError(error ? error_from_errno(error.value()) : ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
    (void)lpSecurityAttributes;
    auto target = resolve(lpPathName);
    if (!target)
        return FALSE;
    switch (target->kind) {
        case PathKind::file:
        case PathKind::directory:
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        case PathKind::missing_path:
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        case PathKind::missing_file:
            break;
    }
    if (!may_write(*target)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::error_code error;
    if (!fs::create_directory(target->host, error)) {
        SetLastError(error ? error_from_errno(error.value()) : ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
    auto source = resolve(lpExistingFileName);
    if (!source)
        return FALSE;
    if (!existing_file(*source))
        return FALSE;
    auto target = resolve(lpNewFileName);
    if (!target)
        return FALSE;
    switch (target->kind) {
        case PathKind::missing_path:
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        case PathKind::directory:
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        case PathKind::file:
            if (bFailIfExists) {
                SetLastError(ERROR_FILE_EXISTS);
                return FALSE;
            }
            break;
        case PathKind::missing_file:
            break;
    }
    if (!may_write(*target) || (target->kind == PathKind::file && host_read_only(target->host))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::error_code error;
    if (target->kind == PathKind::file && fs::equivalent(source->host, target->host, error)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (!Process::current().files().copy_file(source->full, target->full, true)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
    if (lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto target = resolve(lpFileName, true);
    if (!target)
        return INVALID_HANDLE_VALUE;
    // The pattern is the last component as written, before any trimming of the path.
    std::u16string_view written(lpFileName);
    size_t separator = written.find_last_of(u"\\/");
    std::u16string pattern(separator == std::u16string_view::npos ? written
                                                                  : written.substr(separator + 1));
    if (separator == std::u16string_view::npos && written.size() >= 2 && written[1] == u':')
        pattern.erase(0, 2);
    if (pattern.find_first_not_of(u". ") == std::u16string::npos) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto& files = Process::current().files();
    auto parsed = sim::windows_path::parse_full(target->full);
    if (!parsed || parsed->components.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    parsed->components.pop_back();
    auto folder = sim::windows_path::join(parsed->drive, parsed->components);
    if (files.kind(folder) != PathKind::directory) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    std::vector<sim::FileEntry> matches;
    if (!parsed->components.empty()) {
        // Every folder but a drive's root lists itself and its parent first.
        for (const char16_t* dots : {u".", u".."}) {
            if (!sim::matches_file_pattern(pattern, dots))
                continue;
            sim::FileEntry entry;
            entry.name = dots;
            entry.directory = true;
            matches.push_back(entry);
        }
    }
    // A pattern matches a name or its 8.3 form.
    for (auto& entry : files.list_directory(folder)) {
        if (sim::matches_file_pattern(pattern, entry.name) ||
            (!entry.short_name.empty() && sim::matches_file_pattern(pattern, entry.short_name)))
            matches.push_back(std::move(entry));
    }
    if (matches.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<FindObject>(std::move(matches));
    search->next(*lpFindFileData);
    return Process::current().handles().insert(search);
}

BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
    auto search = Process::current().handles().get_as<FindObject>(hFindFile);
    if (!search) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!search->next(*lpFindFileData)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
    auto& handles = Process::current().handles();
    if (!handles.get_as<FindObject>(hFindFile) || !handles.close(hFindFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
