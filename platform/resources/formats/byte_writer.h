// Little-endian bytes with the 16- and 32-bit alignment that the resource formats use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim::resources {

class ByteWriter {
public:
    void u8(uint8_t v) { bytes_.push_back(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    // A UTF-16 string with its terminating zero.
    void text(const std::u16string& s);
    void raw(const std::vector<uint8_t>& data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }
    // Pads with zeros to a multiple of `boundary` bytes from the start.
    void align(size_t boundary);
    void patch_u16(size_t offset, uint16_t v);
    size_t size() const { return bytes_.size(); }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace sim::resources
