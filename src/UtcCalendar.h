// Conversion between UTC calendar fields and seconds since 1970-01-01,
// without the C library's time zone state.
#pragma once

#include <cstdint>

namespace travik {

struct CalendarTime {
    int64_t year;
    int month;  // 1 to 12
    int day;    // 1 to 31
    int hour;
    int minute;
    int second;
    int dayOfWeek;  // 0 = Sunday; ignored by SecondsFromCalendar
};

// The inverse of UTC breakdown. Fields out of range roll over: month 13 is
// January of the next year, day 30 of February is a day in March.
int64_t SecondsFromCalendar(const CalendarTime& t);

// Breaks seconds since 1970-01-01 down into UTC calendar fields.
CalendarTime CalendarFromSeconds(int64_t seconds);

}  // namespace travik
