// The INF reader and the driver package read from it, on the fixtures in tests/fixtures/inf.
#include <gtest/gtest.h>
#include <setupapi.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver_package.h"
#include "inf_file.h"
#include "sim/unicode.h"

using sim::devices::DriverPackage;
using sim::devices::InfFile;

namespace {

InfFile fixture(const char* name) {
    std::ifstream in(std::filesystem::path(VELMORA_INF_FIXTURES) / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return InfFile::from_bytes(bytes.str());
}

std::vector<std::u16string> values(const InfFile& inf, const char16_t* key) {
    return inf.values(u"Values", key);
}

}  // namespace

TEST(InfFileTest, ValuesQuotesCommentsAndTokens) {
    auto inf = fixture("syntax.inf");
    using V = std::vector<std::u16string>;
    struct Case {
        const char16_t* key;
        V expected;
    } cases[] = {
        {u"Quoted", {u"a, b", u"c"}},
        {u"Escaped", {u"say \"hi\""}},
        {u"Token", {u"Orvell; Ltd Corp"}},  // the ';' inside quotes is no comment
        {u"Percent", {u"100%"}},
        {u"Unknown", {u"%NoSuchToken%"}},
        {u"QuotedToken", {u"%Vendor%"}},  // quoted text is taken as written
        {u"Continued", {u"first", u"second"}},
        {u"Empty", {u""}},
        {u"spaced", {u"a", u"b"}},  // keys match without regard to case
        {u"Merged", {u"yes"}},      // [values] is the same section as [Values]
    };
    for (const auto& c : cases)
        EXPECT_EQ(values(inf, c.key), c.expected) << sim::to_utf8(c.key);

    EXPECT_EQ(inf.value(u"version", u"SIGNATURE"), u"$Windows NT$");
    EXPECT_EQ(inf.value(u"Version", u"Class"), u"Ports");
    EXPECT_EQ(inf.value(u"Version", u"Provider"), std::nullopt);
    EXPECT_EQ(inf.value(u"NoSuchSection", u"Class"), std::nullopt);

    // A line without '=' keeps its fields and has no key.
    const auto* lines = inf.section(u"Values");
    ASSERT_NE(lines, nullptr);
    auto bare = std::find_if(lines->begin(), lines->end(), [](const auto& l) { return !l.key; });
    ASSERT_NE(bare, lines->end());
    EXPECT_EQ(bare->values, (V{u"bare line", u"two fields"}));
    EXPECT_EQ(bare->number, 22);
    // The [Strings] line with a comma keeps the whole text.
    EXPECT_EQ(inf.value(u"Strings", u"Plain"), u"words");
    EXPECT_EQ(inf.values(u"Strings", u"Plain"), (V{u"words", u"with a comma"}));
}

TEST(InfFileTest, DecodesUtf16AndUtf8WithOrWithoutMark) {
    const std::string utf8 = "[Version]\r\nClass=Ports\r\nProvider=\"Caf\xC3\xA9\"\r\n";
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : sim::from_utf8(utf8)) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    for (const std::string& bytes : {utf8, "\xEF\xBB\xBF" + utf8, utf16}) {
        auto inf = InfFile::from_bytes(bytes);
        EXPECT_EQ(inf.value(u"Version", u"Class"), u"Ports");
        EXPECT_EQ(inf.value(u"Version", u"Provider"), u"Caf\u00E9");
    }
    // A byte that is no UTF-8 reads as its Latin-1 character.
    EXPECT_EQ(InfFile::decode("a\xE9z"), u"a\u00E9z");
}

TEST(DriverPackageTest, ModelsOfThisPlatformOnly) {
    DriverPackage package(fixture("decorations.inf"));
    EXPECT_EQ(package.class_name(), u"USB");
    EXPECT_EQ(package.style(), static_cast<DWORD>(INF_STYLE_WIN4));
    std::vector<std::u16string> ids;
    for (const auto& model : package.models())
        for (const auto& id : model.ids)
            ids.push_back(id);
    // The NTamd64 decoration of the first maker, the undecorated models of the third; the
    // NTx86-only maker and the undecorated section of a decorated maker do not apply.
    EXPECT_EQ(ids,
              (std::vector<std::u16string>{u"USB\\VID_1111&PID_0001", u"USB\\Class_FF",
                                           u"USB\\VID_1111&PID_0002", u"USB\\VID_3333&PID_0001"}));
    EXPECT_TRUE(package.lists_id(u"usb\\vid_1111&pid_0002"));
    EXPECT_FALSE(package.lists_id(u"USB\\VID_2222&PID_0001"));
    EXPECT_FALSE(package.lists_id(u"USB\\VID_1111&PID_0000"));

    // The device's earliest ID decides: a hardware ID before a compatible ID.
    const auto* best = package.best_model({u"USB\\VID_9999&PID_0001", u"USB\\VID_1111&PID_0002"},
                                          {u"USB\\Class_FF"});
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->ids.front(), u"USB\\VID_1111&PID_0002");
    EXPECT_EQ(package.best_model({u"USB\\VID_9999&PID_0001"}), nullptr);
}

TEST(DriverPackageTest, CopyFilesAndDestinations) {
    using sim::devices::InfFileCopy;
    DriverPackage package(fixture("copyfiles.inf"));
    EXPECT_EQ(package.style(), static_cast<DWORD>(INF_STYLE_WIN4));
    auto model = [&](const char16_t* id) { return package.best_model({id}); };
    auto files = [&](const char16_t* id) {
        const auto* m = model(id);
        EXPECT_NE(m, nullptr) << sim::to_utf8(id);
        return package.files(*m);
    };
    auto text = [](const std::vector<InfFileCopy>& list) {
        std::string out;
        for (const auto& f : list)
            out += sim::to_utf8(f.source) + ">" + std::to_string(f.dirid) +
                   (f.subdir.empty() ? "" : "\\" + sim::to_utf8(f.subdir)) + "\\" +
                   sim::to_utf8(f.destination) + " ";
        return out;
    };

    auto decorated = files(u"ID\\DECORATED");  // .NTamd64 wins over .NT and plain
    EXPECT_EQ(decorated.error, 0u);
    EXPECT_EQ(text(decorated.files),
              "bus.sys>12\\bus.sys original.sys>12\\renamed.sys single.dll>11\\single.dll "
              "helper.dll>12\\vendor\\helper.dll ");
    EXPECT_EQ(text(files(u"ID\\PLAIN").files), "plain.dll>11\\plain.dll ");
    EXPECT_EQ(text(files(u"ID\\NT").files), "nt.dll>11\\nt.dll ");
    EXPECT_EQ(package.install_section(*model(u"ID\\NT")), u"NtOnly.NT");

    struct Case {
        const char16_t* id;
        DWORD error;
    } errors[] = {
        {u"ID\\ODD", ERROR_INVALID_DATA},             // directory id 31 is not the platform's
        {u"ID\\MISSING", ERROR_SECTION_NOT_FOUND},    // the copy section is missing
        {u"ID\\NOSECTION", ERROR_SECTION_NOT_FOUND},  // the install section is missing
    };
    for (const auto& c : errors)
        EXPECT_EQ(files(c.id).error, c.error) << sim::to_utf8(c.id);
}
