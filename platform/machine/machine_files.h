// The host files of a machine directory: reading machine.json and the journal (regular files of a
// bounded size only), writing a file whole through a temporary file, and making a directory's
// entries durable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// The largest machine.json or machine.journal that a machine reads: 256 MiB.
inline constexpr uint64_t kMaxMachineFileSize = uint64_t{256} << 20;

// The bytes of a machine's file, which must be a regular file (a symbolic link is followed) of at
// most kMaxMachineFileSize bytes. A FIFO, a device or a directory is refused without blocking.
// nullopt when the file does not exist and may_be_missing; throws MachineError naming the file
// otherwise.
std::optional<std::string> read_machine_file(const std::filesystem::path& file,
                                             bool may_be_missing = false);

// Replaces target with text through a temporary file of that prefix beside it, on the disk
// (fsync) before the rename, and the rename on the disk before it returns. Throws MachineError
// naming target.
void write_whole_file(const std::filesystem::path& target, std::string_view temporary_prefix,
                      std::string_view text);

// Makes the creation, renaming or removal of entries in dir durable; false when it could not.
bool sync_directory(const std::filesystem::path& dir);

}  // namespace sim
