// Icons: loading them from a module's icon groups, the system's icons, and their drawing.
#include "icons.h"

#include <winresource.h>

#include "sim/threads.h"
#include "sim/unicode.h"
#include "user_errors.h"

namespace sim::user {
namespace {

std::u16string resource_name(LPCWSTR name) {
    if (IS_INTRESOURCE(name)) {
        return u"#" + sim::from_utf8(std::to_string(reinterpret_cast<uintptr_t>(name)));
    }
    return sim::to_upper(std::u16string_view(name));
}

}  // namespace

HICON Icons::shared_locked(const std::u16string& shared_key, Icon icon) {
    auto it = shared_.find(shared_key);
    if (it != shared_.end())
        return it->second;
    icon.handle = static_cast<HICON>(handles_.next());
    icons_.emplace(key(icon.handle), icon);
    shared_.emplace(shared_key, icon.handle);
    return icon.handle;
}

HICON Icons::load(HINSTANCE instance, LPCWSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::u16string rname = resource_name(name);
    if (!instance) {
        uintptr_t id = reinterpret_cast<uintptr_t>(name);
        if (!IS_INTRESOURCE(name) || id < 32512 || id > 32518) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        std::lock_guard lock(mutex_);
        return shared_locked(u"system:" + rname, Icon{nullptr, rname, 32, 32, true, true, nullptr});
    }
    std::u16string shared_key =
        sim::from_utf8(std::to_string(reinterpret_cast<uintptr_t>(instance))) + u":" + rname;
    {
        std::lock_guard lock(mutex_);
        auto it = shared_.find(shared_key);
        if (it != shared_.end())
            return it->second;
    }
    // The icon group lists the images; the one nearest the system's icon size is used.
    HRSRC group = FindResourceW(instance, name, RT_GROUP_ICON);
    if (!group)
        return nullptr;
    HGLOBAL data = LoadResource(instance, group);
    auto* bytes = static_cast<const BYTE*>(LockResource(data));
    DWORD size = SizeofResource(instance, group);
    auto word = [&](size_t at) { return static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8)); };
    if (!bytes || size < 6 || word(2) != 1) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    WORD count = word(4);
    int best_w = 0, best_h = 0, best_bits = -1;
    WORD best_id = 0;
    for (WORD i = 0; i < count; ++i) {
        size_t at = 6 + static_cast<size_t>(i) * 14;
        if (at + 14 > size)
            break;
        int w = bytes[at] ? bytes[at] : 256;
        int h = bytes[at + 1] ? bytes[at + 1] : 256;
        int bits = word(at + 6);
        WORD id = word(at + 12);
        auto distance = [](int v) { return v > 32 ? v - 32 : 32 - v; };
        bool better = best_bits < 0 || distance(w) < distance(best_w) ||
                      (distance(w) == distance(best_w) && bits > best_bits);
        if (better) {
            best_w = w;
            best_h = h;
            best_bits = bits;
            best_id = id;
        }
    }
    if (best_bits < 0) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    if (!FindResourceW(instance, MAKEINTRESOURCEW(best_id), RT_ICON))
        return nullptr;
    std::lock_guard lock(mutex_);
    return shared_locked(shared_key, Icon{nullptr, rname, best_w, best_h, true, false, instance});
}

std::optional<Icon> Icons::find(HICON icon) const {
    std::lock_guard lock(mutex_);
    auto it = icons_.find(key(icon));
    if (it == icons_.end())
        return std::nullopt;
    return it->second;
}

bool Icons::draw(const DeviceContext& dc, int x, int y, HICON icon, int64_t t_ms) {
    std::lock_guard lock(mutex_);
    auto i = icons_.find(key(icon));
    if (i == icons_.end()) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return false;
    }
    draws_.push_back(IconDrawRecord{dc.hwnd, x, y, icon, i->second.name, i->second.width,
                                    i->second.height, dc.icon_background_erased,
                                    current_thread_id(), t_ms});
    return true;
}

std::vector<IconDrawRecord> Icons::draws() const {
    std::lock_guard lock(mutex_);
    return draws_;
}

}  // namespace sim::user
