// Strings: the wide-string helpers the program and the framework use.
#include <windows.h>
#include <strsafe.h>

#include <climits>
#include <string>

#include "probe.h"

namespace {

// The sign of a comparison: only the sign is documented.
int sign(int value) {
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

std::string hr_text(HRESULT hr) {
    return probe::format("hr=0x%08lx ", static_cast<unsigned long>(static_cast<DWORD>(hr)));
}

// StringCchVPrintfW, which under Windows formats through the run-time's _vsnwprintf.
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
    // The further forms the program and the framework format with (the trace's "%s remove fail
    // p=%s error=0x%x \n", paths "%s\\%s" in 256 units), numbers at their limits, and widths and
    // precisions.
    {
        std::basic_string<WCHAR> folder(250, TEXT('d'));
        struct Formatted {
            const char* label;
            size_t size;
            HRESULT hr;
        };
        WCHAR buffer[300];
        auto show = [&](const char* label, HRESULT hr) {
            probe::line(label, hr_text(hr) + probe::quote(buffer));
        };
        show("StringCchVPrintfW.trace_error",
             printf_into(buffer, 256, TEXT("%s remove fail p=%s error=0x%x \n"),
                         TEXT("COrvellInstallDlg::Remove_COM"), TEXT("FTDIBUS\\COMPORT"),
                         0xE000020Bu));
        show("StringCchVPrintfW.path_fits",
             printf_into(buffer, 256, TEXT("%s\\%s"), folder.c_str(), TEXT("abcd")));
        show("StringCchVPrintfW.path_cut",
             printf_into(buffer, 256, TEXT("%s\\%s"), folder.c_str(), TEXT("newdev.dll")));
        show("StringCchVPrintfW.cut_in_argument",
             printf_into(buffer, 4, TEXT("%s"), TEXT("abcdef")));
        show("StringCchVPrintfW.cut_at_percent", printf_into(buffer, 3, TEXT("ab%%cd")));
        show("StringCchVPrintfW.limits",
             printf_into(buffer, 64, TEXT("%d %u %x %x %d"), INT_MIN, -1, 0u, 0xFFFFFFFFu, 0));
        show("StringCchVPrintfW.widths",
             printf_into(buffer, 64, TEXT("[%5d|%-5d|%05d|%x|%08x]"), 42, 42, -42, 255, 255));
        show("StringCchVPrintfW.precisions",
             printf_into(buffer, 64, TEXT("[%.3s|%8.3s|%-8s|%8s]"), TEXT("abcdef"), TEXT("abcdef"),
                         TEXT("ab"), TEXT("ab")));
        show("StringCchVPrintfW.hangul",
             printf_into(buffer, 64, TEXT("%s \n"), TEXT("\xd655\xc778")));
    }

    // CharUpperBuffW and CharLowerBuffW: the count they return, a length shorter than the text, a
    // buffer with a terminator inside it, and letters beyond ASCII.
    {
        struct Case {
            const char* label;
            bool upper;
            const WCHAR* text;
            DWORD length;
        };
        const Case cases[] = {
            {"CharUpperBuffW.part", true, TEXT("oem12.inf"), 5},
            {"CharUpperBuffW.zero", true, TEXT("oem12.inf"), 0},
            {"CharUpperBuffW.past_terminator", true, TEXT("ab\0cd"), 5},
            {"CharUpperBuffW.beyond_ascii", true,
             TEXT("\x00e0\x00ff\x0131\x03c3\x03c2\x0430\x2170\xff41\x00df"), 9},
            {"CharLowerBuffW.part", false, TEXT("OEM12.INF"), 5},
            {"CharLowerBuffW.beyond_ascii", false,
             TEXT("\x00c0\x0178\x0130\x03a3\x0410\x2160\xff21\x1e9e"), 8},
        };
        for (const auto& c : cases) {
            WCHAR buffer[16] = {0};
            for (int i = 0; i < 15 && (c.text[i] != 0 || i < static_cast<int>(c.length)); ++i)
                buffer[i] = c.text[i];
            DWORD count =
                c.upper ? CharUpperBuffW(buffer, c.length) : CharLowerBuffW(buffer, c.length);
            int shown = 0;
            while (shown < 15 && (buffer[shown] != 0 || shown < static_cast<int>(c.length)))
                ++shown;
            probe::line(c.label, probe::format("ret=%lu ", static_cast<unsigned long>(count)) +
                                     probe::quote(buffer, shown));
        }
    }

    // _wcsicmp and _wcsnicmp: the sign only.
    {
        struct Case {
            const char* label;
            const WCHAR* a;
            const WCHAR* b;
            int count;  // -1: _wcsicmp
        };
        const Case cases[] = {
            {"_wcsicmp.equal_but_case", TEXT("ftdibus.inf"), TEXT("FTDIBUS.INF"), -1},
            {"_wcsicmp.order", TEXT("ftdibus.inf"), TEXT("FTDIPORT.INF"), -1},
            {"_wcsicmp.prefix", TEXT("oem1"), TEXT("oem1.inf"), -1},
            // Folded to lower case: '_' (0x5f) sorts before 'a' (0x61), after 'A' (0x41).
            {"_wcsicmp.underscore", TEXT("_"), TEXT("A"), -1},
            {"_wcsicmp.beyond_ascii", TEXT("\x00e9"), TEXT("\x00c9"), -1},
            {"_wcsnicmp.prefix", TEXT("oem12.inf"), TEXT("OEMx"), 3},
            {"_wcsnicmp.zero", TEXT("abc"), TEXT("xyz"), 0},
            {"_wcsnicmp.shorter", TEXT("oe"), TEXT("OEM"), 3},
            {"_wcsnicmp.past_end", TEXT(".inf"), TEXT(".INF"), 10},
        };
        for (const auto& c : cases) {
            int value = c.count < 0 ? _wcsicmp(c.a, c.b) : _wcsnicmp(c.a, c.b, c.count);
            probe::line(c.label, probe::format("%d", sign(value)));
        }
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
