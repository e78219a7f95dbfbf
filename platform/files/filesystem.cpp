// The machine's drives over the host's folders.
#include "sim/filesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <unordered_set>

#include "sim/unicode.h"
#include "sim/windows_path.h"

namespace fs = std::filesystem;

namespace sim {

namespace {

// Gives one spelling per host path so that below can compare component by component. The path is
// made absolute, "." and ".." are folded in the text alone, and links are not followed. When the
// host can't make the path absolute, the path as given is used.
fs::path normal_host(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error)
        absolute = path;
    absolute = absolute.lexically_normal();
    // A trailing slash would leave an empty last component: "/a/b/" becomes "/a/b". The root
    // itself has no relative part and stays "/".
    if (!absolute.has_filename() && absolute.has_relative_path())
        absolute = absolute.parent_path();
    return absolute;
}

// The part of path below base, when path is base or lies inside it.
std::optional<fs::path> below(const fs::path& path, const fs::path& base) {
    auto p = path.begin();
    // Whole components are compared, so "/a/bc" is not below "/a/b". When path equals base, the
    // result is an empty path, which is distinct from nullopt.
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (p == path.end() || *p != *b)
            return std::nullopt;
    }
    fs::path rest;
    for (; p != path.end(); ++p)
        rest /= *p;
    return rest;
}

std::u16string join_host(const fs::path& relative) {
    std::u16string out;
    for (const auto& part : relative) {
        auto text = part.string();
        // The root and the empty part left by a trailing slash add nothing, so the result has no
        // leading backslash. Callers put "C:\" or "Z:\" in front of it.
        if (text.empty() || text == "/")
            continue;
        if (!out.empty())
            out += u'\\';
        out += from_utf8(text);
    }
    return out;
}

// The documented trimming of a path segment: a segment that ends in a single period loses it, and
// the last segment loses all its trailing periods and spaces.
std::u16string trim_segment(std::u16string segment, bool last) {
    if (last) {
        // "a. ." shrinks to "a", and a segment of periods alone becomes empty, which full_path
        // then drops. For a segment that is not last, "a." becomes "a" while "a.." keeps both
        // periods.
        while (!segment.empty() && (segment.back() == u'.' || segment.back() == u' '))
            segment.pop_back();
    } else if (segment.size() >= 2 && segment.back() == u'.' &&
               segment[segment.size() - 2] != u'.') {
        segment.pop_back();
    }
    return segment;
}

// The name of an existing entry of dir that equals name without regard to case; the exact name
// first, else the smallest such name so that the choice is stable.
std::optional<std::string> find_entry(const std::string& dir, std::u16string_view name) {
    std::error_code error;
    auto exact = to_utf8(name);
    std::string candidate = dir;
    if (candidate.empty() || candidate.back() != '/')
        candidate += '/';
    candidate += exact;
    // A single look at the exact name spares reading the folder. The link itself is examined, not
    // its target, so a dangling link counts as an existing entry.
    auto status = fs::symlink_status(candidate, error);
    if (!error && status.type() != fs::file_type::not_found)
        return exact;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, error);
    if (error)
        return std::nullopt;
    std::optional<std::string> best;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        auto candidate = it->path().filename().string();
        // Directory order is not defined, so the choice can't rest on which entry comes first.
        // Asked for "readme" in a folder with "Readme" and "README", this yields "README", because
        // "E" sorts before "e" in the bytes.
        if (iequals(from_utf8(candidate), name) && (!best || candidate < *best))
            best = candidate;
    }
    return best;
}

// A full Windows path on the host: the drive's folder, the components, and the host path that
// names each component as written.
struct HostParts {
    std::string root;
    std::vector<std::u16string> components;
    std::string as_written;
};

std::optional<HostParts> host_parts(std::u16string_view full, const fs::path& drive_c) {
    auto parsed = windows_path::parse_full(full);
    if (!parsed)
        return std::nullopt;
    HostParts parts;
    if (parsed->drive == u'C') {
        // Without a drive folder there is no C:, so its paths have no host form, whereas Z: works
        // without a machine.
        if (drive_c.empty())
            return std::nullopt;
        parts.root = drive_c.string();
    } else if (parsed->drive == u'Z') {
        parts.root = "/";
    } else {
        return std::nullopt;
    }
    parts.components = std::move(parsed->components);
    parts.as_written = parts.root;
    for (const auto& component : parts.components) {
        // The slash is added where one is missing: the Z: root already ends in "/", so "Z:\etc"
        // becomes "/etc" and not "//etc".
        if (parts.as_written.empty() || parts.as_written.back() != '/')
            parts.as_written += '/';
        parts.as_written += to_utf8(component);
    }
    return parts;
}

