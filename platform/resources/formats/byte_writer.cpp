// Writing little-endian words and UTF-16 text.
#include "byte_writer.h"

namespace sim::resources {

void ByteWriter::u16(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v & 0xFF));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::u32(uint32_t v) {
    u16(static_cast<uint16_t>(v & 0xFFFF));
    u16(static_cast<uint16_t>(v >> 16));
}

void ByteWriter::text(const std::u16string& s) {
    for (char16_t c : s)
        u16(c);
    u16(0);
}

void ByteWriter::align(size_t boundary) {
    while (bytes_.size() % boundary != 0)
        bytes_.push_back(0);
}

void ByteWriter::patch_u16(size_t offset, uint16_t v) {
    bytes_[offset] = static_cast<uint8_t>(v & 0xFF);
    bytes_[offset + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace sim::resources
