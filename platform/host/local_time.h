// Local calendar time to a moment, for the dates DOS programs give their files. Host-only.
#pragma once

#include <ctime>

namespace host {

// The moment at which the local clock reads `fields` (year, month, day, hour, minute,
// second; tm_isdst and the other fields are not read), as mktime gives it for a
// tm_isdst of -1: fields out of their range even out into the next (month 13 is January
// of the next year, day 0 the last of the month before, hour 25 the next day); a time
// the clock skips when it is put forward is taken by the clock that was in force before
// (02:30 where 02:00 becomes 03:00 is the moment that reads 03:30); a time the clock
// shows twice when it is put back is the moment that the first look from the time itself
// settles on, the same one on every call. Unlike mktime it asks the time zone through
// localtime_r only, which reads the zone once per process: mktime looks at the zone file
// on every call when TZ is not set.
std::time_t moment_of_local_time(const std::tm& fields);

}  // namespace host
