// Reading another process's controls: messages whose data lives in the target's memory.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace wine_tools {

// Memory in another process, given back with its owner.
class RemoteBuffer {
public:
    RemoteBuffer(HANDLE process, size_t size);
    ~RemoteBuffer();
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    void* address() const { return address_; }
    bool write(const void* data, size_t size) const;
    bool read(void* data, size_t size) const;

private:
    HANDLE process_;
    void* address_;
};

struct ColoredRun {
    std::wstring text;
    COLORREF color = 0;
};

// The rich edit control's text (EM_GETTEXTRANGE, which leaves the control as it is), and its
// runs of one colour (EM_EXSETSEL and EM_GETCHARFORMAT character by character; the selection and
// the format of the text to come are put back afterwards, so a program that is between setting
// them and inserting its text must not run meanwhile). Paragraph marks read as "\r". Nothing
// when the control does not answer, each message within the limit.
std::optional<std::wstring> rich_edit_text(HANDLE process, HWND control);
std::optional<std::vector<ColoredRun>> rich_edit_runs(HANDLE process, HWND control,
                                                      UINT limit_ms = 10000);

// A message sent with a limit; the result, or nothing when the window did not answer in time.
std::optional<LRESULT> send(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                            UINT limit_ms = 10000);

std::wstring window_text(HWND window);
std::wstring class_name(HWND window);

}  // namespace wine_tools