// The host path with each existing component matched without regard to case; the components
// from the first that does not exist on are kept as written.
fs::path matched_host(const HostParts& parts) {
    // Built as one string: a path is parsed once, not at every component.
    std::string host = parts.root;
    bool looking = true;
    for (const auto& component : parts.components) {
        std::string name;
        if (looking) {
            if (auto found = find_entry(host, component)) {
                name = std::move(*found);
            } else {
                // Once a component is missing, nothing below it can exist, so the folders are not
                // searched again. With "foo" on disk and no "bar" in it, "C:\Foo\Bar\x" becomes
                // the drive's folder followed by "foo/Bar/x".
                looking = false;
            }
        }
        if (!looking)
            name = to_utf8(component);
        if (host.empty() || host.back() != '/')
            host += '/';
        host += name;
    }
    return fs::path(std::move(host));
}

bool within(std::u16string_view path, std::u16string_view base) {
    if (path.size() < base.size() || !iequals(path.substr(0, base.size()), base))
        return false;
    // The prefix must end at a component boundary: "C:\WINDOWS\inf" is within "C:\Windows", but
    // "C:\Windows2" is not. A base that ends in a backslash carries its own boundary.
    return path.size() == base.size() || path[base.size()] == u'\\' ||
           (!base.empty() && base.back() == u'\\');
}

int64_t nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A temporary name beside target, unique within this host process.
fs::path temporary_beside(const fs::path& target) {
    // The process id separates host processes, and the atomic counter separates calls and threads
    // inside one. Staying in the target's folder keeps the later rename on one file system, where
    // it can replace the target in a single step.
    static std::atomic<unsigned> counter{0};
    auto name = "." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                std::to_string(counter.fetch_add(1));
    return target.parent_path() / name;
}

PathKind host_kind(const fs::path& host) {
    std::error_code error;
    // Links are followed, so a link to a folder is a directory and a dangling link counts as
    // missing. Whatever exists and is not a directory, a device for instance, is reported as a
    // file.
    auto status = fs::status(host, error);
    if (status.type() == fs::file_type::directory)
        return PathKind::directory;
    if (fs::exists(status))
        return PathKind::file;
    return fs::is_directory(host.parent_path(), error) ? PathKind::missing_file
                                                       : PathKind::missing_path;
}

// The change time is included besides the modification time because programs can set the latter
// back, while the host updates the former on each change of content or attributes. Device and
// inode tell a replaced file from the one that was read.
FileReadCache::Identity identity_of(const struct stat& info) {
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
            static_cast<uint64_t>(info.st_size), nanoseconds(info.st_ctim),
            nanoseconds(info.st_mtim)};
}

int64_t real_time_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

}  // namespace

// ---- Files read before --------------------------------------------------------------------------

