// The program's compiled resources (res/Velmora.rc) as the resource functions return them, and
// the resource functions' own behaviour.
#include <gtest/gtest.h>

#include <atomic>

#include <windows.h>
#include <winresource.h>

#include <sim/process.h>
#include <sim/resources.h>

#include "../../res/resource.h"
#include "resource_readers.h"
#include "test_support.h"

namespace {

using resource_readers::Dialog;
using resource_readers::read_dialog;
using resource_readers::read_version;
using testing_support::utf16;
using testing_support::utf8;

constexpr LANGID kKorean = 1042;
constexpr LANGID kEnglishUs = 1033;

class ResourcesTest : public ::testing::Test {
protected:
    sim::ProcessScope process_{sim::ProcessOptions{}};

    // A resource's bytes through FindResourceExW, LoadResource, LockResource and SizeofResource.
    static std::span<const uint8_t> bytes(LPCWSTR type, LPCWSTR name, LANGID language = 0) {
        HRSRC found = FindResourceExW(nullptr, type, name, language);
        if (found == nullptr)
            return {};
        HGLOBAL loaded = LoadResource(nullptr, found);
        auto data = static_cast<const uint8_t*>(LockResource(loaded));
        return {data, SizeofResource(nullptr, found)};
    }
    static sim::ProgramResources& registry() {
        return sim::Process::current().subsystem<sim::ProgramResources>();
    }
};

std::string title_of(const resource_readers::NameOrOrdinal& n) {
    if (n.ordinal)
        return "#" + std::to_string(*n.ordinal);
    return utf8(n.text);
}

// ---- The dialog templates ---------------------------------------------------------------------

struct ExpectedControl {
    int32_t id;
    std::string window_class;  // "#128" for an ordinal
    std::string title;
    int16_t x, y, cx, cy;
    uint32_t style;
};

struct ExpectedDialog {
    WORD id;
    uint32_t style, ex_style;
    int16_t x, y, cx, cy;
    std::string caption;
    std::vector<ExpectedControl> controls;
};

const ExpectedDialog kDialogs[] = {
    {IDD_ORVELLINSTALL_DIALOG,
     0x10C800C8,
     0x00040000,
     0,
     0,
     305,
     158,
     "Velmora",
     {
         {1000, "#128", "Install", 7, 134, 51, 17, 0x50010000},
         {1001, "#128", "Uninstall", 247, 134, 51, 17, 0x50010000},
         {1002, "RichEdit20W", "", 7, 7, 291, 122, 0x50A100C4},
         {1003, "msctls_progress32", "", 7, 130, 291, 3, 0x50800001},
     }},
    {IDD_ABOUTBOX,
     0x80C800C8,
     0,
     0,
     0,
     170,
     62,
     "OrvellInstall 정보",
     {
         {-1, "#130", "#128", 14, 14, 21, 20, 0x50000003},
         {-1, "#130", "OrvellInstall, 버전 1.0", 42, 14, 114, 8, 0x50020080},
         {IDOK, "#128", "확인", 113, 41, 50, 14, 0x50030001},
     }},
};

TEST_F(ResourcesTest, DialogTemplatesHaveTheirFields) {
    for (const ExpectedDialog& want : kDialogs) {
        SCOPED_TRACE("dialog " + std::to_string(want.id));
        auto data = bytes(RT_DIALOG, MAKEINTRESOURCEW(want.id), kKorean);
        ASSERT_FALSE(data.empty());
        Dialog d = read_dialog(data);
        EXPECT_EQ(d.version, 1);
        EXPECT_EQ(d.signature, 0xFFFF);
        EXPECT_EQ(d.help_id, 0u);
        EXPECT_EQ(d.style, want.style);
        EXPECT_EQ(d.ex_style, want.ex_style);
        EXPECT_EQ(d.x, want.x);
        EXPECT_EQ(d.y, want.y);
        EXPECT_EQ(d.cx, want.cx);
        EXPECT_EQ(d.cy, want.cy);
        EXPECT_TRUE(d.menu.none);
        EXPECT_TRUE(d.window_class.none);
        EXPECT_EQ(utf8(d.title), want.caption);
        EXPECT_EQ(d.point_size, 9);
        EXPECT_EQ(utf8(d.face), "MS Shell Dlg");
        EXPECT_EQ(d.weight, 0);
        EXPECT_EQ(d.italic, 0);
        EXPECT_EQ(d.charset, 1);
        ASSERT_EQ(d.items.size(), want.controls.size());
        for (size_t i = 0; i < want.controls.size(); ++i) {
            const auto& got = d.items[i];
            const auto& w = want.controls[i];
            SCOPED_TRACE("control " + std::to_string(i));
            EXPECT_EQ(got.id, w.id);
            EXPECT_EQ(title_of(got.window_class), w.window_class);
            EXPECT_EQ(title_of(got.title), w.title);
            EXPECT_EQ(got.x, w.x);
            EXPECT_EQ(got.y, w.y);
            EXPECT_EQ(got.cx, w.cx);
            EXPECT_EQ(got.cy, w.cy);
            EXPECT_EQ(got.style, w.style);
            EXPECT_EQ(got.ex_style, 0u);
            EXPECT_EQ(got.help_id, 0u);
            EXPECT_EQ(got.extra_count, 0);
        }
    }
}

// ---- String, icon, version, manifest ----------------------------------------------------------

TEST_F(ResourcesTest, AboutItemStringIsKorean) {
    WCHAR text[64];
    int length = LoadStringW(nullptr, IDS_ABOUTBOX, text, 64);
    EXPECT_EQ(utf8(text), "OrvellInstall 정보(&A)...");
    EXPECT_EQ(length, lstrlenW(text));
    EXPECT_NE(FindResourceExW(nullptr, RT_STRING, MAKEINTRESOURCEW(IDS_ABOUTBOX / 16 + 1), kKorean),
              nullptr);
}

TEST_F(ResourcesTest, IconGroupHoldsA32And16PixelImageOf256Colours) {
    resource_readers::Reader group(bytes(RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_APP_ICON), kKorean));
    EXPECT_EQ(group.u16(), 0);  // reserved
    EXPECT_EQ(group.u16(), 1);  // icons
    ASSERT_EQ(group.u16(), 2);
    const uint8_t sizes[] = {32, 16};
    for (uint8_t size : sizes) {
        SCOPED_TRACE(std::to_string(size) + " pixels");
        EXPECT_EQ(group.u8(), size);
        EXPECT_EQ(group.u8(), size);
        EXPECT_EQ(group.u8(), 0);  // 256 colours
        EXPECT_EQ(group.u8(), 0);
        EXPECT_EQ(group.u16(), 1);  // planes
        EXPECT_EQ(group.u16(), 8);  // bits per pixel
        uint32_t image_size = group.u32();
        uint16_t image_id = group.u16();
        auto image = bytes(RT_ICON, MAKEINTRESOURCEW(image_id), kKorean);
        ASSERT_EQ(image.size(), image_size);
        // The image is a DIB: BITMAPINFOHEADER (height counts both masks), 256-entry palette.
        resource_readers::Reader dib(image);
        EXPECT_EQ(dib.u32(), 40u);
        EXPECT_EQ(dib.u32(), size);
        EXPECT_EQ(dib.u32(), 2u * size);
        EXPECT_EQ(dib.u16(), 1);
        EXPECT_EQ(dib.u16(), 8);
        size_t mask_row = (size + 31) / 32 * 4;
        EXPECT_EQ(image.size(), 40u + 256 * 4 + size * size + mask_row * size);
    }
    EXPECT_EQ(group.pos(), group.size());
}

