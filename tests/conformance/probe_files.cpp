// Files: deleting files, the three folders a program asks for, and finding files by a pattern.
//
// The probe works in its current folder, which starts empty; it makes the files it needs as
// copies of a small file that its machine holds (C:\probe\seed.txt).
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "probe.h"

namespace {

typedef std::basic_string<WCHAR> Text;

const WCHAR* const kSeed = TEXT("C:\\probe\\seed.txt");

// ASCII letters folded to lower case: for paths whose case is not the point (Windows writes
// "C:\Windows\System32", Wine "C:\windows\system32").
std::string folded(const WCHAR* text, int length = -1) {
    std::string out = probe::quote(text, length);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool make_file(const WCHAR* name) {
    return CopyFileW(kSeed, name, FALSE) != FALSE;
}

std::string attributes(DWORD value) {
    if (value == INVALID_FILE_ATTRIBUTES)
        return "invalid err=" + probe::hex(GetLastError());
    return probe::hex(value);
}

// A folder function's answer for one buffer size: the count it returned (as the text's length
// "len", plus or minus) and what it left in the buffer.
typedef UINT (*FolderFunction)(LPWSTR buffer, UINT size);

UINT system_directory(LPWSTR buffer, UINT size) {
    return GetSystemDirectoryW(buffer, size);
}

UINT windows_directory(LPWSTR buffer, UINT size) {
    return GetWindowsDirectoryW(buffer, size);
}

UINT current_directory(LPWSTR buffer, UINT size) {
    return GetCurrentDirectoryW(size, buffer);
}

std::string relative(long long value, long long length) {
    if (value == length)
        return "len";
    if (value == 0)
        return "0";
    return probe::format("len%+lld", value - length);
}

void folder_cases(const char* name, FolderFunction function) {
    WCHAR full[MAX_PATH * 2];
    UINT length = function(full, MAX_PATH * 2);
    std::string label = std::string(name) + ".value";
    probe::line(label.c_str(), probe::format("ret=len ") + folded(full));
    label = std::string(name) + ".ends_with_backslash";
    probe::line(label.c_str(), length > 0 && full[length - 1] == TEXT('\\') ? "yes" : "no");

    struct Size {
        const char* label;
        long long size;  // relative to the length; -1000 for a null buffer of size 0
    };
    const Size sizes[] = {
        {"null", -1000}, {"one", 1 - static_cast<long long>(length)}, {"len-1", -1}, {"len", 0},
        {"len+1", 1},
    };
    for (const auto& s : sizes) {
        WCHAR buffer[MAX_PATH * 2];
        for (auto& unit : buffer)
            unit = TEXT('#');
        UINT size =
            s.size == -1000 ? 0 : static_cast<UINT>(static_cast<long long>(length) + s.size);
        SetLastError(0);
        UINT ret = function(s.size == -1000 ? nullptr : buffer, size);
        DWORD error = GetLastError();
        std::string left;
        if (buffer[0] == TEXT('#')) {
            left = "untouched";
        } else {
            int written = 0;
            while (written < MAX_PATH * 2 && buffer[written] != 0)
                ++written;
            left = written == static_cast<int>(length) ? "whole" : folded(buffer, written);
        }
        label = std::string(name) + ".size_" + s.label;
        probe::line(label.c_str(), "ret=" + relative(ret, length) +
                                       (ret == 0 || error != 0 ? " err=" + probe::hex(error) : "") +
                                       " buffer=" + left);
    }
}

// The names and attributes that one search finds, and how it ends.
void find_cases(const char* name, const WCHAR* pattern) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(pattern, &data);
    std::string label = std::string(name) + ".first";
    if (search == INVALID_HANDLE_VALUE) {
        probe::line(label.c_str(), "ret=invalid err=" + probe::hex(GetLastError()));
        return;
    }
    probe::line(label.c_str(), "ret=handle");
    struct Found {
        std::string name;
        std::string key;
        DWORD attributes;
        std::string short_name;
    };
    std::vector<Found> found;
    int limit = 100;
    do {
        std::string text = probe::utf8(data.cFileName);
        std::string key = text;
        for (char& c : key)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        found.push_back({text, key, data.dwFileAttributes, probe::utf8(data.cAlternateFileName)});
    } while (--limit > 0 && FindNextFileW(search, &data));
    DWORD end_error = GetLastError();
    label = std::string(name) + ".end";
    probe::line(label.c_str(), "ret=0 err=" + probe::hex(end_error));
    // Asked again after the end.
    label = std::string(name) + ".after_end";
    probe::line(label.c_str(), probe::ok(FindNextFileW(search, &data)));
    label = std::string(name) + ".FindClose";
    probe::line(label.c_str(), probe::ok(FindClose(search)));

    // In the order found (which the file system decides), then one by one in name order.
    std::string order;
    for (const auto& f : found)
        order += (order.empty() ? "" : " ") + f.name;
    label = std::string(name) + ".order";
    probe::line(label.c_str(), order);
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.key < b.key; });
    std::string names;
    for (const auto& f : found)
        names += (names.empty() ? "" : " ") + f.name;
    label = std::string(name) + ".names";
    probe::line(label.c_str(), names);
    for (const auto& f : found) {
        label = std::string(name) + "[" + f.name + "].attributes";
        probe::line(label.c_str(), probe::hex(f.attributes));
        // The number or hash after the tilde is the file system's own ("OEM7~1.INF" on Windows,
        // "OEM7~IRS.INF" under Wine).
        std::string short_form = f.short_name;
        size_t tilde = short_form.find('~');
        if (tilde != std::string::npos)
            short_form.replace(tilde + 1, short_form.find('.', tilde) - tilde - 1, "*");
        label = std::string(name) + "[" + f.name + "].short_name";
        probe::line(label.c_str(), short_form.empty() ? "none" : short_form);
    }
}

}  // namespace