std::optional<std::string> FileReadCache::find(std::u16string_view path) const {
    // The lock is held through the stat because found points into the map, which keep and forget
    // may alter from other threads. The caller gets its own copy of the bytes.
    std::lock_guard lock(mutex_);
    auto found = entries_.find(path);
    if (found == entries_.end())
        return std::nullopt;
    struct stat info {};
    // A stale entry is a miss but stays in the map, since this method is const. A later keep for
    // the same path overwrites it, and forget or a full cache removes it.
    if (::stat(found->second.host.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        identity_of(info) != found->second.identity)
        return std::nullopt;
    return found->second.bytes;
}

void FileReadCache::keep(std::u16string_view path, std::string host, const Identity& identity,
                         int64_t started_ns, const std::string& bytes) {
    // With a settling time of 100 ms, a file changed 50 ms before the read began is refused and
    // one changed 150 ms before is accepted. Both times must be old enough, which also refuses a
    // file whose times lie in the future.
    if (bytes.size() > kLargestFile || identity.changed_ns > started_ns - kSettledNs ||
        identity.modified_ns > started_ns - kSettledNs)
        return;
    std::lock_guard lock(mutex_);
    // A new path arriving at 256 entries empties the whole cache, which needs no record of use
    // order. Replacing an entry that is already there doesn't grow the map and so clears nothing.
    if (entries_.size() >= kMostEntries && !entries_.contains(path))
        entries_.clear();
    entries_.insert_or_assign(std::u16string(path), Entry{std::move(host), identity, bytes});
}

void FileReadCache::forget(const std::string& host) {
    std::lock_guard lock(mutex_);
    // The map is keyed by the Windows path as callers wrote it, so several spellings can lead to
    // one host file. That is why every entry is checked instead of one key being erased.
    std::erase_if(entries_, [&](const auto& entry) { return entry.second.host == host; });
}

// ---- The drives ---------------------------------------------------------------------------------

FileSystem::FileSystem(fs::path drive_c, std::u16string windows_directory) {
    if (!drive_c.empty()) {
        drive_c_ = normal_host(drive_c);
        std::error_code error;
        // The drive's folder is held both as given and with links resolved, because to_windows may
        // receive host paths in either form. If resolving fails, the plain form serves for both.
        drive_c_canonical_ = fs::weakly_canonical(drive_c_, error);
        if (error)
            drive_c_canonical_ = drive_c_;
    }
    if (windows_directory.empty())
        windows_directory = u"C:\\Windows";
    // Parsing and joining gives the directory the form that full_path builds, which the prefix
    // test in within relies on. A name that can't be parsed is kept as given.
    auto parsed = windows_path::parse_full(windows_directory);
    windows_directory_ =
        parsed ? windows_path::join(parsed->drive, parsed->components) : windows_directory;
}

std::u16string FileSystem::system_directory() const {
    return windows_directory_ + u"\\System32";
}

std::u16string FileSystem::inf_directory() const {
    return windows_directory_ + u"\\inf";
}

std::u16string FileSystem::to_windows(const fs::path& host) const {
    auto path = normal_host(host);
    if (!drive_c_.empty()) {
        // The plain comparison goes first, so a path written under the drive's folder reads as C:
        // even where a link in it leads elsewhere. Resolved paths are tried next, for a host path
        // that reaches the folder by another route.
        if (auto rest = below(path, drive_c_))
            return u"C:\\" + join_host(*rest);
        std::error_code error;
        auto canonical = fs::weakly_canonical(path, error);
        if (!error) {
            if (auto rest = below(canonical, drive_c_canonical_))
                return u"C:\\" + join_host(*rest);
        }
    }
    // The Z: name is built from the path before links were resolved, so it keeps the caller's
    // route to the file.
    return u"Z:\\" + join_host(path.relative_path());
}

std::u16string FileSystem::full_path(std::u16string_view path, std::u16string_view cwd) const {
    std::u16string text(path);
    // The prefix must go before the next test, which would otherwise take its two leading
    // backslashes for a UNC name.
    if (text.size() >= 4 && text.substr(0, 4) == u"\\\\?\\")
        text.erase(0, 4);
    if (text.size() >= 2 && windows_path::is_separator(text[0]) &&
        windows_path::is_separator(text[1]))
        return {};  // a UNC name: no such drive here

    char16_t drive = 0;
    std::vector<std::u16string> base;
    std::u16string_view rest = text;
    auto current = windows_path::parse_full(cwd);
    if (text.size() >= 2 && windows_path::is_drive_letter(text[0]) && text[1] == u':') {
        drive = windows_path::upper_drive(text[0]);
        rest.remove_prefix(2);
        bool rooted = !rest.empty() && windows_path::is_separator(rest[0]);
        // A drive-relative name is relative to the current directory when it is on that drive.
        if (!rooted && current && current->drive == drive)
            base = current->components;
    } else if (!text.empty() && windows_path::is_separator(text[0])) {
        if (!current)
            return {};
        // A name such as "\x" takes the drive of the current directory but not its folders, so
        // base stays empty.
        drive = current->drive;
    } else {
        if (!current)
            return {};
        drive = current->drive;
        base = current->components;
    }
    if (drive == u'C' ? drive_c_.empty() : drive != u'Z')
        return {};

    // A trailing separator means that no segment counts as last for the trimming: "C:\a.." becomes
    // "C:\a", while "C:\a..\" keeps the name "a..".
    bool ends_in_separator = !rest.empty() && windows_path::is_separator(rest.back());
    auto segments = windows_path::split(rest);
    std::vector<std::u16string> components = std::move(base);
    for (size_t i = 0; i < segments.size(); ++i) {
        const auto& segment = segments[i];
        if (segment == u".")
            continue;
        if (segment == u"..") {
            // At the root there is nothing to remove, so "C:\..\x" becomes "C:\x". Both "." and
            // ".." must be handled before trim_segment, which would turn them into empty names
            // when they come last.
            if (!components.empty())
                components.pop_back();
            continue;
        }
        auto trimmed = trim_segment(segment, i + 1 == segments.size() && !ends_in_separator);
        if (!trimmed.empty())
            components.push_back(std::move(trimmed));
    }
    return windows_path::join(drive, components);
}

std::optional<fs::path> FileSystem::to_host(std::u16string_view full_windows_path) const {
    auto parts = host_parts(full_path(full_windows_path, {}), drive_c_);
    if (!parts)
        return std::nullopt;
    // Most paths name their components as they are on disk: one lstat settles that, where the
    // walk tries each component in turn.
    struct stat info {};
    // A name that exists exactly as written wins over others that differ in case, which is also
    // what find_entry would choose. As lstat does not follow the last link, a dangling link is
    // found too.
    if (::lstat(parts->as_written.c_str(), &info) == 0)
        return fs::path(std::move(parts->as_written));
    return matched_host(*parts);
}

bool FileSystem::exists(std::u16string_view full_windows_path) const {
    auto found = kind(full_windows_path);
    return found == PathKind::file || found == PathKind::directory;
}

bool FileSystem::is_directory(std::u16string_view full_windows_path) const {
    return kind(full_windows_path) == PathKind::directory;
}

std::optional<PathKind> FileSystem::kind(std::u16string_view full_windows_path) const {
    auto host = to_host(full_windows_path);
    if (!host)
        return std::nullopt;
    return host_kind(*host);
}

bool FileSystem::in_windows_directory(std::u16string_view full_windows_path) const {
    auto full = full_path(full_windows_path, {});
    if (full.empty())
        return false;
    // This comparison works on text, so it also covers names that don't exist yet, such as a file
    // about to be created.
    if (within(full, windows_directory_))
        return true;
    // A Z: name of a file on drive C: is judged by its C: name.
    if (auto host = to_host(full))
        return within(to_windows(*host), windows_directory_);
    return false;
}

std::optional<std::string> FileSystem::read_file(std::u16string_view full_windows_path) const {
    // The lookup uses the path as the caller gave it, before any normalizing, so a hit costs one
    // stat. The same key must be passed to keep below.
    if (auto bytes = read_cache_->find(full_windows_path))
        return bytes;
    // Taken before the file is opened, so that the file's times are measured against the start of
    // the read. A write during the read then gets a time clearly later than those of a settled
    // file, and the next find sees the difference.
    const int64_t started_ns = real_time_ns();
    auto parts = host_parts(full_path(full_windows_path, {}), drive_c_);
    if (!parts)
        return std::nullopt;
    // Opened as written first; the walk only when that name is not there. Not blocking: a FIFO
    // is refused below, not waited on.
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(parts->as_written.c_str(), kFlags);
    const bool as_written = fd >= 0;
    // The walk can help when a component was not found under its written case. Other failures,
    // such as denied access, are final.
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR))
        fd = ::open(matched_host(*parts).c_str(), kFlags);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> bytes;
    struct stat info {};
    // The identity is taken from the open descriptor before the first byte is read. It therefore
    // describes the file actually opened, and a change made while reading makes the kept entry
    // fail its next comparison.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // As many bytes as the file has now; a file that says it is empty is read to its end.
        const size_t size = static_cast<size_t>(info.st_size);
        // Some host files, those under /proc for example, report size 0 yet have content. They
        // start with a 4096-byte buffer that doubles to 8192, 16384 and so on, until read reports
        // the end.
        std::string text(size != 0 ? size : 4096, '\0');
        size_t have = 0;
        ssize_t n = 0;
        while (size == 0 || have < size) {
            if (have == text.size())
                text.resize(2 * text.size());
            n = ::read(fd, text.data() + have, text.size() - have);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero is the end of the file, which can come early if the file shrank after the
            // fstat. The shorter content is then returned, whereas a negative n leaves bytes unset
            // and the result is nullopt.
            if (n <= 0)
                break;
            have += static_cast<size_t>(n);
        }
        if (n >= 0) {
            text.resize(have);
            bytes = std::move(text);
        }
    }
    ::close(fd);
    // Only what the name as written opened is kept: a stat of that name finds it again.
    if (bytes && as_written && static_cast<uint64_t>(info.st_size) == bytes->size())
        read_cache_->keep(full_windows_path, std::move(parts->as_written), identity_of(info),
                          started_ns, *bytes);
    return bytes;
}

