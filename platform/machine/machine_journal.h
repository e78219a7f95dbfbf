// The machine's journal (machine.journal beside machine.json): the device changes made since
// machine.json was last written, one record each, each in the file before its call returns and
// on the disk a moment later.
//
// The file is a header and then records, appended one after another; numbers are little-endian:
//
//   header  "VLMJRNL1"  u64 size and u32 CRC-32C of the machine.json that the records continue,
//                       u32 CRC-32C of the 20 bytes before it
//   record  u32 n, u32 CRC-32C of the payload, u32 CRC-32C of the 8 bytes before it, then the
//           payload: n bytes, one change (its form is the device subsystem's)
//
// A record that a killed program or a lost write left unfinished at the end (cut short, failing
// its checksum with nothing but zeros after it) is dropped; a damaged record or header that other
// bytes follow makes the journal unreadable.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "file_descriptor.h"

namespace sim {

class MachineJournal {
public:
    // The machine.json that a journal continues, by its size and checksum. A journal whose base
    // is not the machine.json beside it was left by a write-back that had already replaced
    // machine.json: its changes are in that file.
    struct Base {
        uint64_t size = 0;
        uint32_t crc = 0;
        static Base of(std::string_view machine_text);
        bool operator==(const Base&) const = default;
    };

    struct Record {
        uint64_t offset;  // of its first byte in the file
        std::string payload;
    };
    struct Contents {
        bool has_header = false;  // false for an empty file, or one cut inside its header
        Base base;
        std::vector<Record> records;
        bool torn_tail = false;  // an unfinished last record (or header) was dropped
    };

    static constexpr size_t kHeaderSize = 24;
    static constexpr size_t kRecordHeaderSize = 12;

    // Reads a journal's bytes; throws MachineError naming file for a damaged record or header
    // that other bytes follow.
    static Contents parse(std::string_view bytes, const std::filesystem::path& file);
    static std::string header(const Base& base);
    static std::string record(std::string_view payload);

    // The journal at file, which is written from the first append on.
    explicit MachineJournal(std::filesystem::path file);
    // Waits until what was appended is on the disk.
    ~MachineJournal();
    MachineJournal(const MachineJournal&) = delete;
    MachineJournal& operator=(const MachineJournal&) = delete;

    const std::filesystem::path& file() const { return file_; }
    // Appends one record, making the file with its header for base first when this journal has
    // not written it yet (a file that is there already is replaced). The record is in the file
    // when it returns, so a program ended at any moment afterwards leaves it; the journal's own
    // thread puts it on the disk (fdatasync) at once, with what was appended meanwhile. An error
    // leaves the journal as it was before the call; once a sync has failed, appends fail.
    std::error_code append(std::string_view payload, const Base& base);
    // Waits until every record appended is on the disk; gives the error of a sync that failed.
    std::error_code flush();
    // Removes the file, if any; afterwards the next append starts a new one. It does not wait
    // for the removal to reach the disk: a journal that a crash brings back continues the
    // machine.json that the write-back before its removal replaced (on the disk by then), and
    // opening the machine drops a journal of another machine.json.
    void remove();
    // The bytes this journal has written to its file (0 before the first append).
    uint64_t size() const;

private:
    // The journal's thread: syncs the file whenever records were appended since the last sync.
    void sync_appended();

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Shared with a sync in progress, which may outlive remove().
    std::shared_ptr<FileDescriptor> fd_;
    uint64_t size_ = 0;
    uint64_t synced_ = 0;       // of size_, on the disk
    bool name_synced_ = true;   // the file's directory entry is on the disk
    uint64_t file_number_ = 0;  // counts the files made, so that a sync of a removed one is
                                // not taken for the new one's
    int sync_error_ = 0;
    // An append failed and could not be taken back: the file's end is not known to be whole.
    bool broken_ = false;
    bool stopping_ = false;
    std::thread syncer_;
};

}  // namespace sim
