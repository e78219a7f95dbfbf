// Device information sets: the tree's listings and the table of open sets.
#include "device_set.h"

#include <bit>
#include <cstring>

namespace sim::devices {

DeviceListing::DeviceListing(const DeviceTree& tree, bool present_only,
                             GUID (*guid_of)(std::u16string_view))
    : version_(tree.version()), present_only_(present_only) {
    const std::vector<Device*> listed = tree.listing(present_only);
    entries_.reserve(listed.size());
    size_t bytes = 0;
    for (const Device* d : listed) {
        if (d->hardware_ids.empty())
            continue;
        for (const auto& id : d->hardware_ids)
            bytes += (id.size() + 1) * sizeof(char16_t);
        bytes += sizeof(char16_t);
    }
    ids_.reserve(bytes);
    // Devices of one class tend to come together: the last class's GUID is kept.
    const std::u16string* last_class = nullptr;
    GUID guid = GUID_NULL;
    auto put = [this](std::u16string_view units) {
        const size_t at = ids_.size();
        ids_.resize(at + units.size() * sizeof(char16_t));
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(ids_.data() + at, units.data(), units.size() * sizeof(char16_t));
        } else {
            BYTE* out = ids_.data() + at;
            for (char16_t c : units) {
                *out++ = static_cast<BYTE>(c & 0xFF);
                *out++ = static_cast<BYTE>(c >> 8);
            }
        }
    };
    const std::u16string_view zero(u"\0", 1);
    for (Device* d : listed) {
        if (!last_class || *last_class != d->class_name) {
            guid = guid_of(d->class_name);
            last_class = &d->class_name;
        }
        const auto offset = static_cast<uint32_t>(ids_.size());
        for (const auto& id : d->hardware_ids) {
            put(id);
            put(zero);
        }
        if (!d->hardware_ids.empty())
            put(zero);
        entries_.push_back(
            {d->devinst, guid, offset, static_cast<uint32_t>(ids_.size()) - offset, d});
    }
}

HDEVINFO DeviceSets::add(DeviceSet set) {
    std::lock_guard lock(mutex_);
    const uintptr_t handle = next_;
    next_ += 8;
    sets_.emplace(handle, std::move(set));
    return reinterpret_cast<HDEVINFO>(handle);
}

bool DeviceSets::remove(HDEVINFO handle) {
    std::lock_guard lock(mutex_);
    return sets_.erase(reinterpret_cast<uintptr_t>(handle)) != 0;
}

size_t DeviceSets::size() const {
    std::lock_guard lock(mutex_);
    return sets_.size();
}

}  // namespace sim::devices