bool FileSystem::write_file(std::u16string_view full_windows_path, std::string_view bytes) const {
    auto host = to_host(full_windows_path);
    std::error_code error;
    // Missing folders are not created here: the parent must already exist, and a directory can't
    // be overwritten by a file.
    if (!host || !fs::is_directory(host->parent_path(), error) || fs::is_directory(*host, error))
        return false;
    read_cache_->forget(host->string());
    auto temporary = temporary_beside(*host);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Buffered bytes must reach the host before the stream is tested, or a full disk could go
        // unnoticed until after the test. The enclosing block then closes the file ahead of the
        // rename.
        out.flush();
        if (!out) {
            fs::remove(temporary, error);
            return false;
        }
    }
    fs::rename(temporary, *host, error);
    if (error)
        fs::remove(temporary, error);
    return !error;
}

std::vector<FileEntry> FileSystem::list_directory(std::u16string_view full_windows_path) const {
    std::vector<FileEntry> entries;
    auto host = to_host(full_windows_path);
    std::error_code error;
    if (!host)
        return entries;
    fs::directory_iterator it(*host, fs::directory_options::skip_permission_denied, error);
    if (error)
        return entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        struct stat info {};
        // Links are followed, so a link to a folder is listed as a folder, with the target's size
        // and times under the link's own name.
        if (::stat(it->path().c_str(), &info) != 0)
            continue;  // a dangling link
        FileEntry entry;
        entry.name = from_utf8(it->path().filename().string());
        entry.directory = S_ISDIR(info.st_mode);
        entry.read_only = (info.st_mode & S_IWUSR) == 0;
        entry.size = entry.directory ? 0 : static_cast<uint64_t>(info.st_size);
        entry.modified_ns = nanoseconds(info.st_mtim);
        entry.accessed_ns = nanoseconds(info.st_atim);
        entries.push_back(std::move(entry));
    }
    // Names that differ in case alone are ordered by their original spelling, so the result
    // doesn't depend on the host's directory order. The sort must precede short_names, which hands
    // out "~1", "~2" in the order it receives.
    std::sort(entries.begin(), entries.end(), [](const FileEntry& a, const FileEntry& b) {
        auto ua = to_upper(a.name), ub = to_upper(b.name);
        return ua != ub ? ua < ub : a.name < b.name;
    });
    std::vector<std::u16string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    auto shorts = short_names(names);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].short_name = std::move(shorts[i]);
    return entries;
}

