// DOS's reading of names, patterns and dates, shared by the Linux platform and the fake.
#include <gtest/gtest.h>

#include "platform/common/dos_names.h"

namespace {

TEST(DosNames, NamesAsDosKeepsThem) {
    struct Case {
        const char* typed;
        const char* kept;  // nullptr: DOS refuses it
    } cases[] = {
        {"mvarc.zip", "MVARC.ZIP"},   {"LONGFILENAME.TEXT", "LONGFILE.TEX"},
        {"MVCONSAV.$$$", "MVCONSAV.$$$"}, {"noext", "NOEXT"},
        {"A.B.C", nullptr},           {".hidden", nullptr},
        {"two words", nullptr},       {"a+b", nullptr},
        {"", nullptr},                {"wild*", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<std::string> kept = dosnames::normal_name(c.typed);
        if (c.kept) {
            EXPECT_EQ(kept.value_or("(refused)"), c.kept) << c.typed;
        } else {
            EXPECT_FALSE(kept.has_value()) << c.typed;
        }
    }
    EXPECT_EQ(dosnames::dos_name_of("mvarc.zip").value_or(""), "MVARC.ZIP");
    EXPECT_FALSE(dosnames::dos_name_of("longfilename.txt").has_value()) << "longer names are not cut on a disk";
    EXPECT_FALSE(dosnames::dos_name_of("name.").has_value());
}

TEST(DosNames, PatternsMatchFieldByField) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"MVARC.ZIP", "*.*", true},        {"MVARC.ZIP", "*.ZIP", true},
        {"MVARC.ZIP", "MVAR*.ZIP", true},  {"MVARC.ZIP", "MVAR?.ZIP", true},
        {"MVAR.ZIP", "MVAR?.ZIP", true},   // '?' takes a blank too
        {"MVARC.ZIP", "MVAR.ZIP", false},  {"MVARC.ZIP", "*", false},  // '*' alone: no extension
        {"README", "*", true},             {"README", "*.", true},
        {"MVARC.ZIP", "M*C.ZIP", true},    // '*' ends the field: the C is never looked at
        {"MVAR0001.ZIP", "MVAR????.ZIP", true}, {"MVARC.ZIP", "*.Z", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dosnames::matches_pattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

TEST(DosNames, DevicesWhateverTheirExtension) {
    EXPECT_EQ(dosnames::device_of("NUL"), dosnames::Device::null);
    EXPECT_EQ(dosnames::device_of("NUL.TXT"), dosnames::Device::null);
    EXPECT_EQ(dosnames::device_of("CON"), dosnames::Device::console);
    EXPECT_EQ(dosnames::device_of("LPT1"), dosnames::Device::null);
    EXPECT_EQ(dosnames::device_of("LPT4"), dosnames::Device::none);
    EXPECT_EQ(dosnames::device_of("NULL"), dosnames::Device::none);
}

TEST(DosNames, DatesAndTimesPackAndUnpack) {
    std::tm local{};
    local.tm_year = 94;
    local.tm_mon = 5;
    local.tm_mday = 21;
    local.tm_hour = 13;
    local.tm_min = 45;
    local.tm_sec = 59;  // two-second steps: 58
    EXPECT_EQ(dosnames::pack_time(local), 13 << 11 | 45 << 5 | 29);
    EXPECT_EQ(dosnames::pack_date(local), 14 << 9 | 6 << 5 | 21);
    std::tm back = dosnames::unpack(dosnames::pack_time(local), dosnames::pack_date(local));
    EXPECT_EQ(back.tm_year, 94);
    EXPECT_EQ(back.tm_mon, 5);
    EXPECT_EQ(back.tm_mday, 21);
    EXPECT_EQ(back.tm_sec, 58);
    local.tm_year = 70;  // before DOS's epoch
    EXPECT_EQ(dosnames::pack_date(local), 1 << 5 | 1);
    EXPECT_EQ(dosnames::pack_time(local), 0);
}

}  // namespace
