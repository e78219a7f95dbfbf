// What every conformance probe shares: a transcript in one normal form on standard output.
//
// A probe is a small Win32 console program, built unchanged for Windows (run under Wine) and for
// the simulated platform. It prints one line for each thing it observes:
//
//     label: value
//
// Labels are unique within a probe and name the case ("DeleteFileW.readonly"); values are what
// was observed, in a form that does not depend on the platform's addresses or handles: a call's
// result as "ret=..." followed by " err=0x..." when the call failed, strings quoted with escapes,
// handles by the names the probe gave them. The comparison runs the probe on both platforms and
// compares the transcripts label by label.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>

namespace probe {

// UTF-8 of a UTF-16 string (length -1: up to its terminator); a lone surrogate becomes U+FFFD.
inline std::string utf8(const WCHAR* text, int length = -1) {
    std::string out;
    if (text == nullptr)
        return out;
    for (int i = 0; length < 0 ? text[i] != 0 : i < length; ++i) {
        unsigned long c = static_cast<unsigned short>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && (length < 0 || i + 1 < length)) {
            unsigned long low = static_cast<unsigned short>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A string in double quotes: \n, \r, \t, \" and \\ escaped, other control characters as \uXXXX.
inline std::string quote(const WCHAR* text, int length = -1) {
    if (text == nullptr)
        return "null";
    std::string out = "\"";
    for (char c : utf8(text, length)) {
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
                    out += code;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

inline std::string format(const char* format, ...) {
    char buffer[2048];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    return buffer;
}

// One line of the transcript.
inline void line(const char* label, const std::string& value) {
    std::printf("%s: %s\n", label, value.c_str());
    std::fflush(stdout);
}

inline std::string hex(unsigned long value) {
    return format("0x%lx", value);
}

// A call's result: "ret=N", and " err=0x..." with the thread's last error when it failed.
inline std::string result(long long value, bool failed) {
    std::string out = format("ret=%lld", value);
    if (failed)
        out += " err=" + hex(static_cast<unsigned long>(GetLastError()));
    return out;
}

// A BOOL-returning call.
inline std::string ok(BOOL value) {
    return result(value, value == FALSE);
}

// Handles and other addresses by names of the probe's own, in the order first seen.
class Names {
public:
    std::string name(const void* handle, const char* kind) {
        if (handle == nullptr)
            return "null";
        auto found = names_.find(handle);
        if (found != names_.end())
            return found->second;
        std::string given = format("%s%d", kind, ++count_[kind]);
        names_[handle] = given;
        return given;
    }
    void give(const void* handle, const std::string& given) { names_[handle] = given; }

private:
    std::map<const void*, std::string> names_;
    std::map<std::string, int> count_;
};

// The name of a window message the probes watch for, else its number.
inline std::string message_name(UINT message) {
    static const std::map<UINT, const char*> names = {
        {WM_NULL, "WM_NULL"},
        {WM_CREATE, "WM_CREATE"},
        {WM_DESTROY, "WM_DESTROY"},
        {WM_MOVE, "WM_MOVE"},
        {WM_SIZE, "WM_SIZE"},
        {WM_ACTIVATE, "WM_ACTIVATE"},
        {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_KILLFOCUS, "WM_KILLFOCUS"},
        {WM_ENABLE, "WM_ENABLE"},
        {WM_SETTEXT, "WM_SETTEXT"},
        {WM_GETTEXT, "WM_GETTEXT"},
        {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"},
        {WM_PAINT, "WM_PAINT"},
        {WM_CLOSE, "WM_CLOSE"},
        {WM_QUIT, "WM_QUIT"},
        {WM_ERASEBKGND, "WM_ERASEBKGND"},
        {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
        {WM_ACTIVATEAPP, "WM_ACTIVATEAPP"},
        {WM_SETCURSOR, "WM_SETCURSOR"},
        {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"},
        {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"},
        {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
        {WM_SETFONT, "WM_SETFONT"},
        {WM_GETFONT, "WM_GETFONT"},
        {WM_SETICON, "WM_SETICON"},
        {WM_GETICON, "WM_GETICON"},
        {WM_NCCREATE, "WM_NCCREATE"},
        {WM_NCDESTROY, "WM_NCDESTROY"},
        {WM_NCCALCSIZE, "WM_NCCALCSIZE"},
        {WM_NCACTIVATE, "WM_NCACTIVATE"},
        {WM_GETDLGCODE, "WM_GETDLGCODE"},
        {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"},
        {WM_CHAR, "WM_CHAR"},
        {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
        {WM_SYSCHAR, "WM_SYSCHAR"},
        {WM_INITDIALOG, "WM_INITDIALOG"},
        {WM_COMMAND, "WM_COMMAND"},
        {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
        {WM_TIMER, "WM_TIMER"},
        {WM_INITMENU, "WM_INITMENU"},
        {WM_INITMENUPOPUP, "WM_INITMENUPOPUP"},
        {WM_CTLCOLORDLG, "WM_CTLCOLORDLG"},
        {WM_CTLCOLORBTN, "WM_CTLCOLORBTN"},
        {WM_CTLCOLORSTATIC, "WM_CTLCOLORSTATIC"},
        {WM_PARENTNOTIFY, "WM_PARENTNOTIFY"},
        {WM_DEVICECHANGE, "WM_DEVICECHANGE"},
        {WM_CHANGEUISTATE, "WM_CHANGEUISTATE"},
        {WM_UPDATEUISTATE, "WM_UPDATEUISTATE"},
        {WM_QUERYUISTATE, "WM_QUERYUISTATE"},
        {WM_NOTIFY, "WM_NOTIFY"},
        {WM_NEXTDLGCTL, "WM_NEXTDLGCTL"},
        {WM_APP, "WM_APP"},
        {WM_USER, "WM_USER"},
    };
    auto found = names.find(message);
    if (found != names.end())
        return found->second;
    return format("0x%04x", message);
}

}  // namespace probe