bool FileSystem::remove_file(std::u16string_view full_windows_path) const {
    auto host = to_host(full_windows_path);
    // Folders and missing names are refused before the host is touched. A dangling link counts as
    // missing and is therefore not removed.
    if (!host || host_kind(*host) != PathKind::file)
        return false;
    read_cache_->forget(host->string());
    std::error_code error;
    return fs::remove(*host, error) && !error;
}

bool FileSystem::copy_file(std::u16string_view from, std::u16string_view to, bool overwrite) const {
    auto source = to_host(from);
    auto target = to_host(to);
    if (!source || !target || host_kind(*source) != PathKind::file)
        return false;
    auto target_kind = host_kind(*target);
    if (target_kind == PathKind::directory || target_kind == PathKind::missing_path)
        return false;
    if (target_kind == PathKind::file && !overwrite)
        return false;
    std::error_code error;
    // Two different names can lead to one file through links or through the C: and Z: drives. Such
    // a copy onto itself is refused even when overwriting is allowed.
    if (target_kind == PathKind::file && fs::equivalent(*source, *target, error))
        return false;
    read_cache_->forget(target->string());
    auto temporary = temporary_beside(*target);
    fs::copy_file(*source, temporary, fs::copy_options::overwrite_existing, error);
    // The source's modification time is put on the temporary file before the rename, so the target
    // doesn't appear under its name with the time of the copy.
    if (!error)
        fs::last_write_time(temporary, fs::last_write_time(*source, error), error);
    if (!error)
        fs::rename(temporary, *target, error);
    if (error) {
        // A separate error code keeps the cleanup from replacing the failure that the return value
        // must report.
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return !error;
}

bool FileSystem::create_directories(std::u16string_view full_windows_path) const {
    auto host = to_host(full_windows_path);
    if (!host)
        return false;
    std::error_code error;
    fs::create_directories(*host, error);
    // The answer comes from the state afterwards, because the library call reports false for a
    // folder that already existed, which counts as success here.
    return fs::is_directory(*host, error);
}

// ---- Name patterns ------------------------------------------------------------------------------

namespace {

enum class Token { literal, star, dos_star, dos_qm, dos_dot };

struct PatternPart {
    Token token;
    char16_t c = 0;
};

// The pattern as the file system sees it: '?' is DOS_QM, '*' before a '.' is DOS_STAR, and a
// '.' before a wildcard or at the end is DOS_DOT.
std::vector<PatternPart> compile(std::u16string_view pattern) {
    // "*.*" becomes dos_star, dos_dot, star, and "*." becomes dos_star, dos_dot. In "a?.txt" the
    // period stays a literal because a letter follows it. A next of 0 stands for the end of the
    // pattern.
    std::vector<PatternPart> parts;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char16_t c = pattern[i];
        char16_t next = i + 1 < pattern.size() ? pattern[i + 1] : 0;
        if (c == u'?') {
            parts.push_back({Token::dos_qm});
        } else if (c == u'*') {
            parts.push_back({next == u'.' ? Token::dos_star : Token::star});
        } else if (c == u'.' && (next == u'?' || next == u'*' || next == 0)) {
            parts.push_back({Token::dos_dot});
        } else {
            parts.push_back({Token::literal, to_upper(c)});
        }
    }
    return parts;
}

// Decides by memoized recursion whether the parts from p on match the whole name from n on. Each
// pair (p, n) is computed once, so a pattern with several stars costs a bounded table instead of
// exponential backtracking. Each step raises p, n or both, so the recursion ends.
class Matcher {
public:
    Matcher(std::vector<PatternPart> parts, std::u16string name)
        : parts_(std::move(parts)),
          name_(std::move(name)),
          last_dot_(name_.rfind(u'.')),
          memo_((parts_.size() + 1) * (name_.size() + 1), -1) {}

    bool match(size_t p, size_t n) {
        // The reference stays valid through the nested calls because memo_ keeps the size it got
        // in the constructor. A slot holds -1 until it is computed, then 0 or 1.
        auto& slot = memo_[p * (name_.size() + 1) + n];
        if (slot < 0)
            slot = compute(p, n) ? 1 : 0;
        return slot == 1;
    }

private:
    bool compute(size_t p, size_t n) {
        size_t end = name_.size();
        if (p == parts_.size())
            return n == end;
        const auto& part = parts_[p];
        switch (part.token) {
            case Token::literal:
                return n < end && to_upper(name_[n]) == part.c && match(p + 1, n + 1);
            case Token::star:
                // k runs from n to end inclusive, so the star can match nothing or the whole rest.
                for (size_t k = n; k <= end; ++k) {
                    if (match(p + 1, k))
                        return true;
                }
                return false;
            case Token::dos_star: {
                // Up to the name's last period, not past it.
                size_t limit =
                    (last_dot_ != std::u16string::npos && last_dot_ >= n) ? last_dot_ : end;
                for (size_t k = n; k <= limit; ++k) {
                    if (match(p + 1, k))
                        return true;
                }
                return false;
            }
            case Token::dos_qm:
                if (n == end || name_[n] == u'.') {
                    size_t q = p;
                    while (q < parts_.size() && parts_[q].token == Token::dos_qm)
                        ++q;
                    return match(q, n);
                }
                return match(p + 1, n + 1);
            case Token::dos_dot:
                // At the end of the name the period matches without a character, which lets "*.*"
                // accept "readme". With "*." and "a.txt" it takes the real period, and the
                // remaining "txt" makes the match fail.
                if (n == end)
                    return match(p + 1, n);
                return name_[n] == u'.' && match(p + 1, n + 1);
        }
        return false;
    }

    // parts_ and name_ must stay declared ahead of last_dot_ and memo_: members are initialized in
    // declaration order, and the latter two are computed from the former.
    std::vector<PatternPart> parts_;
    std::u16string name_;
    size_t last_dot_;
    std::vector<signed char> memo_;
};

}  // namespace

