// Strings: the wide-string helpers the program and the framework use.
#include <windows.h>
#include <strsafe.h>

#include "probe.h"

namespace {

HRESULT printf_into(LPWSTR buffer, size_t size, LPCWSTR format, ...) {
    va_list arguments;
    va_start(arguments, format);
    HRESULT hr = StringCchVPrintfW(buffer, size, format, arguments);
    va_end(arguments);
    return hr;
}

}  // namespace

int wmain(int, WCHAR**) {
    // CharUpperW on a string, in place: ASCII, Latin-1, Greek, Hangul (no case), sharp s.
    {
        WCHAR text[] = TEXT("usb\\vid_0403&pid_6001 \x00e9\x00df\x03b1\xd55c");
        CharUpperW(text);
        probe::line("CharUpperW.string", probe::quote(text));
    }
    // lstrlenW: a string, an empty one, NULL.
    probe::line("lstrlenW.text", probe::format("%d", lstrlenW(TEXT("FTDIBUS\\COMPORT"))));
    probe::line("lstrlenW.empty", probe::format("%d", lstrlenW(TEXT(""))));
    probe::line("lstrlenW.null", probe::format("%d", lstrlenW(nullptr)));
    // wcsncmp over the table's compare lengths.
    probe::line("wcsncmp.prefix",
                probe::format("%d", wcsncmp(TEXT("USB\\VID_0403&PID_6001&REV_0600"),
                                            TEXT("USB\\VID_0403&PID_6001"), 21) == 0));

    // StringCchVPrintfW: what fits, what is cut (and the result), and the formats the program
    // uses.
    struct Case {
        const char* label;
        size_t size;
        LPCWSTR format;
        LPCWSTR text;
        int number;
    };
    const Case cases[] = {
        {"StringCchVPrintfW.fits", 32, TEXT("%s p=%s \n"), TEXT("Scan"), 0},
        {"StringCchVPrintfW.exact", 9, TEXT("%s p=%s \n"), TEXT("ab"), 0},
        {"StringCchVPrintfW.cut", 8, TEXT("%s p=%s \n"), TEXT("ab"), 0},
        {"StringCchVPrintfW.one", 1, TEXT("%s"), TEXT("x"), 0},
        {"StringCchVPrintfW.number", 32, TEXT("%d %u %x %%"), nullptr, -5},
    };
    for (const auto& c : cases) {
        WCHAR buffer[64];
        for (auto& unit : buffer)
            unit = TEXT('#');
        HRESULT hr = c.text ? printf_into(buffer, c.size, c.format, c.text, c.text)
                            : printf_into(buffer, c.size, c.format, c.number, c.number, c.number);
        probe::line(c.label, probe::format("hr=0x%08lx ",
                                           static_cast<unsigned long>(static_cast<DWORD>(hr))) +
                                 probe::quote(buffer));
    }
    // A size of 0 is refused and the buffer left alone.
    {
        WCHAR buffer[4] = {TEXT('#'), TEXT('#'), TEXT('#'), 0};
        HRESULT hr = StringCchPrintfW(buffer, 0, TEXT("%s"), TEXT("x"));
        probe::line(
            "StringCchPrintfW.zero_size",
            probe::format("hr=0x%08lx ", static_cast<unsigned long>(static_cast<DWORD>(hr))) +
                probe::quote(buffer));
    }
    return 0;
}
