// Device information sets: the tree's listings and the table of open sets.
#include "device_set.h"

#include <bit>
#include <cstring>

namespace sim::devices {

DeviceListing::DeviceListing(const DeviceTree& tree, bool present_only,
                             GUID (*guid_of)(std::u16string_view))
    : version_(tree.version()) {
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

namespace {

// The set a thread found last, and what it was found in.
struct LastSet {
    uint64_t table = 0;
    uintptr_t handle = 0;
    uint64_t removals = 0;
    std::shared_ptr<const DeviceSet> set;
};
thread_local LastSet t_last_set;

uint64_t next_table_serial() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

DeviceSets::DeviceSets() : serial_(next_table_serial()) {}

HDEVINFO DeviceSets::add(DeviceSet set) {
    auto shared = std::make_shared<const DeviceSet>(std::move(set));
    std::lock_guard lock(mutex_);
    const uintptr_t handle = next_;
    next_ += 8;
    sets_.emplace(handle, std::move(shared));
    return reinterpret_cast<HDEVINFO>(handle);
}

bool DeviceSets::remove(HDEVINFO handle) {
    std::lock_guard lock(mutex_);
    if (!sets_.erase(reinterpret_cast<uintptr_t>(handle)))
        return false;
    removals_.fetch_add(1, std::memory_order_release);
    return true;
}

size_t DeviceSets::size() const {
    std::lock_guard lock(mutex_);
    return sets_.size();
}

const DeviceSet* DeviceSets::find(HDEVINFO handle) const {
    const auto key = reinterpret_cast<uintptr_t>(handle);
    LastSet& last = t_last_set;
    if (last.set && last.table == serial_ && last.handle == key &&
        last.removals == removals_.load(std::memory_order_acquire))
        return last.set.get();
    std::lock_guard lock(mutex_);
    auto found = sets_.find(key);
    if (found == sets_.end())
        return nullptr;
    last = {serial_, key, removals_.load(std::memory_order_relaxed), found->second};
    return last.set.get();
}

}  // namespace sim::devices
