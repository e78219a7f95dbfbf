// The machine's drives on the host: C: is the machine's drive_c/ folder, Z: the host's root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// One entry of a folder, as a directory listing shows it.
struct FileEntry {
    std::u16string name;
    // The 8.3 name that Windows gives a name that is not one ("OEM7~1.INF" for "oem7.infx");
    // empty for a name that is.
    std::u16string short_name;
    bool directory = false;
    bool read_only = false;
    uint64_t size = 0;
    // Host times, in nanoseconds since 1970.
    int64_t modified_ns = 0;
    int64_t accessed_ns = 0;
};

// What a full path names on the host.
enum class PathKind {
    file,
    directory,
    missing_file,  // the folder exists, the last component does not
    missing_path,  // a folder on the way does not exist (or is a file)
};

// Small files that read_file has read, by the path as given, each with what the host said of the
// file then (device, inode, size, change and modification times). A file whose times were recent
// when it was read is not kept: a change within the host's timestamp step could leave them as
// they were. An entry serves while a stat of its host path gives the same, so that a write from
// anywhere (the file functions, another process) shows; a write, copy or removal through the
// FileSystem also drops the entries of its target at once.
class FileReadCache {
public:
    struct Identity {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t changed_ns = 0, modified_ns = 0;
        bool operator==(const Identity&) const = default;
    };
    static constexpr size_t kLargestFile = 64 * 1024;
    static constexpr size_t kMostEntries = 256;
    // How old a file's times must be to be kept: well above the host's timestamp step.
    static constexpr int64_t kSettledNs = 100'000'000;

    // The bytes kept for the path, if its host file is still the one they were read from.
    std::optional<std::string> find(std::u16string_view path) const;
    // Keeps what was read from host at path, when the file had settled by started_ns (the host's
    // real-time clock when the read began).
    void keep(std::u16string_view path, std::string host, const Identity& identity,
              int64_t started_ns, const std::string& bytes);
    // Drops every entry for this host file.
    void forget(const std::string& host);

private:
    struct Entry {
        std::string host;
        Identity identity;
        std::string bytes;
    };
    mutable std::mutex mutex_;
    std::map<std::u16string, Entry, std::less<>> entries_;
};

class FileSystem {
public:
    // drive_c: the host folder that is C:, or empty for a process without a machine (no C:).
    // An empty windows_directory means C:\Windows.
    explicit FileSystem(std::filesystem::path drive_c = {},
                        std::u16string windows_directory = u"C:\\Windows");

    const std::filesystem::path& drive_c() const { return drive_c_; }
    // "C:\Windows" unless the machine says otherwise; the system directory is its System32.
    const std::u16string& windows_directory() const { return windows_directory_; }
    std::u16string system_directory() const;
    std::u16string inf_directory() const;

    // The Windows form of a host path: inside drive_c/ it reads C:\..., elsewhere Z:\... .
    std::u16string to_windows(const std::filesystem::path& host) const;
    // A full Windows path from a path that may be relative to cwd; "." and ".." resolved, "/" read
    // as "\". Empty when the path has no drive the platform knows.
    std::u16string full_path(std::u16string_view path, std::u16string_view cwd) const;
    // The host path of a full Windows path, matching existing components without regard to case;
    // components that do not exist are kept as written. Empty for an unknown drive.
    std::optional<std::filesystem::path> to_host(std::u16string_view full_windows_path) const;

    bool exists(std::u16string_view full_windows_path) const;
    bool is_directory(std::u16string_view full_windows_path) const;
    // File, folder, or which part is missing; nullopt for an unknown drive.
    std::optional<PathKind> kind(std::u16string_view full_windows_path) const;
    // Whether a full path lies in the Windows directory or below it (writes there need elevation).
    // A Z: path that leads into drive_c/ counts as its C: form.
    bool in_windows_directory(std::u16string_view full_windows_path) const;

    // Reading and writing whole files, for the platform's own readers (INF, .pnf).
    std::optional<std::string> read_file(std::u16string_view full_windows_path) const;
    // Writes through a temporary file in the same folder, so readers never see half a file.
    bool write_file(std::u16string_view full_windows_path, std::string_view bytes) const;

    // Helpers for the platform's own subsystems; no elevation checks (callers make them).
    // The entries of a folder, in the platform's order (by upper-cased name), without "." and "..".
    std::vector<FileEntry> list_directory(std::u16string_view full_windows_path) const;
    bool remove_file(std::u16string_view full_windows_path) const;
    bool copy_file(std::u16string_view from, std::u16string_view to, bool overwrite) const;
    bool create_directories(std::u16string_view full_windows_path) const;

private:
    std::filesystem::path drive_c_;
    std::filesystem::path drive_c_canonical_;
    std::u16string windows_directory_;
    // Shared by copies, which name the same drives.
    std::shared_ptr<FileReadCache> read_cache_ = std::make_shared<FileReadCache>();
};

// The platform's file-name matching for FindFirstFileW and the command interpreter: '*' and '?'
// with their DOS meanings ("*.*" matches every name, "*." names without an extension, "?" at a
// '.' or at the end matches nothing), without regard to case.
bool matches_file_pattern(std::u16string_view pattern, std::u16string_view name);
bool has_wildcards(std::u16string_view name);

// The 8.3 names of one folder's entries, in the order given, made as Windows makes them: invalid
// characters and spaces dropped, the name cut to six characters and "~N" added (the lowest N that
// no name of the folder has yet, which leaves fewer characters from ~10 on), the extension after
// the last period cut to three, all in upper case. Empty for a name that is a valid 8.3 name
// (upper or lower case).
std::vector<std::u16string> short_names(const std::vector<std::u16string>& names);

}  // namespace sim
