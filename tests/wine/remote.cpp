// Reading another process's controls.
#include "remote.h"

#include <richedit.h>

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

std::optional<std::vector<ColoredRun>> rich_edit_runs(HANDLE process, HWND control, UINT limit_ms) {
    auto text = rich_edit_text(process, control);
    if (!text)
        return std::nullopt;
    RemoteBuffer range_buffer(process, sizeof(CHARRANGE));
    RemoteBuffer format_buffer(process, sizeof(CHARFORMATW));
    if (!range_buffer.address() || !format_buffer.address())
        return std::nullopt;
    auto ask = [&](UINT message, WPARAM wparam, const RemoteBuffer& buffer) {
        return send(control, message, wparam, reinterpret_cast<LPARAM>(buffer.address()), limit_ms)
            .has_value();
    };

    // The selection and the format that the next typed or inserted text takes: a program that
    // has set a colour on its empty selection and not yet inserted its text finds both as it
    // left them.
    CHARRANGE saved = {};
    CHARFORMATW saved_format = {};
    saved_format.cbSize = sizeof(saved_format);
    saved_format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED |
                          CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_OFFSET | CFM_CHARSET;
    if (!ask(EM_EXGETSEL, 0, range_buffer) || !range_buffer.read(&saved, sizeof(saved)) ||
        !format_buffer.write(&saved_format, sizeof(saved_format)) ||
        !ask(EM_GETCHARFORMAT, SCF_SELECTION, format_buffer) ||
        !format_buffer.read(&saved_format, sizeof(saved_format)))
        return std::nullopt;

    std::vector<ColoredRun> runs;
    bool answered = true;
    for (size_t i = 0; answered && i < text->size(); ++i) {
        CHARRANGE one = {static_cast<LONG>(i), static_cast<LONG>(i + 1)};
        CHARFORMATW format = {};
        format.cbSize = sizeof(format);
        format.dwMask = CFM_COLOR;
        answered = range_buffer.write(&one, sizeof(one)) && ask(EM_EXSETSEL, 0, range_buffer) &&
                   format_buffer.write(&format, sizeof(format)) &&
                   ask(EM_GETCHARFORMAT, SCF_SELECTION, format_buffer) &&
                   format_buffer.read(&format, sizeof(format));
        COLORREF color = format.crTextColor;
        if (runs.empty() || runs.back().color != color)
            runs.push_back({{}, color});
        runs.back().text.push_back((*text)[i]);
    }

    range_buffer.write(&saved, sizeof(saved));
    ask(EM_EXSETSEL, 0, range_buffer);
    format_buffer.write(&saved_format, sizeof(saved_format));
    ask(EM_SETCHARFORMAT, SCF_SELECTION, format_buffer);
    if (!answered)
        return std::nullopt;
    return runs;
}

}  // namespace wine_tools
