// The machine journal's file format, reading and appending.
#include "machine_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "crc32c.h"
#include "machine_files.h"
#include "sim/machine.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

constexpr std::string_view kMagic = "VLMJRNL1";

void put_u32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void put_u64(std::string& out, uint64_t value) {
    put_u32(out, static_cast<uint32_t>(value));
    put_u32(out, static_cast<uint32_t>(value >> 32));
}

uint32_t get_u32(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

uint64_t get_u64(std::string_view bytes, size_t at) {
    return get_u32(bytes, at) | uint64_t{get_u32(bytes, at + 4)} << 32;
}

bool all_zero(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

}  // namespace

MachineJournal::Base MachineJournal::Base::of(std::string_view machine_text) {
    return {machine_text.size(), crc32c(machine_text)};
}

std::string MachineJournal::header(const Base& base) {
    std::string out(kMagic);
    put_u64(out, base.size);
    put_u32(out, base.crc);
    put_u32(out, crc32c(out));
    return out;
}

std::string MachineJournal::record(std::string_view payload) {
    std::string out;
    out.reserve(kRecordHeaderSize + payload.size());
    put_u32(out, static_cast<uint32_t>(payload.size()));
    put_u32(out, crc32c(payload));
    put_u32(out, crc32c(out));
    out.append(payload);
    return out;
}

MachineJournal::Contents MachineJournal::parse(std::string_view bytes, const fs::path& file) {
    Contents contents;
    auto damaged = [&](uint64_t at, const std::string& what) {
        return MachineError(file.string() + ": " + what + " at byte " + std::to_string(at) +
                            " is damaged and other data follows it");
    };
    if (bytes.size() < kHeaderSize || all_zero(bytes)) {
        // Made, and ended before its header was whole.
        contents.torn_tail = !bytes.empty();
        return contents;
    }
    const std::string_view head = bytes.substr(0, kHeaderSize);
    if (head.substr(0, kMagic.size()) != kMagic || get_u32(head, 20) != crc32c(head.substr(0, 20)))
        throw damaged(0, "the header");
    contents.has_header = true;
    contents.base = {get_u64(head, 8), get_u32(head, 16)};

    size_t at = kHeaderSize;
    while (at < bytes.size()) {
        const std::string_view rest = bytes.substr(at);
        auto torn = [&](std::string_view after) {
            if (!all_zero(after))
                return false;
            contents.torn_tail = true;
            return true;
        };
        if (rest.size() < kRecordHeaderSize) {
            contents.torn_tail = true;  // cut inside the record's header
            break;
        }
        if (get_u32(rest, 8) != crc32c(rest.substr(0, 8))) {
            if (torn(rest))
                break;
            throw damaged(at, "record " + std::to_string(contents.records.size() + 1));
        }
        const uint64_t length = get_u32(rest, 0);
        if (length > rest.size() - kRecordHeaderSize) {
            contents.torn_tail = true;  // cut inside the payload
            break;
        }
        const std::string_view payload = rest.substr(kRecordHeaderSize, length);
        if (get_u32(rest, 4) != crc32c(payload)) {
            if (torn(rest.substr(kRecordHeaderSize + length)))
                break;
            throw damaged(at, "record " + std::to_string(contents.records.size() + 1));
        }
        contents.records.push_back({at, std::string(payload)});
        at += kRecordHeaderSize + length;
    }
    return contents;
}

MachineJournal::MachineJournal(fs::path file) : file_(std::move(file)) {}

MachineJournal::~MachineJournal() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (syncer_.joinable())
        syncer_.join();
}

uint64_t MachineJournal::size() const {
    std::lock_guard lock(mutex_);
    return size_;
}

std::error_code MachineJournal::append(std::string_view payload, const Base& base) {
    auto error_of = [](int code) { return std::error_code(code, std::generic_category()); };
    std::lock_guard lock(mutex_);
    if (broken_)
        return error_of(EIO);
    if (sync_error_)
        return error_of(sync_error_);
    const bool fresh = !fd_;
    std::string bytes = fresh ? header(base) : std::string();
    bytes += record(payload);
    // A journal larger than a machine reads would not open again.
    if ((fresh ? 0 : size_) + bytes.size() > kMaxMachineFileSize)
        return error_of(EFBIG);
    if (fresh) {
        auto fd = std::make_shared<FileDescriptor>(
            ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!*fd)
            return error_of(errno);
        fd_ = std::move(fd);
        size_ = synced_ = 0;
        name_synced_ = false;
        ++file_number_;
    }

    const int error = write_all(fd_->get(), bytes, static_cast<off_t>(size_));
    if (error != 0) {
        // Takes the record back, so that the next one follows a whole one.
        if (fresh) {
            fd_.reset();
            ::unlink(file_.c_str());
        } else if (::ftruncate(fd_->get(), static_cast<off_t>(size_)) != 0) {
            broken_ = true;
        }
        return error_of(error);
    }
    size_ += bytes.size();
    if (!syncer_.joinable())
        syncer_ = std::thread([this] { sync_appended(); });
    changed_.notify_all();
    return {};
}

void MachineJournal::sync_appended() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] {
            return stopping_ || (fd_ && !sync_error_ && (synced_ < size_ || !name_synced_));
        });
        if (!fd_ || sync_error_ || (synced_ == size_ && name_synced_))
            return;  // stopping, with nothing left to sync
        const auto fd = fd_;
        const uint64_t target = size_;
        const bool name = !name_synced_;
        const uint64_t number = file_number_;
        lock.unlock();
        // What is appended meanwhile waits for the next round.
        int error = ::fdatasync(fd->get()) == 0 ? 0 : errno;
        if (error == 0 && name && !sync_directory(file_.parent_path()))
            error = errno ? errno : EIO;
        lock.lock();
        if (number != file_number_ || !fd_)
            continue;  // removed meanwhile
        if (error != 0) {
            sync_error_ = error;
        } else {
            synced_ = std::max(synced_, target);
            name_synced_ = name_synced_ || name;
        }
        changed_.notify_all();
    }
}

std::error_code MachineJournal::flush() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock,
                  [this] { return !fd_ || sync_error_ || (synced_ == size_ && name_synced_); });
    return sync_error_ ? std::error_code(sync_error_, std::generic_category()) : std::error_code();
}

void MachineJournal::remove() {
    std::lock_guard lock(mutex_);
    fd_.reset();
    size_ = synced_ = 0;
    name_synced_ = true;
    broken_ = false;
    sync_error_ = 0;
    ::unlink(file_.c_str());
    changed_.notify_all();
}

}  // namespace sim
