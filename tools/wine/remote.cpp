// Reading another process's controls.
#include "remote.h"

#include <richedit.h>

#include <cstring>

namespace wine_tools {

RemoteBuffer::RemoteBuffer(HANDLE process, size_t size)
    : process_(process),
      address_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}

RemoteBuffer::~RemoteBuffer() {
    if (address_)
        VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
}

bool RemoteBuffer::write(const void* data, size_t size) const {
    SIZE_T written = 0;
    return address_ && WriteProcessMemory(process_, address_, data, size, &written) &&
           written == size;
}

bool RemoteBuffer::read(void* data, size_t size) const {
    SIZE_T read = 0;
    return address_ && ReadProcessMemory(process_, address_, data, size, &read) && read == size;
}

std::optional<LRESULT> send(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                            UINT limit_ms) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, limit_ms, &result))
        return std::nullopt;
    return static_cast<LRESULT>(result);
}

std::wstring window_text(HWND window) {
    wchar_t text[1024] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, 10000, &length))
        return {};
    return std::wstring(text, wcsnlen(text, 1024));
}

std::wstring class_name(HWND window) {
    wchar_t name[256] = {};
    int length = GetClassNameW(window, name, 256);
    return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

namespace {

std::optional<std::wstring> text_range(HANDLE process, HWND control, LONG first, LONG last) {
    size_t chars = static_cast<size_t>(last - first) + 1;
    RemoteBuffer buffer(process, sizeof(TEXTRANGEW) + chars * sizeof(wchar_t));
    if (!buffer.address())
        return std::nullopt;
    TEXTRANGEW range = {};
    range.chrg.cpMin = first;
    range.chrg.cpMax = last;
    range.lpstrText =
        reinterpret_cast<LPWSTR>(static_cast<char*>(buffer.address()) + sizeof(TEXTRANGEW));
    if (!buffer.write(&range, sizeof(range)))
        return std::nullopt;
    auto copied = send(control, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(buffer.address()));
    if (!copied)
        return std::nullopt;
    std::vector<char> local(sizeof(TEXTRANGEW) + chars * sizeof(wchar_t));
    if (!buffer.read(local.data(), local.size()))
        return std::nullopt;
    const wchar_t* text = reinterpret_cast<const wchar_t*>(local.data() + sizeof(TEXTRANGEW));
    return std::wstring(text, wcsnlen(text, chars));
}

}  // namespace

std::optional<std::wstring> rich_edit_text(HANDLE process, HWND control) {
    auto length = send(control, WM_GETTEXTLENGTH, 0, 0);
    if (!length)
        return std::nullopt;
    // WM_GETTEXTLENGTH counts a paragraph mark as two characters; the range takes what exists.
    return text_range(process, control, 0, static_cast<LONG>(*length));
}

namespace {

constexpr LONG kNotYet = -2;  // a selection's end that EM_EXGETSEL never gives

size_t aligned(size_t offset) {
    return (offset + 7) & ~size_t(7);
}

}  // namespace

// Where the train's data lies in its block of the program's memory.
struct RichEditTrain::Block {
    explicit Block(size_t length)
        : chars(length + 2),  // one more than the train's length shows that the text grew
          first(0),
          last(aligned(first + sizeof(TEXTRANGEW))),
          saved_range(aligned(last + sizeof(TEXTRANGEW))),
          done(saved_range + sizeof(CHARRANGE)),
          ranges(done + sizeof(CHARRANGE)),
          formats(aligned(ranges + length * sizeof(CHARRANGE))),
          saved_format(aligned(formats + length * sizeof(CHARFORMATW))),
          first_text(aligned(saved_format + sizeof(CHARFORMATW))),
          last_text(aligned(first_text + chars * sizeof(wchar_t))),
          size(aligned(last_text + chars * sizeof(wchar_t))) {}
    size_t chars;
    size_t first, last, saved_range, done, ranges, formats, saved_format, first_text, last_text;
    size_t size;
};

RichEditTrain::RichEditTrain(HANDLE process, HWND control, size_t length)
    : process_(process), control_(control), length_(length) {}

RichEditTrain::~RichEditTrain() {
    // Messages of a train that was not handled whole may still come to the control, and they read
    // and write the block: it stays.
    if (block_ && (!queued_ || handled_))
        VirtualFreeEx(process_, block_, 0, MEM_RELEASE);
}

bool RichEditTrain::prepare() {
    Block layout(length_);
    std::vector<char> local(layout.size, 0);
    block_ =
        VirtualAllocEx(process_, nullptr, layout.size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!block_)
        return false;
    char* remote = static_cast<char*>(block_);
    auto at = [&](size_t offset) { return local.data() + offset; };
    auto text_range = [&](size_t range, size_t text) {
        TEXTRANGEW value = {};
        value.chrg = {0, static_cast<LONG>(layout.chars - 1)};
        value.lpstrText = reinterpret_cast<LPWSTR>(remote + text);
        std::memcpy(at(range), &value, sizeof(value));
    };
    text_range(layout.first, layout.first_text);
    text_range(layout.last, layout.last_text);
    CHARRANGE not_yet = {kNotYet, kNotYet};
    std::memcpy(at(layout.done), &not_yet, sizeof(not_yet));
    for (size_t i = 0; i < length_; ++i) {
        CHARRANGE one = {static_cast<LONG>(i), static_cast<LONG>(i + 1)};
        std::memcpy(at(layout.ranges + i * sizeof(CHARRANGE)), &one, sizeof(one));
        CHARFORMATW format = {};
        format.cbSize = sizeof(format);
        format.dwMask = CFM_COLOR;
        std::memcpy(at(layout.formats + i * sizeof(CHARFORMATW)), &format, sizeof(format));
    }
    CHARFORMATW saved = {};
    saved.cbSize = sizeof(saved);
    saved.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED |
                   CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_OFFSET | CFM_CHARSET;
    std::memcpy(at(layout.saved_format), &saved, sizeof(saved));
    SIZE_T written = 0;
    return WriteProcessMemory(process_, block_, local.data(), local.size(), &written) &&
           written == local.size();
}

bool RichEditTrain::queue() {
    if (!block_)
        return false;
    Block layout(length_);
    char* remote = static_cast<char*>(block_);
    queued_ = true;
    auto post = [&](UINT message, WPARAM wparam, size_t offset) {
        return SendNotifyMessageW(control_, message, wparam,
                                  reinterpret_cast<LPARAM>(remote + offset)) != FALSE;
    };
    // The selection and the format that the next typed or inserted text takes: a program that
    // has set a colour on its empty selection and not yet inserted its text finds both as it
    // left them.
    bool ok = post(EM_EXGETSEL, 0, layout.saved_range) &&
              post(EM_GETCHARFORMAT, SCF_SELECTION, layout.saved_format) &&
              post(EM_GETTEXTRANGE, 0, layout.first);
    for (size_t i = 0; ok && i < length_; ++i) {
        ok = post(EM_EXSETSEL, 0, layout.ranges + i * sizeof(CHARRANGE)) &&
             post(EM_GETCHARFORMAT, SCF_SELECTION, layout.formats + i * sizeof(CHARFORMATW));
    }
    return ok && post(EM_EXSETSEL, 0, layout.saved_range) &&
           post(EM_SETCHARFORMAT, SCF_SELECTION, layout.saved_format) &&
           post(EM_GETTEXTRANGE, 0, layout.last) && post(EM_EXGETSEL, 0, layout.done);
}

std::optional<RichEditTrain::Reading> RichEditTrain::wait(DWORD limit_ms) {
    if (!queued_ || !block_)
        return std::nullopt;
    Block layout(length_);
    const char* remote = static_cast<const char*>(block_);
    DWORD start = GetTickCount();
    for (;;) {
        CHARRANGE done = {};
        if (!read_remote(process_, remote + layout.done, done))
            return std::nullopt;
        if (done.cpMin != kNotYet && done.cpMax != kNotYet)
            break;
        if (GetTickCount() - start > limit_ms || !IsWindow(control_))
            return std::nullopt;
        Sleep(1);
    }
    handled_ = true;

    std::vector<char> local(layout.size);
    SIZE_T read = 0;
    if (!ReadProcessMemory(process_, block_, local.data(), local.size(), &read) ||
        read != local.size())
        return std::nullopt;
    auto text_at = [&](size_t offset) {
        const auto* text = reinterpret_cast<const wchar_t*>(local.data() + offset);
        return std::wstring(text, wcsnlen(text, layout.chars));
    };
    auto range_at = [&](size_t offset) {
        CHARRANGE range;
        std::memcpy(&range, local.data() + offset, sizeof(range));
        return range;
    };
    Reading reading;
    reading.text = text_at(layout.first_text);
    CHARRANGE saved = range_at(layout.saved_range);
    CHARRANGE done = range_at(layout.done);
    if (reading.text.size() != length_ || text_at(layout.last_text) != reading.text ||
        done.cpMin != saved.cpMin || done.cpMax != saved.cpMax)
        return std::nullopt;
    for (size_t i = 0; i < length_; ++i) {
        CHARFORMATW format;
        std::memcpy(&format, local.data() + layout.formats + i * sizeof(CHARFORMATW),
                    sizeof(format));
        if (reading.runs.empty() || reading.runs.back().color != format.crTextColor)
            reading.runs.push_back({{}, format.crTextColor});
        reading.runs.back().text.push_back(reading.text[i]);
    }
    return reading;
}

}  // namespace wine_tools
