// velmora-rc on small scripts: what it compiles them into (read back from its .res output), and
// the problems it reports.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "resource_readers.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using resource_readers::Reader;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::utf8;

struct RcResult {
    int exit_code;
    std::string errors;
    // (type, name) -> (language, bytes), ordinals written as "#n".
    std::map<std::pair<std::string, std::string>, std::pair<uint16_t, std::vector<uint8_t>>>
        resources;
};

std::string name_of(Reader& r) {
    size_t at = r.pos();
    if (r.u16() == 0xFFFF)
        return "#" + std::to_string(r.u16());
    r.seek(at);
    return utf8(r.text());
}

void write_text(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

class RcTest : public ::testing::Test {
protected:
    TempDir dir_;

    fs::path script_path() const { return dir_.path() / "test.rc"; }

    RcResult compile(const std::string& script) {
        write_text(script_path(), script);
        fs::path res = dir_.path() / "out.res";
        fs::path cpp = dir_.path() / "out.cpp";
        fs::path err = dir_.path() / "errors.txt";
        std::string command = std::string("'") + VELMORA_RC_PATH + "' -I '" +
                              (dir_.path() / "inc").string() + "' --res '" + res.string() +
                              "' -o '" + cpp.string() + "' '" + script_path().string() + "' 2> '" +
                              err.string() + "'";
        int status = std::system(command.c_str());
        RcResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(err), {}};
        if (result.exit_code != 0) {
            EXPECT_FALSE(fs::exists(res)) << "no output is left behind";
            EXPECT_FALSE(fs::exists(cpp)) << "no output is left behind";
            return result;
        }
        std::string bytes = read_text(res);
        std::vector<uint8_t> image(bytes.begin(), bytes.end());
        Reader r(image);
        while (r.pos() < r.size()) {
            size_t start = r.pos();
            uint32_t data_size = r.u32();
            uint32_t header_size = r.u32();
            std::string type = name_of(r);
            std::string name = name_of(r);
            r.align4();
            r.u32();  // DataVersion
            r.u16();  // MemoryFlags
            uint16_t language = r.u16();
            r.seek(start + header_size);
            auto data = r.take(data_size);
            r.align4();
            if (type != "#0")
                result.resources[{type, name}] = {language, data};
        }
        return result;
    }

    resource_readers::Dialog dialog(const RcResult& r, const std::string& name) {
        auto it = r.resources.find({"#5", name});
        if (it == r.resources.end())
            throw std::runtime_error("no dialog " + name);
        return resource_readers::read_dialog(it->second.second);
    }
};

// ---- What scripts compile into ------------------------------------------------------------------

TEST_F(RcTest, ControlStatementsImplyTheirStylesAndNotRemovesBits) {
    auto r = compile(R"(
1 DIALOGEX 0, 0, 100, 100
BEGIN
    PUSHBUTTON    "a", 1, 0, 0, 1, 1
    DEFPUSHBUTTON "b", 2, 0, 0, 1, 1
    LTEXT         "c", 3, 0, 0, 1, 1
    ICON          7, 4, 0, 0
    EDITTEXT      5, 0, 0, 1, 1
    PUSHBUTTON    "f", 6, 0, 0, 1, 1, NOT WS_TABSTOP | WS_DISABLED
    LTEXT         "g", 7, 0, 0, 1, 1, SS_NOPREFIX | NOT WS_GROUP
    CONTROL       "h", 8, "Button", NOT WS_VISIBLE | BS_DEFPUSHBUTTON, 0, 0, 1, 1, WS_EX_CLIENTEDGE, 77
    CONTROL       "i", 9, "Custom", 0, 0, 0, 1, 1
    CONTROL       "", 10, STATIC, SS_ICON, 0, 0, 1, 1
END
)");
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    auto d = dialog(r, "#1");
    EXPECT_EQ(d.style, 0x80880000u);  // no STYLE: WS_POPUP | WS_BORDER | WS_SYSMENU
    struct Want {
        uint32_t style;
        std::string window_class;
        std::string title;
    } const want[] = {
        {0x50010000, "#128", "a"},  {0x50010001, "#128", "b"}, {0x50020000, "#130", "c"},
        {0x50000003, "#130", "#7"}, {0x50810000, "#129", ""},  {0x58000000, "#128", "f"},
        {0x50000080, "#130", "g"},  {0x40000001, "#128", "h"}, {0x50000000, "Custom", "i"},
        {0x50000003, "#130", ""},
    };
    ASSERT_EQ(d.items.size(), std::size(want));
    for (size_t i = 0; i < d.items.size(); ++i) {
        SCOPED_TRACE("control " + std::to_string(i + 1));
        const auto& item = d.items[i];
        EXPECT_EQ(item.id, static_cast<int32_t>(i + 1));
        EXPECT_EQ(item.style, want[i].style);
        std::string cls = item.window_class.ordinal
                              ? "#" + std::to_string(*item.window_class.ordinal)
                              : utf8(item.window_class.text);
        std::string title =
            item.title.ordinal ? "#" + std::to_string(*item.title.ordinal) : utf8(item.title.text);
        EXPECT_EQ(cls, want[i].window_class);
        EXPECT_EQ(title, want[i].title);
    }
    EXPECT_EQ(d.items[7].ex_style, 0x200u);
    EXPECT_EQ(d.items[7].help_id, 77u);
}

