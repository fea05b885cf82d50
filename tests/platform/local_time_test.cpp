// Local calendar times to moments, against the C library's mktime in zones with and
// without daylight saving time, from zone files and from TZ rules alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

#include "platform/host/local_time.h"

namespace {

// Sets TZ for the test and puts the old value back afterwards.
class Zone {
public:
    explicit Zone(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        if (tz) setenv("TZ", tz, 1);
        else unsetenv("TZ");
        tzset();
    }
    ~Zone() {
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

std::tm fields(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return t;
}

std::string text(const std::tm& t) {
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return out;
}

std::tm local(std::time_t moment) {
    std::tm t{};
    localtime_r(&moment, &t);
    return t;
}

bool same_reading(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
           a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// Every quarter hour of the given years: the same moment as mktime, except for a time
// the clock shows twice, where both must be moments that read as it.
void expect_as_mktime_over(std::initializer_list<int> years) {
    int twice = 0;
    for (int year : years) {
        for (int day = 1; day <= 366; ++day) {
            for (int quarter = 0; quarter < 96; ++quarter) {
                std::tm asked = fields(year, 1, day, quarter / 4, quarter % 4 * 15, 0);
                std::tm copy = asked;
                const std::time_t expected = mktime(&copy);
                const std::time_t got = host::moment_of_local_time(asked);
                if (got == expected) continue;
                ASSERT_TRUE(same_reading(local(got), local(expected)))
                    << "day " << day << " of " << year << " at " << quarter / 4 << ":" << quarter % 4 * 15 << ": "
                    << got << " reads " << text(local(got)) << ", mktime gives " << expected << ", "
                    << text(local(expected));
                ASSERT_TRUE(same_reading(local(got), copy)) << text(local(got));
                ++twice;
            }
        }
    }
    // A time shown twice is at most an hour of quarters for each change a year.
    EXPECT_LE(twice, 4 * static_cast<int>(years.size()));
}

struct ZoneCase {
    const char* tz;
    bool from_file;  // names a file of the system's zone data, which may not be installed
};

void PrintTo(const ZoneCase& c, std::ostream* out) { *out << (c.tz ? std::string("TZ=") + c.tz : "TZ unset"); }

class ByZone : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(ByZone, EveryQuarterHourIsTheMomentMktimeGives) {
    const ZoneCase& c = GetParam();
    if (c.from_file && std::getenv("TZDIR") == nullptr) {
        const std::string file = std::string("/usr/share/zoneinfo/") + c.tz;
        if (std::FILE* f = std::fopen(file.c_str(), "rb")) std::fclose(f);
        else GTEST_SKIP() << "no zone data for " << c.tz;
    }
    Zone zone(c.tz);
    expect_as_mktime_over({1985, 2021, 2100});
}

INSTANTIATE_TEST_SUITE_P(
    Zones, ByZone,
    ::testing::Values(ZoneCase{nullptr, false},                            // the system's zone, TZ unset
                      ZoneCase{"", false},                                 // UTC
                      ZoneCase{"CET-1CEST,M3.5.0,M10.5.0/3", false},       // Central Europe by rule
                      ZoneCase{"EST5EDT,M3.2.0,M11.1.0", false},           // North America by rule
                      ZoneCase{"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", false},  // a half-hour change, southern
                      ZoneCase{"<-03>3<-02>,M10.3.0/0,M2.3.0/0", false},   // the clock changed at midnight
                      ZoneCase{"Europe/Berlin", true}, ZoneCase{"America/New_York", true},
                      ZoneCase{"Australia/Lord_Howe", true}, ZoneCase{"America/Sao_Paulo", true},
                      ZoneCase{"right/Europe/Berlin", true}));  // a zone that counts leap seconds

// Fields that DOS stores but no calendar has, and the ends of the DOS range.
TEST(LocalTime, FieldsOutOfRangeEvenOutAsMktimeHasThem) {
    struct Case {
        int year, month, day, hour, minute, second;
    };
    const Case cases[] = {
        {1980, 1, 1, 0, 0, 0},      {2107, 12, 31, 23, 59, 58}, {1990, 0, 15, 12, 0, 0},  // month 0
        {1990, 13, 1, 0, 0, 0},     {1999, 15, 31, 31, 63, 62}, {2000, 2, 30, 0, 0, 0},   // a leap year
        {2100, 2, 29, 0, 0, 0},     {1996, 3, 0, 0, 0, 0},      {1984, 4, 31, 24, 60, 60},
        {2021, 3, 28, 2, 30, 0},    {2021, 10, 0, 26, 30, 0},   {1980, 0, 0, 0, 0, 0},
    };
    for (const char* tz : {"", "CET-1CEST,M3.5.0,M10.5.0/3", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"}) {
        Zone zone(tz);
        for (const Case& c : cases) {
            std::tm asked = fields(c.year, c.month, c.day, c.hour, c.minute, c.second);
            std::tm copy = asked;
            EXPECT_EQ(host::moment_of_local_time(asked), mktime(&copy)) << "TZ=" << tz << ": " << text(asked);
        }
    }
    Zone utc("");
    EXPECT_EQ(host::moment_of_local_time(fields(1980, 1, 1, 0, 0, 0)), 315532800);
    EXPECT_EQ(host::moment_of_local_time(fields(2107, 12, 31, 23, 59, 58)), 4354819198);
}

// Where the clock is put forward, the skipped time is read by the clock before the change;
// where it is put back, the time shown twice gives the same moment on every call.
TEST(LocalTime, TimesTheClockSkipsOrShowsTwice) {
    Zone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // 28 March 2021: 02:00 CET became 03:00 CEST at 01:00 UTC.
    EXPECT_EQ(host::moment_of_local_time(fields(2021, 3, 28, 2, 30, 0)), 1616895000);  // 01:30 UTC, 03:30 CEST
    EXPECT_EQ(host::moment_of_local_time(fields(2021, 3, 28, 3, 0, 0)), 1616893200);   // 01:00 UTC
    // 31 October 2021: 03:00 CEST became 02:00 CET at 01:00 UTC; 02:30 was shown twice.
    const std::time_t first = host::moment_of_local_time(fields(2021, 10, 31, 2, 30, 0));
    EXPECT_TRUE(first == 1635640200 || first == 1635643800) << first;
    for (int again = 0; again < 3; ++again) {
        EXPECT_EQ(host::moment_of_local_time(fields(2021, 10, 31, 1, 0, 0)), 1635634800);  // once only, before
        EXPECT_EQ(host::moment_of_local_time(fields(2021, 10, 31, 2, 30, 0)), first);
    }
}

}  // namespace