bool matches_file_pattern(std::u16string_view pattern, std::u16string_view name) {
    // Without this test a lone "*" would match an empty name, since a star may take nothing.
    if (pattern.empty() || name.empty())
        return pattern.empty() && name.empty();
    Matcher matcher(compile(pattern), std::u16string(name));
    return matcher.match(0, 0);
}

bool has_wildcards(std::u16string_view name) {
    return name.find_first_of(u"*?") != std::u16string_view::npos;
}

// ---- Short names --------------------------------------------------------------------------------

namespace {

// Characters an 8.3 name may hold besides letters and digits.
bool short_name_character(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           std::u16string_view(u"!#$%&'()-@^_`{}~").find(c) != std::u16string_view::npos;
}

bool is_short_name(std::u16string_view name) {
    // Splitting at the first period leaves any further one in the extension, where the character
    // test rejects it: "a.b.c" is no short name. "a." fails for its empty extension.
    size_t dot = name.find(u'.');
    std::u16string_view base = name.substr(0, dot);
    std::u16string_view extension =
        dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3 ||
        (dot != std::u16string_view::npos && extension.empty()))
        return false;
    return std::all_of(base.begin(), base.end(), short_name_character) &&
           std::all_of(extension.begin(), extension.end(), short_name_character);
}

// A long name's part in its short form: dropped characters gone, others that an 8.3 name cannot
// hold as "_", upper case, at most limit characters.
std::u16string short_part(std::u16string_view text, size_t limit) {
    std::u16string out;
    for (char16_t c : text) {
        // The limit counts characters kept, not characters read, so "long name" gives "LONGNA" for
        // a limit of 6.
        if (out.size() == limit)
            break;
        if (std::u16string_view(u" .\"/\\[]:;=,").find(c) != std::u16string_view::npos)
            continue;
        out += short_name_character(c) ? to_upper(c) : u'_';
    }
    return out;
}

}  // namespace