TEST_F(RcTest, CaptionAndFontAddTheirStyles) {
    auto r = compile(R"(
1 DIALOGEX 1, 2, 3, 4, 99
STYLE WS_CHILD
CAPTION "T"
FONT 8, "Face", 700, 1, 129
EXSTYLE WS_EX_TOOLWINDOW
BEGIN
END
2 DIALOGEX 0, 0, 1, 1
CAPTION "U"
BEGIN
END
)");
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    auto d = dialog(r, "#1");
    EXPECT_EQ(d.style, 0x40C00040u);  // WS_CHILD | WS_CAPTION | DS_SETFONT
    EXPECT_EQ(d.ex_style, 0x80u);
    EXPECT_EQ(d.help_id, 99u);
    EXPECT_EQ(d.x, 1);
    EXPECT_EQ(d.cy, 4);
    EXPECT_EQ(d.point_size, 8);
    EXPECT_EQ(utf8(d.face), "Face");
    EXPECT_EQ(d.weight, 700);
    EXPECT_EQ(d.italic, 1);
    EXPECT_EQ(d.charset, 129);
    EXPECT_EQ(dialog(r, "#2").style, 0x80C80000u);
}

TEST_F(RcTest, StringsGoIntoBlocksOf16PerLanguage) {
    auto r = compile(R"(
LANGUAGE LANG_KOREAN, SUBLANG_DEFAULT
STRINGTABLE
BEGIN
    1, "one"
    17 "seventeen\tand ""quoted"""
    31 "last\x41\101"
END
STRINGTABLE LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US
BEGIN
    2 "two"
END
)");
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    auto strings = [&](const std::string& block) {
        auto& [language, bytes] = r.resources.at({"#6", block});
        Reader reader(bytes);
        std::vector<std::string> out;
        for (int i = 0; i < 16; ++i) {
            std::u16string s;
            for (uint16_t n = reader.u16(); n > 0; --n)
                s.push_back(reader.u16());
            out.push_back(utf8(s));
        }
        EXPECT_EQ(reader.pos(), reader.size());
        return std::make_pair(language, out);
    };
    auto [lang1, block1] = strings("#1");
    EXPECT_EQ(lang1, 1042);
    EXPECT_EQ(block1[1], "one");
    auto [lang2, block2] = strings("#2");
    EXPECT_EQ(lang2, 1042);
    EXPECT_EQ(block2[1], "seventeen\tand \"quoted\"");
    EXPECT_EQ(block2[15], "lastAA");
    EXPECT_EQ(block2[0], "");
    EXPECT_EQ(r.resources.size(), 2u);  // the English string 2 shares block 1 with another language
}

TEST_F(RcTest, PreprocessorDefinesConditionsAndIncludes) {
    fs::create_directory(dir_.path() / "inc");
    write_text(dir_.path() / "inc" / "ids.h",
               "#define BASE 10\n#define NEXT (BASE + 1)\nint ignored_by_the_compiler;\n");
    auto r = compile(R"(#include "ids.h"
#include <windows.h>
#define WIDE
#ifdef WIDE
#define WIDTH (NEXT * 2 - 1) /* 21 */
#else
#define WIDTH 5
#endif
#if defined(WIDE) && BASE > 5 && !defined(NARROW)
#define HEIGHT 7
#elif 1
#define HEIGHT 8
#endif
NEXT DIALOGEX 0, 0, WIDTH, HEIGHT
STYLE ~WS_POPUP & (WS_CHILD | WS_VISIBLE)
BEGIN
END
"named" RCDATA "ids.h"
)");
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    auto d = dialog(r, "#11");
    EXPECT_EQ(d.cx, 21);
    EXPECT_EQ(d.cy, 7);
    EXPECT_EQ(d.style, 0x50000000u);
    EXPECT_EQ(r.resources.count({"#10", "NAMED"}), 1u);  // names are kept in upper case
}