TEST_F(ResourcesTest, VersionInformationIs2_0_2_2) {
    auto data = bytes(RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO), kKorean);
    ASSERT_FALSE(data.empty());
    auto root = read_version(data);
    EXPECT_EQ(utf8(root.key), "VS_VERSION_INFO");
    EXPECT_EQ(root.type, 0);
    ASSERT_EQ(root.value_length, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, root.value.data(), sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwStrucVersion, 0x00010000u);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00020000u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00020002u);
    EXPECT_EQ(fixed.dwProductVersionMS, 0x00020000u);
    EXPECT_EQ(fixed.dwProductVersionLS, 0x00020002u);
    EXPECT_EQ(fixed.dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed.dwFileFlags, 0u);
    EXPECT_EQ(fixed.dwFileOS, 0x40004u);
    EXPECT_EQ(fixed.dwFileType, 1u);
    EXPECT_EQ(fixed.dwFileSubtype, 0u);
    EXPECT_EQ(fixed.dwFileDateMS, 0u);
    EXPECT_EQ(fixed.dwFileDateLS, 0u);

    ASSERT_EQ(root.children.size(), 2u);
    const auto* strings = root.child(u"StringFileInfo");
    ASSERT_NE(strings, nullptr);
    ASSERT_EQ(strings->children.size(), 1u);
    const auto& table = strings->children[0];
    EXPECT_EQ(utf8(table.key), "040904b0");
    const std::pair<const char*, const char*> kStrings[] = {
        {"FileDescription", "Velmora.exe"}, {"FileVersion", "2.0.2.2"},
        {"InternalName", "Velmora"},        {"OriginalFilename", "Velmora"},
        {"ProductVersion", "2.0.2.2"},
    };
    for (const auto& [key, value] : kStrings) {
        const auto* s = table.child(utf16(key));
        ASSERT_NE(s, nullptr) << key;
        EXPECT_EQ(s->type, 1) << key;
        EXPECT_EQ(utf8(s->text_value()), value) << key;
        EXPECT_EQ(s->value_length, std::string(value).size() + 1) << key;
    }
    for (const char* key : {"CompanyName", "ProductName", "LegalCopyright"}) {
        const auto* s = table.child(utf16(key));
        ASSERT_NE(s, nullptr) << key;
        EXPECT_FALSE(s->text_value().empty()) << key;
    }

    const auto* vars = root.child(u"VarFileInfo");
    ASSERT_NE(vars, nullptr);
    const auto* translation = vars->child(u"Translation");
    ASSERT_NE(translation, nullptr);
    EXPECT_EQ(translation->type, 0);
    EXPECT_EQ(translation->value, (std::vector<uint8_t>{0x09, 0x04, 0xB0, 0x04}));
}