int wmain(int, WCHAR**) {
    WCHAR cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    probe::line("setup.seed",
                probe::format("%lu", static_cast<unsigned long>(GetFileAttributesW(kSeed) !=
                                                                INVALID_FILE_ATTRIBUTES)));

    // ---- DeleteFileW ----------------------------------------------------------------------------
    make_file(TEXT("plain.tmp"));
    make_file(TEXT("readonly.tmp"));
    CreateDirectoryW(TEXT("folder.tmp"), nullptr);
    CreateDirectoryW(TEXT("sub"), nullptr);
    make_file(TEXT("sub\\forward.tmp"));
    Text forward_full = Text(cwd) + TEXT("/sub/forward_full.tmp");
    make_file(TEXT("sub\\forward_full.tmp"));
    probe::line("SetFileAttributesW.readonly",
                probe::ok(SetFileAttributesW(TEXT("readonly.tmp"), FILE_ATTRIBUTE_READONLY)));
    probe::line("GetFileAttributesW.readonly",
                attributes(GetFileAttributesW(TEXT("readonly.tmp"))));
    probe::line("GetFileAttributesW.plain", attributes(GetFileAttributesW(TEXT("plain.tmp"))));
    probe::line("GetFileAttributesW.folder", attributes(GetFileAttributesW(TEXT("folder.tmp"))));

    // A name past MAX_PATH in an existing folder, and the same name with the prefix that lifts
    // the limit.
    Text long_name = Text(cwd) + TEXT("\\");
    while (long_name.size() < MAX_PATH + 20)
        long_name += TEXT('x');
    Text long_prefixed = Text(TEXT("\\\\?\\")) + long_name;
    // A name of MAX_PATH - 1 units: the longest that needs no prefix.
    Text longest = Text(cwd) + TEXT("\\");
    while (longest.size() < MAX_PATH - 1)
        longest += TEXT('y');

    struct DeleteCase {
        const char* label;
        const WCHAR* name;
    };
    const DeleteCase deletes[] = {
        {"DeleteFileW.plain", TEXT("plain.tmp")},
        {"DeleteFileW.again", TEXT("plain.tmp")},
        {"DeleteFileW.missing", TEXT("missing.tmp")},
        {"DeleteFileW.missing_folder", TEXT("nofolder\\missing.tmp")},
        {"DeleteFileW.readonly", TEXT("readonly.tmp")},
        {"DeleteFileW.folder", TEXT("folder.tmp")},
        {"DeleteFileW.folder_slash", TEXT("folder.tmp\\")},
        {"DeleteFileW.forward_slash", TEXT("sub/forward.tmp")},
        {"DeleteFileW.forward_slash_full", forward_full.c_str()},
        {"DeleteFileW.wildcard", TEXT("*.tmp")},
        {"DeleteFileW.empty", TEXT("")},
        {"DeleteFileW.longest_missing", longest.c_str()},
        {"DeleteFileW.long_missing", long_name.c_str()},
        {"DeleteFileW.long_prefixed_missing", long_prefixed.c_str()},
    };
    for (const auto& c : deletes)
        probe::line(c.label, probe::ok(DeleteFileW(c.name)));
    probe::line("GetFileAttributesW.readonly_after",
                attributes(GetFileAttributesW(TEXT("readonly.tmp"))));
    probe::line("SetFileAttributesW.normal",
                probe::ok(SetFileAttributesW(TEXT("readonly.tmp"), FILE_ATTRIBUTE_NORMAL)));
    probe::line("DeleteFileW.readonly_cleared", probe::ok(DeleteFileW(TEXT("readonly.tmp"))));
    probe::line("GetFileAttributesW.forward_slash_after",
                attributes(GetFileAttributesW(TEXT("sub\\forward.tmp"))));

    // ---- The system, Windows and current folders ------------------------------------------------
    folder_cases("GetSystemDirectoryW", system_directory);
    folder_cases("GetWindowsDirectoryW", windows_directory);
    folder_cases("GetCurrentDirectoryW", current_directory);

    // ---- FindFirstFileW over oem*.inf
    // --------------------------------------------------------------
    CreateDirectoryW(TEXT("inf"), nullptr);
    const WCHAR* const files[] = {
        TEXT("inf\\oem10.inf"),    TEXT("inf\\oem2.inf"),  TEXT("inf\\OEM3.INF"),
        TEXT("inf\\oem1.inf"),     TEXT("inf\\oemx.inf"),  TEXT("inf\\oem5.pnf"),
        TEXT("inf\\oem6.inf.bak"), TEXT("inf\\oem7.infx"), TEXT("inf\\foo.inf"),
        TEXT("inf\\oem.inf"),      TEXT("inf\\oem4.inf"),
    };
    for (const WCHAR* name : files)
        make_file(name);
    SetFileAttributesW(TEXT("inf\\oem4.inf"), FILE_ATTRIBUTE_READONLY);
    CreateDirectoryW(TEXT("inf\\oem9.inf"), nullptr);
    find_cases("FindFirstFileW.oem", TEXT("inf\\oem*.inf"));
    Text full_pattern = Text(cwd) + TEXT("\\inf\\OEM*.INF");
    find_cases("FindFirstFileW.oem_full_upper", full_pattern.c_str());
    find_cases("FindFirstFileW.none", TEXT("inf\\oem*.cat"));
    find_cases("FindFirstFileW.missing_folder", TEXT("noinf\\oem*.inf"));
    find_cases("FindFirstFileW.one_name", TEXT("inf\\oem2.inf"));
    SetFileAttributesW(TEXT("inf\\oem4.inf"), FILE_ATTRIBUTE_NORMAL);

    // FindClose on what is no search.
    probe::line("FindClose.invalid", probe::ok(FindClose(INVALID_HANDLE_VALUE)));
    return 0;
}
