// The moment of a local time, found as mktime finds it: from a first guess at the zone's
// offset, the offset at the guessed moment is taken until the two agree. Away from a
// change of the clock the first or second step settles; at a change the steps may swing
// between the offsets before and after it, which says the time is one the clock skipped.
#include "platform/host/local_time.h"

#include <cstdint>

namespace host {
namespace {

// Days from 1970-01-01 to the first of a month of the proleptic Gregorian calendar
// (month 0 is January), for any year and any month number: months past December or
// before January count on into the next or the previous years.
int64_t days_to_month(int64_t year, int64_t month) {
    year += month / 12;
    month %= 12;
    if (month < 0) {
        month += 12;
        year -= 1;
    }
    // Years counted from March, so that the leap day is the last day of its year.
    const int64_t march_year = month < 2 ? year - 1 : year;
    const int64_t era = (march_year >= 0 ? march_year : march_year - 399) / 400;
    const int64_t year_of_era = march_year - era * 400;
    const int64_t month_from_march = (month + 10) % 12;
    const int64_t day_of_year = (153 * month_from_march + 2) / 5;
    const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

// The clock's reading of a calendar time in seconds, as if the zone were UTC.
int64_t reading_of(const std::tm& fields) {
    return (days_to_month(int64_t{fields.tm_year} + 1900, fields.tm_mon) + fields.tm_mday - 1) * 86400 +
           int64_t{fields.tm_hour} * 3600 + int64_t{fields.tm_min} * 60 + fields.tm_sec;
}

// How far the local clock is ahead of the moment. Taken from the clock's reading rather
// than tm_gmtoff, which leaves out the leap seconds of a zone that counts them.
int64_t offset_at(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    return reading_of(local) - moment;
}

}  // namespace

std::time_t moment_of_local_time(const std::tm& fields) {
    const int64_t reading = reading_of(fields);
    const int64_t offset_at_reading = offset_at(static_cast<std::time_t>(reading));
    int64_t offset = offset_at_reading;
    int64_t offset_before = offset;
    // Two changes of the clock are never within a day of each other: a few steps settle,
    // or swing between two moments.
    for (int step = 0; step < 4; ++step) {
        const std::time_t moment = static_cast<std::time_t>(reading - offset);
        // An offset of nothing (UTC, and many a server's zone) leads back to the moment
        // already asked about: the zone is not asked the same question twice.
        const int64_t found = moment == reading ? offset_at_reading : offset_at(moment);
        if (found == offset) return moment;
        if (found == offset_before) {
            // Neither moment reads as the time: the clock was put forward over it. Only a
            // greater offset after the change leaves such a gap, so the clock in force
            // before it has the smaller offset, and its moment is the later one.
            return static_cast<std::time_t>(reading - (offset < found ? offset : found));
        }
        offset_before = offset;
        offset = found;
    }
    return static_cast<std::time_t>(reading - offset);
}

}  // namespace host
