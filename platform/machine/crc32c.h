// CRC-32C (Castagnoli), the checksum of the machine journal's records and of the machine file that
// a journal continues.
#pragma once

#include <cstdint>
#include <string_view>

namespace sim {

// The CRC-32C of data, continuing from the CRC of the bytes before it (0 to start).
uint32_t crc32c(std::string_view data, uint32_t crc = 0);

}  // namespace sim
