// Reading and writing a machine directory's files on the host.
#include "machine_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "file_descriptor.h"
#include "sim/machine.h"

namespace fs = std::filesystem;

namespace sim {

std::optional<std::string> read_machine_file(const fs::path& file, bool may_be_missing) {
    auto refuse = [&](const std::string& problem) {
        return MachineError(file.string() + ": " + problem);
    };
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        if (errno == ENOENT && may_be_missing)
            return std::nullopt;
        throw refuse(std::string("cannot read: ") + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throw refuse(std::string("cannot read: ") + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw refuse("not a regular file");
    const uint64_t limit = kMaxMachineFileSize;
    auto too_large = [&] {
        return refuse("larger than the limit of " + std::to_string(limit >> 20) + " MiB");
    };
    if (static_cast<uint64_t>(info.st_size) > limit)
        throw too_large();

    // One byte past the size told, to see a file that grows meanwhile.
    std::string text(static_cast<size_t>(info.st_size) + 1, '\0');
    size_t have = 0;
    for (;;) {
        if (have == text.size()) {
            if (have > limit)
                throw too_large();
            text.resize(static_cast<size_t>(std::min<uint64_t>(limit + 1, 2 * uint64_t{have})));
        }
        ssize_t n = ::read(fd.get(), text.data() + have, text.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw refuse(std::string("cannot read: ") + std::strerror(errno));
        if (n == 0)
            break;
        have += static_cast<size_t>(n);
    }
    if (have > limit)
        throw too_large();
    text.resize(have);
    return text;
}

bool sync_directory(const fs::path& dir) {
    FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd && ::fsync(fd.get()) == 0;
}

void write_whole_file(const fs::path& target, std::string_view temporary_prefix,
                      std::string_view text) {
    static std::atomic<unsigned> counter{0};
    const fs::path dir = target.parent_path();
    const fs::path temporary = dir / (std::string(temporary_prefix) + std::to_string(::getpid()) +
                                      "-" + std::to_string(counter.fetch_add(1)));
    auto fail = [&](int error) {
        return MachineError(target.string() + ": cannot write: " + std::strerror(error));
    };
    int error = 0;
    {
        FileDescriptor fd(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!fd)
            throw fail(errno);
        error = write_all(fd.get(), text, 0);
        if (error == 0 && ::fsync(fd.get()) != 0)
            error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        throw fail(error);
    }
    if (!sync_directory(dir))
        throw fail(errno);
}

}  // namespace sim
