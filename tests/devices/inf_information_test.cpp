// INF information: finding an INF, its style, and an OEM copy's original name from its .pnf.
#include <gtest/gtest.h>
#include <setupapi.h>

#include "device_fixture.h"
#include "sim/unicode.h"

using namespace devices_test;

namespace {

class InfInformationTest : public MachineTest {
protected:
    void SetUp() override {
        boot(json::array());
        write(u"C:\\Windows\\inf\\oem0.inf", "[Version]\nSignature=\"$Windows NT$\"\nClass=Net\n");
        write(u"C:\\Windows\\inf\\oem0.pnf",
              "source=C:\\Drivers\\LAN\noriginal_name=e1d68x64.inf\n");
        write(u"C:\\Windows\\inf\\oem1.inf", "[Version]\nSignature=\"$Windows NT$\"\n");
        write(u"C:\\Windows\\inf\\oem1.pnf",
              "; written by the driver store\r\nORIGINAL_NAME = C:\\pkg\\FTDIBUS.INF\r\n");
        write(u"C:\\Windows\\inf\\oem2.inf", "[Version]\nSignature=\"$Windows NT$\"\n");  // no .pnf
        write(u"C:\\Windows\\inf\\oem3.inf", "[Version]\n");
        write(u"C:\\Windows\\inf\\oem3.pnf", "source=C:\\somewhere\n");  // no original name
        write(u"C:\\Windows\\inf\\machine.inf", "[Version]\nSignature=\"$Windows NT$\"\n");
        write(u"C:\\Windows\\inf\\machine.pnf", "original_name=other.inf\n");
        write(u"C:\\Windows\\System32\\oem9.inf", "plain text, no INF at all\n");
    }

    // The original name through the two calls, as the program makes them; "" when a call fails.
    std::u16string original_name(const std::u16string& inf,
                                 DWORD search = INFINFO_INF_NAME_IS_ABSOLUTE) {
        DWORD size = 0;
        if (!SetupGetInfInformationW(inf.c_str(), search, nullptr, 0, &size) || size == 0)
            return u"";
        std::vector<uint64_t> storage(size / 8 + 1);
        auto* info = reinterpret_cast<PSP_INF_INFORMATION>(storage.data());
        if (!SetupGetInfInformationW(inf.c_str(), search, info, size, nullptr))
            return u"";
        SP_ORIGINAL_FILE_INFO_W original{};
        original.cbSize = sizeof(original);
        if (!SetupQueryInfOriginalFileInformationW(info, 0, nullptr, &original))
            return u"";
        return original.OriginalInfName;
    }
};

}  // namespace

TEST_F(InfInformationTest, OemCopiesTellTheirOriginalNameThroughTheirPnf) {
    struct Case {
        std::u16string inf;
        std::u16string original;
    } cases[] = {
        {u"C:\\Windows\\inf\\oem0.inf", u"e1d68x64.inf"},
        {u"c:\\windows\\INF\\OEM1.INF", u"FTDIBUS.INF"},     // a path in the .pnf: its file name
        {u"C:\\Windows\\inf\\oem2.inf", u"oem2.inf"},        // no .pnf: no other name known
        {u"C:\\Windows\\inf\\oem3.inf", u"oem3.inf"},        // a .pnf without the name
        {u"C:\\Windows\\inf\\machine.inf", u"machine.inf"},  // not an OEM copy
        {package_file(u"ftdibus.inf"), u"ftdibus.inf"},      // outside the INF folder
        {u"C:\\Windows\\inf\\oem7.inf", u""},                // missing
    };
    for (const auto& c : cases)
        EXPECT_EQ(original_name(c.inf), c.original) << sim::to_utf8(c.inf);
}

TEST_F(InfInformationTest, SearchesSizesAndStyles) {
    // The default search takes a bare name from the INF folder, then the system directory.
    EXPECT_EQ(original_name(u"oem0.inf", INFINFO_DEFAULT_SEARCH), u"e1d68x64.inf");
    EXPECT_EQ(original_name(u"oem9.inf", INFINFO_DEFAULT_SEARCH), u"oem9.inf");
    EXPECT_EQ(original_name(u"oem9.inf", INFINFO_INF_PATH_LIST_SEARCH), u"");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    DWORD size = 0;
    ASSERT_TRUE(
        SetupGetInfInformationW(u"oem9.inf", INFINFO_REVERSE_DEFAULT_SEARCH, nullptr, 0, &size));
    std::vector<uint64_t> storage(size / 8 + 1);
    auto* info = reinterpret_cast<PSP_INF_INFORMATION>(storage.data());
    EXPECT_FALSE(SetupGetInfInformationW(u"oem9.inf", INFINFO_REVERSE_DEFAULT_SEARCH, info,
                                         size - 1, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(
        SetupGetInfInformationW(u"oem9.inf", INFINFO_REVERSE_DEFAULT_SEARCH, info, size, nullptr));
    EXPECT_EQ(info->InfCount, 1u);
    EXPECT_EQ(info->InfStyle, static_cast<DWORD>(INF_STYLE_OLDNT));  // no signature
    WCHAR path[MAX_PATH];
    DWORD chars = 0;
    ASSERT_TRUE(SetupQueryInfFileInformationW(info, 0, path, MAX_PATH, &chars));
    EXPECT_EQ(std::u16string(path), u"C:\\Windows\\System32\\oem9.inf");
    EXPECT_EQ(chars, std::u16string(path).size() + 1);

    ASSERT_TRUE(SetupGetInfInformationW(u"C:\\Windows\\inf\\oem0.inf", INFINFO_INF_NAME_IS_ABSOLUTE,
                                        nullptr, 0, &size));
    storage.assign(size / 8 + 1, 0);
    info = reinterpret_cast<PSP_INF_INFORMATION>(storage.data());
    ASSERT_TRUE(SetupGetInfInformationW(u"C:\\Windows\\inf\\oem0.inf", INFINFO_INF_NAME_IS_ABSOLUTE,
                                        info, size, nullptr));
    EXPECT_EQ(info->InfStyle, static_cast<DWORD>(INF_STYLE_WIN4));

    SP_ORIGINAL_FILE_INFO_W original{};
    struct Case {
        const char* name;
        std::function<BOOL()> call;
        DWORD error;
    } cases[] = {
        {"an INF handle",
         [] {
             return SetupGetInfInformationW(u"x", INFINFO_INF_SPEC_IS_HINF, nullptr, 0, nullptr);
         },
         ERROR_INVALID_HANDLE},
        {"an unknown search", [] { return SetupGetInfInformationW(u"x", 9, nullptr, 0, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"no name",
         [] {
             return SetupGetInfInformationW(nullptr, INFINFO_DEFAULT_SEARCH, nullptr, 0, nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"original: wrong cbSize",
         [&] {
             original.cbSize = 4;
             return SetupQueryInfOriginalFileInformationW(info, 0, nullptr, &original);
         },
         ERROR_INVALID_USER_BUFFER},
        {"original: index past the count",
         [&] {
             original.cbSize = sizeof(original);
             return SetupQueryInfOriginalFileInformationW(info, 1, nullptr, &original);
         },
         ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
}
