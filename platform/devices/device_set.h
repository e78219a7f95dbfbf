// Device information sets. A set lists the devices of the tree as it stood when the set was made:
// the listing of one version of the tree, immutable and laid out contiguously, shared by every set
// made while the tree stays at that version. The open sets are kept in a table of their own, so
// that enumerating a set and reading its hardware IDs take neither the machine's lock nor a walk
// through the tree while the tree is unchanged.
#pragma once

#include <setupapi.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "device_tree.h"

namespace sim::devices {

class DeviceListing {
public:
    struct Entry {
        DWORD devinst;
        GUID class_guid;
        uint32_t ids_offset;  // the hardware IDs' bytes in ids_bytes()
        uint32_t ids_size;    // 0: the device has no hardware IDs
        // The device, for as long as the tree is at the listing's version.
        Device* device;
    };

    // The listed devices of the tree (only the present ones with present_only), in the listing's
    // order, each with its class's GUID and its hardware IDs as the registry holds them.
    DeviceListing(const DeviceTree& tree, bool present_only, GUID (*guid_of)(std::u16string_view));

    uint64_t version() const { return version_; }
    std::span<const Entry> entries() const { return entries_; }
    // The hardware-ID list of an entry: little-endian UTF-16 strings, each with its zero, and one
    // zero more.
    const BYTE* ids(const Entry& entry) const { return ids_.data() + entry.ids_offset; }

private:
    uint64_t version_;
    std::vector<Entry> entries_;
    std::vector<BYTE> ids_;
};

// A set: a listing, or the part of it that a class or an enumerator selects.
struct DeviceSet {
    std::shared_ptr<const DeviceListing> listing;
    bool whole = true;              // every entry of the listing, in its order
    std::vector<uint32_t> members;  // otherwise these entries
    size_t size() const { return whole ? listing->entries().size() : members.size(); }
    const DeviceListing::Entry& operator[](size_t index) const {
        return listing->entries()[whole ? index : members[index]];
    }
};

// The open sets by handle. Finding a set takes no lock while the thread asks for the set it
// asked for last and no set was destroyed since: a thread keeps a reference to the last set it
// found.
class DeviceSets {
public:
    DeviceSets();
    DeviceSets(const DeviceSets&) = delete;
    DeviceSets& operator=(const DeviceSets&) = delete;

    HDEVINFO add(DeviceSet set);
    bool remove(HDEVINFO handle);
    size_t size() const;
    // The set of a handle, null for a handle that names none. It stays valid until the calling
    // thread finds another set.
    const DeviceSet* find(HDEVINFO handle) const;

private:
    mutable std::mutex mutex_;
    std::map<uintptr_t, std::shared_ptr<const DeviceSet>> sets_;
    uintptr_t next_ = 0x5E7D0000;
    const uint64_t serial_;  // tells this table from any other, now or earlier, in the process
    std::atomic<uint64_t> removals_{0};
};

}  // namespace sim::devices