TEST_F(ResourcesTest, ManifestAsksForHighestAvailableAndCommonControls6) {
    EXPECT_NE(FindResourceExW(nullptr, RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID, kEnglishUs),
              nullptr);
    EXPECT_EQ(FindResourceExW(nullptr, RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID, kKorean),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));

    EXPECT_EQ(sim::manifest_execution_level(), "highestAvailable");
    auto text = sim::manifest_text();
    ASSERT_TRUE(text);
    for (const char* part :
         {"uiAccess=\"false\"", "type=\"win32\"", "name=\"Microsoft.Windows.Common-Controls\"",
          "version=\"6.0.0.0\"", "processorArchitecture=\"amd64\"",
          "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\""}) {
        EXPECT_NE(text->find(part), std::string::npos) << part;
    }
    for (const char* absent : {"compatibility", "dpiAware"}) {
        EXPECT_EQ(text->find(absent), std::string::npos) << absent;
    }
}

TEST_F(ResourcesTest, EveryLinkedResourceButTheManifestIsKorean) {
    auto linked = sim::linked_resources();
    EXPECT_EQ(linked.size(),
              8u);  // 2 icon images, icon group, 2 dialogs, version, string, manifest
    for (const auto& r : linked) {
        EXPECT_EQ(r.language, r.type_id == 24 ? kEnglishUs : kKorean) << "type " << r.type_id;
    }
}

// ---- The resource functions --------------------------------------------------------------------

