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

// A value of another process's memory.
template <typename T>
bool read_remote(HANDLE process, const void* address, T& value) {
    SIZE_T read = 0;
    return ReadProcessMemory(process, address, &value, sizeof(T), &read) && read == sizeof(T);
}

struct ColoredRun {
    std::wstring text;
    COLORREF color = 0;
};

// The rich edit control's text (EM_GETTEXTRANGE, which leaves the control as it is). Paragraph
// marks read as "\r". Nothing when the control does not answer.
std::optional<std::wstring> rich_edit_text(HANDLE process, HWND control);

// The text and the runs of one colour of a rich edit control, read by one train of messages that
// is queued whole before the control's thread has handled the first of them
// (SendNotifyMessageW; a thread handles the messages sent to it in the order they came). Each
// character's colour needs the selection moved (EM_EXSETSEL, EM_GETCHARFORMAT), so the train
// begins by keeping the selection and the format of the text to come and ends by putting both
// back: a message of the program's own that comes after the train finds the control as the
// program left it. Nothing waits for the control while the train is queued, so a program whose
// other threads are held meanwhile cannot stall it, whatever they hold.
//   RichEditTrain train(process, log, text->size());
//   train.prepare();
//   { hold the program's other threads; train.queue(); }
//   auto read = train.wait(limit_ms);
// Making the train's memory in the program may need a thread of the program to run, so it is
// done before the threads are held.
class RichEditTrain {
public:
    // A train for the first `length` characters.
    RichEditTrain(HANDLE process, HWND control, size_t length);
    ~RichEditTrain();
    RichEditTrain(const RichEditTrain&) = delete;
    RichEditTrain& operator=(const RichEditTrain&) = delete;

    // Makes the memory the messages use in the program, and writes their data there.
    bool prepare();
    // Queues the messages; false when the train was not prepared or a message could not be
    // queued (the control has gone).
    bool queue();

    struct Reading {
        std::wstring text;
        std::vector<ColoredRun> runs;
    };
    // Waits for the control's thread to have handled the whole train. Nothing when it did not
    // within the limit, or when the text changed meanwhile or was longer than the train's length
    // (a reading of a text that was being written): read again later.
    std::optional<Reading> wait(DWORD limit_ms);

private:
    struct Block;
    HANDLE process_;
    HWND control_;
    size_t length_;
    void* block_ = nullptr;
    bool queued_ = false;
    bool handled_ = false;
};

// A message sent with a limit; the result, or nothing when the window did not answer in time.
std::optional<LRESULT> send(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                            UINT limit_ms = 10000);

std::wstring window_text(HWND window);
std::wstring class_name(HWND window);

}  // namespace wine_tools
