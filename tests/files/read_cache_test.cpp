// The files read before: served while the host file is the one read, never after it changed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "sim/filesystem.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

int64_t ns(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

sim::FileReadCache::Identity identity(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
            static_cast<uint64_t>(info.st_size), ns(info.st_ctim), ns(info.st_mtim)};
}

void write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The file's modification time an hour back, so that any later write gives it another.
void age(const fs::path& file) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const timespec times[2] = {{now.tv_sec - 3600, 0}, {now.tv_sec - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Kept as read by a read that began a while after the file's times, as a settled file is.
void keep_settled(sim::FileReadCache& cache, const fs::path& file, const std::string& bytes) {
    const auto id = identity(file);
    cache.keep(u"C:\\pkg\\a.inf", file.string(), id,
               std::max(id.changed_ns, id.modified_ns) + 10 * sim::FileReadCache::kSettledNs,
               bytes);
}

}  // namespace

TEST(FileReadCache, ServesTheFileUntilItChanges) {
    // root/top/pkg/a.inf, kept; the change is made from root.
    struct Case {
        const char* name;
        bool served;
        std::function<void(const fs::path& root, const fs::path& file)> change;
    };
    auto folder_with_a = [](const fs::path& folder) {
        fs::create_directories(folder);
        write(folder / "a.inf", "AAAA");
        age(folder / "a.inf");
    };
    const Case cases[] = {
        {"unchanged", true, [](const fs::path&, const fs::path&) {}},
        {"another file of its folder written", true,
         [](const fs::path&, const fs::path& f) { write(f.parent_path() / "b.inf", "BBBB"); }},
        {"rewritten in place, same size", false,
         [](const fs::path&, const fs::path& f) { write(f, "BBBB"); }},
        {"replaced by another file", false,
         [](const fs::path&, const fs::path& f) {
             write(f.string() + ".new", "AAAA");
             fs::rename(f.string() + ".new", f);
         }},
        {"removed", false, [](const fs::path&, const fs::path& f) { fs::remove(f); }},
        {"made a folder", false,
         [](const fs::path&, const fs::path& f) {
             fs::remove(f);
             fs::create_directory(f);
         }},
        {"written through another name of it", false,
         [](const fs::path& root, const fs::path&) { write(root / "link.inf", "BBBB"); }},
        {"its folder renamed and another put in its place", false,
         [&](const fs::path& root, const fs::path&) {
             fs::rename(root / "top" / "pkg", root / "top" / "old");
             folder_with_a(root / "top" / "pkg");
         }},
        {"a folder above it renamed and another put in its place", false,
         [&](const fs::path& root, const fs::path&) {
             fs::rename(root / "top", root / "old");
             folder_with_a(root / "top" / "pkg");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const auto file = tmp.path() / "top" / "pkg" / "a.inf";
        folder_with_a(file.parent_path());
        fs::create_hard_link(file, tmp.path() / "link.inf");
        sim::FileReadCache cache;
        keep_settled(cache, file, "AAAA");
        c.change(tmp.path(), file);
        const auto found = cache.find(u"C:\\pkg\\a.inf");
        if (c.served) {
            EXPECT_EQ(found, "AAAA");
        } else {
            EXPECT_EQ(found, std::nullopt);
        }
        EXPECT_EQ(cache.find(u"C:\\pkg\\other.inf"), std::nullopt);
    }
}

TEST(FileReadCache, KeepsNeitherRecentNorLargeFilesAndForgetsOnRequest) {
    TempDir tmp;
    const auto file = tmp.path() / "a.inf";
    write(file, "AAAA");
    sim::FileReadCache cache;
    // Read as soon as it was written: a change within the timestamp step would not show.
    const auto id = identity(file);
    cache.keep(u"C:\\pkg\\a.inf", file.string(), id, id.changed_ns, "AAAA");
    EXPECT_EQ(cache.find(u"C:\\pkg\\a.inf"), std::nullopt);

    const std::string large(sim::FileReadCache::kLargestFile + 1, 'x');
    write(file, large);
    age(file);
    keep_settled(cache, file, large);
    EXPECT_EQ(cache.find(u"C:\\pkg\\a.inf"), std::nullopt);

    write(file, "AAAA");
    age(file);
    keep_settled(cache, file, "AAAA");
    EXPECT_EQ(cache.find(u"C:\\pkg\\a.inf"), "AAAA");
    cache.forget(file.string());
    EXPECT_EQ(cache.find(u"C:\\pkg\\a.inf"), std::nullopt);
}