TEST_F(ResourcesTest, FindResourceReportsWhatIsMissing) {
    struct Case {
        LPCWSTR type;
        LPCWSTR name;
        WORD language;
        DWORD error;  // 0: found
    } const cases[] = {
        {RT_DIALOG, MAKEINTRESOURCEW(102), 0, 0},
        {RT_DIALOG, u"#102", 0, 0},
        {u"#5", MAKEINTRESOURCEW(100), kKorean, 0},
        {RT_MENU, MAKEINTRESOURCEW(102), 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {RT_DIALOG, MAKEINTRESOURCEW(999), 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {RT_DIALOG, u"ABOUT", 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {RT_DIALOG, MAKEINTRESOURCEW(102), kEnglishUs, ERROR_RESOURCE_LANG_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        HRSRC found = FindResourceExW(nullptr, c.type, c.name, c.language);
        EXPECT_EQ(found != nullptr, c.error == 0);
        if (c.error) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    // FindResourceW takes the name first.
    EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(102), RT_DIALOG), nullptr);
    EXPECT_EQ(FindResourceW(nullptr, RT_DIALOG, MAKEINTRESOURCEW(102)), nullptr);
}

TEST_F(ResourcesTest, TheProgramsModuleHandleMeansItsResourcesAndNoOtherModuleHasAny) {
    HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_NE(program, nullptr);
    HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(102), RT_DIALOG);
    EXPECT_EQ(found, FindResourceW(nullptr, MAKEINTRESOURCEW(102), RT_DIALOG));
    EXPECT_EQ(SizeofResource(program, found), SizeofResource(nullptr, found));
    WCHAR text[64];
    EXPECT_GT(LoadStringW(program, IDS_ABOUTBOX, text, 64), 0);

    int other = 0;
    HMODULE foreign = reinterpret_cast<HMODULE>(&other);
    EXPECT_EQ(FindResourceW(foreign, MAKEINTRESOURCEW(102), RT_DIALOG), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
    EXPECT_EQ(LoadStringW(foreign, IDS_ABOUTBOX, text, 64), 0);
    EXPECT_EQ(LoadResource(foreign, found), nullptr);
}

TEST_F(ResourcesTest, LanguageIsChosenExactThenPreferredThenNeutralThenAny) {
    const sim::ResourceId data(u"DATA");
    registry().add(data, sim::ResourceId(u"greeting"), 1042, {1});
    registry().add(data, sim::ResourceId(u"GREETING"), 0, {2});
    auto first = [](std::optional<LANGID> lang) {
        auto data =
            sim::find_resource(sim::ResourceId(u"data"), sim::ResourceId(u"Greeting"), lang);
        return data ? int{(*data)[0]} : -1;
    };
    EXPECT_EQ(first(std::nullopt), 2);  // neutral before any other language
    EXPECT_EQ(first(1042), 1);
    EXPECT_EQ(first(1031), -1);
    const sim::ResourceId greeting(u"#GREETING");  // not a number: a name
    registry().add(data, greeting, sim::kUserDefaultLanguage, {3});
    EXPECT_EQ(first(std::nullopt), 2);
    registry().add(data, sim::ResourceId(u"Greeting"), sim::kUserDefaultLanguage, {3});
    EXPECT_EQ(first(std::nullopt), 3);
    EXPECT_TRUE(registry().remove(data, sim::ResourceId(u"greeting"), sim::kUserDefaultLanguage));
    EXPECT_TRUE(registry().remove(data, sim::ResourceId(u"greeting"), 0));
    EXPECT_EQ(first(std::nullopt), 1);
}

TEST_F(ResourcesTest, LoadAndSizeCheckTheirHandles) {
    SetLastError(0);
    EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    int not_a_resource = 0;
    EXPECT_EQ(SizeofResource(nullptr, reinterpret_cast<HRSRC>(&not_a_resource)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(LockResource(nullptr), nullptr);
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(102), RT_DIALOG);
    HGLOBAL loaded = LoadResource(nullptr, found);
    EXPECT_EQ(LockResource(loaded), loaded);
    EXPECT_FALSE(FreeResource(loaded));
    EXPECT_EQ(LockResource(LoadResource(nullptr, found)), loaded);  // still there
}

TEST_F(ResourcesTest, RegistryCanBeClearedAndReset) {
    HRSRC before = FindResourceW(nullptr, MAKEINTRESOURCEW(102), RT_DIALOG);
    ASSERT_NE(before, nullptr);
    registry().clear();
    EXPECT_TRUE(registry().list().empty());
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(102), RT_DIALOG), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_EQ(sim::manifest_execution_level(), std::nullopt);
    EXPECT_NE(SizeofResource(nullptr, before), 0u);  // a found resource outlives a clear
    registry().reset();
    EXPECT_EQ(registry().list().size(), sim::linked_resources().size());
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(102), RT_DIALOG), before);
}

TEST(ResourcesPerProcess, EachProcessStartsFromTheLinkedResources) {
    {
        sim::ProcessScope first{sim::ProcessOptions{}};
        sim::Process::current().subsystem<sim::ProgramResources>().clear();
        EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(102), RT_DIALOG), nullptr);
    }
    sim::ProcessScope second{sim::ProcessOptions{}};
    EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(102), RT_DIALOG), nullptr);
}