std::vector<std::u16string> short_names(const std::vector<std::u16string>& names) {
    std::unordered_set<std::u16string> taken;
    // All real names are entered before any short name is made, so a generated name can't collide
    // with an entry further down the list. Upper case makes the comparison ignore case.
    for (const auto& name : names)
        taken.insert(to_upper(name));
    std::vector<std::u16string> out;
    for (const auto& name : names) {
        if (name == u"." || name == u".." || is_short_name(name)) {
            // The empty string holds the place, so that the result lines up by index with names,
            // as list_directory relies on.
            out.emplace_back();
            continue;
        }
        // The extension follows the last period that has something after it.
        std::u16string_view whole(name);
        size_t end = whole.find_last_not_of(u". ");
        whole = whole.substr(0, end == std::u16string_view::npos ? 0 : end + 1);
        size_t dot = whole.rfind(u'.');
        std::u16string stem = short_part(whole.substr(0, dot), 6);
        std::u16string extension =
            dot == std::u16string_view::npos ? u"" : short_part(whole.substr(dot + 1), 3);
        // Here the stem before the period is empty, so the text after it becomes the stem and not
        // an extension: ".profile" gives "PROFIL~1".
        if (stem.empty()) {  // ".profile": the name without its periods
            stem = short_part(whole, 6);
            extension.clear();
        }
        if (stem.empty())
            stem = u"_";
        for (unsigned number = 1;; ++number) {
            std::u16string tail = u"~" + from_utf8(std::to_string(number));
            // The stem gives way to the number within eight characters: "LONGNA~9" is followed by
            // "LONGN~10". Capping the tail's length at 7 in this sum leaves at least one character
            // of the stem.
            std::u16string candidate = stem.substr(0, 8 - std::min<size_t>(tail.size(), 7)) + tail;
            if (!extension.empty())
                candidate += u"." + extension;
            // The insertion both tests the candidate and reserves it, so later names in the folder
            // move on to the next number.
            if (taken.insert(candidate).second) {
                out.push_back(std::move(candidate));
                break;
            }
        }
    }
    return out;
}

}  // namespace sim