// ---- Problems ---------------------------------------------------------------------------------

struct BadScript {
    const char* what;
    const char* script;
    int line;
    const char* problem;
};

const BadScript kBadScripts[] = {
    {"unterminated string", "STRINGTABLE\nBEGIN\n 1 \"abc\nEND\n", 3, "unterminated string"},
    {"unknown symbol", "1 DIALOGEX 0,0,1,1\nSTYLE WS_POPUP | WS_BOGUS\nBEGIN\nEND\n", 2,
     "undefined symbol 'WS_BOGUS'"},
    {"missing comma", "1 DIALOGEX 0,0,1,1\nBEGIN\n PUSHBUTTON \"A\" 1, 0,0,1,1\nEND\n", 3,
     "expected ','"},
    {"missing END", "1 DIALOGEX 0,0,1,1\nBEGIN\n LTEXT \"A\", 1, 0,0,1,1\n", 3, "expected END"},
    {"coordinate too large", "1 DIALOGEX 0,0,40000,1\nBEGIN\nEND\n", 1, "does not fit in 16 bits"},
    {"unsupported control", "1 DIALOGEX 0,0,1,1\nBEGIN\n COMBOBOX 1,0,0,1,1\nEND\n", 3,
     "unsupported control statement 'COMBOBOX'"},
    {"unsupported resource", "\n1 MENU\nBEGIN\nEND\n", 2, "MENU resources are not supported"},
    {"duplicate string", "STRINGTABLE\nBEGIN\n 1 \"a\"\n 1 \"b\"\nEND\n", 4, "defined twice"},
    {"duplicate dialog", "1 DIALOGEX 0,0,1,1\nBEGIN\nEND\n1 DIALOGEX 0,0,1,1\nBEGIN\nEND\n", 4,
     "defined twice"},
    {"missing include", "\n#include \"missing.h\"\n", 2, "cannot open include file 'missing.h'"},
    {"missing icon", "1 ICON \"nothere.ico\"\n", 1, "cannot find file 'nothere.ico'"},
    {"not an icon", "1 ICON \"test.rc\"\n", 1, "'test.rc' is not an icon file"},
    {"#else alone", "#else\n", 1, "#else without #if"},
    {"open #if", "#ifdef X\n#define Y\n", 1, "#if without #endif"},
    {"unknown directive", "\n\n#frobnicate\n", 3, "unknown directive '#frobnicate'"},
    {"#error", "#ifndef NOPE\n#error stop here\n#endif\n", 2, "#error stop here"},
    {"code page", "#pragma code_page(1252)\n", 1, "only #pragma code_page(65001)"},
    {"not UTF-8", "// fine\n// \xff\xfe\n", 2, "not valid UTF-8"},
    {"function-like macro", "#define F(x) x\n1 DIALOGEX F(1),0,1,1\n", 2,
     "function-like macro 'F' is not supported"},
    {"font without FONT", "1 DIALOGEX 0,0,1,1\nSTYLE DS_SETFONT\nBEGIN\nEND\n", 1,
     "has no FONT statement"},
    {"DIALOG", "1 DIALOG 0,0,1,1\n", 1, "write DIALOGEX"},
    {"bad escape", "STRINGTABLE\nBEGIN\n 1 \"a\\q\"\nEND\n", 3, "unknown escape sequence"},
};

TEST_F(RcTest, ProblemsAreReportedAsFileLineProblem) {
    for (const BadScript& bad : kBadScripts) {
        SCOPED_TRACE(bad.what);
        // A stale output from an earlier build must not survive a failed one.
        write_text(dir_.path() / "out.cpp", "stale");
        RcResult r = compile(bad.script);
        EXPECT_EQ(r.exit_code, 1);
        std::string prefix = script_path().string() + ":" + std::to_string(bad.line) + ": ";
        EXPECT_EQ(r.errors.rfind(prefix, 0), 0u) << r.errors;
        EXPECT_NE(r.errors.find(bad.problem), std::string::npos) << r.errors;
        EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    }
}

TEST_F(RcTest, ProblemsInAnIncludedFileNameThatFile) {
    fs::create_directory(dir_.path() / "inc");
    fs::path header = dir_.path() / "inc" / "bad.h";
    write_text(header, "#define A 1\n#if A\n#else\n#else\n#endif\n");
    RcResult r = compile("#include \"bad.h\"\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.errors, header.string() + ":4: #else after #else\n");
}

}  // namespace