TEST_F(ResourcesTest, ManifestLevelIsReadFromTheRequestedExecutionLevel) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"<assembly><trustInfo><security><requestedPrivileges>"
         "<requestedExecutionLevel uiAccess='false' level='asInvoker'/>"
         "</requestedPrivileges></security></trustInfo></assembly>",
         "asInvoker"},
        {"<asmv3:requestedExecutionLevel level = \"requireAdministrator\" />",
         "requireAdministrator"},
        {"<!-- <requestedExecutionLevel level=\"highestAvailable\"/> --><assembly/>", std::nullopt},
        {"<assembly><dependency/></assembly>", std::nullopt},
    };
    for (const auto& [xml, level] : cases) {
        std::string text = xml;
        registry().add(WORD{24}, WORD{1}, kEnglishUs, std::vector<BYTE>(text.begin(), text.end()));
        EXPECT_EQ(sim::manifest_execution_level(), level) << xml;
    }
}

TEST_F(ResourcesTest, LookupsFromSeveralThreadsWhileResourcesAreAdded) {
    struct Shared {
        std::atomic<int> failures{0};
    } shared;
    auto reader = [](LPVOID parameter) -> DWORD {
        auto* s = static_cast<Shared*>(parameter);
        for (int i = 0; i < 200; ++i) {
            WCHAR text[64];
            if (LoadStringW(nullptr, IDS_ABOUTBOX, text, 64) == 0)
                ++s->failures;
            HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(102), RT_DIALOG);
            if (found == nullptr || SizeofResource(nullptr, found) == 0)
                ++s->failures;
        }
        return 0;
    };
    HANDLE threads[4];
    for (HANDLE& t : threads) {
        t = CreateThread(nullptr, 0, reader, &shared, 0, nullptr);
        ASSERT_NE(t, nullptr);
    }
    for (WORD i = 0; i < 200; ++i)
        registry().add(sim::ResourceId(u"EXTRA"), i, kKorean, {BYTE(i)});
    EXPECT_EQ(WaitForMultipleObjects(4, threads, TRUE, 60000), WAIT_OBJECT_0);
    for (HANDLE t : threads)
        CloseHandle(t);
    EXPECT_EQ(shared.failures.load(), 0);
}

// ---- LoadStringW --------------------------------------------------------------------------------

class LoadStringTest : public ResourcesTest {
protected:
    void SetUp() override {
        // Block 3 holds strings 32..47: 33 "Hello", 35 "", 47 "Last".
        std::vector<BYTE> block;
        auto put = [&](std::u16string s) {
            block.push_back(static_cast<BYTE>(s.size()));
            block.push_back(0);
            for (char16_t c : s) {
                block.push_back(static_cast<BYTE>(c & 0xFF));
                block.push_back(static_cast<BYTE>(c >> 8));
            }
        };
        for (int i = 32; i < 48; ++i)
            put(i == 33 ? u"Hello" : i == 47 ? u"Last" : u"");
        registry().add(WORD{6}, WORD{3}, kKorean, block);
    }
};

TEST_F(LoadStringTest, CopiesTruncatesAndTerminates) {
    struct Case {
        UINT id;
        int buffer;
        int result;
        const char* text;
        DWORD error;  // 0: not examined
    } const cases[] = {
        {33, 16, 5, "Hello", 0},
        {33, 6, 5, "Hello", 0},
        {33, 5, 4, "Hell", 0},
        {33, 1, 0, "", 0},
        {47, 16, 4, "Last", 0},
        {35, 16, 0, "", ERROR_RESOURCE_NAME_NOT_FOUND},  // absent from its block
        {64, 16, 0, "", ERROR_RESOURCE_NAME_NOT_FOUND},  // no such block
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("string " + std::to_string(c.id) + ", buffer " + std::to_string(c.buffer));
        WCHAR buffer[16];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        SetLastError(0);
        EXPECT_EQ(LoadStringW(nullptr, c.id, buffer, c.buffer), c.result);
        EXPECT_EQ(utf8(buffer), c.text);
        if (c.error) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
}

TEST_F(LoadStringTest, ZeroBufferSizeGivesAPointerToTheResource) {
    const WCHAR* text = nullptr;
    EXPECT_EQ(LoadStringW(nullptr, 33, reinterpret_cast<LPWSTR>(&text), 0), 5);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(utf8(std::u16string(text, 5)), "Hello");
    EXPECT_EQ(text[5], 0);  // the next count in the block, not a terminator of the string's own
}

TEST_F(LoadStringTest, FailsWithoutStringsOrWithBadArguments) {
    EXPECT_EQ(LoadStringW(nullptr, 33, nullptr, 16), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    registry().clear();
    WCHAR buffer[8] = u"x";
    EXPECT_EQ(LoadStringW(nullptr, 33, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_EQ(buffer[0], 0);
}

}  // namespace
