// The UTC calendar conversions, checked against the C library's timegm and
// gmtime_r.
#include "UtcCalendar.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using travik::CalendarFromSeconds;
using travik::CalendarTime;
using travik::SecondsFromCalendar;

// Dates are turned into seconds by timegm and by SecondsFromCalendar, and the seconds are broken
// down again by gmtime_r and CalendarFromSeconds; each pair must agree. A table covers chosen
// edges, a sweep covers two centuries, and a last table fixes weekdays without the C library.
struct Date {
    int year, month, day, hour, minute, second;
};

// tm counts years from 1900 and months from 0, so June 2021 becomes tm_year 121 and tm_mon 5.
std::tm ToTm(const Date& d) {
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = d.hour;
    tm.tm_min = d.minute;
    tm.tm_sec = d.second;
    return tm;
}

// The same weekday goes into each date, so a conversion that used it would go wrong: 2000-02-29,
// for one, is a 2.
CalendarTime ToCalendar(const Date& d) {
    CalendarTime t{};
    t.year = d.year;
    t.month = d.month;
    t.day = d.day;
    t.hour = d.hour;
    t.minute = d.minute;
    t.second = d.second;
    t.dayOfWeek = 5;  // never looked at
    return t;
}

// The ASSERT leaves only this helper, not the test that called it.
void ExpectBreakdownMatchesGmtime(int64_t seconds) {
    const time_t value = static_cast<time_t>(seconds);
    std::tm tm{};
    ASSERT_NE(nullptr, gmtime_r(&value, &tm));
    const CalendarTime t = CalendarFromSeconds(seconds);
    EXPECT_EQ(tm.tm_year + 1900, t.year);
    EXPECT_EQ(tm.tm_mon + 1, t.month);
    EXPECT_EQ(tm.tm_mday, t.day);
    EXPECT_EQ(tm.tm_hour, t.hour);
    EXPECT_EQ(tm.tm_min, t.minute);
    EXPECT_EQ(tm.tm_sec, t.second);
    EXPECT_EQ(tm.tm_wday, t.dayOfWeek);
}

// 1900 and 2100 are not leap years, 2000 is. The second before the epoch is -1, so the breakdown
// must round down, not towards zero. 2038-01-19 03:14:08 is 2^31, the first value too large for a
// signed 32-bit count.
const Date kDates[] = {
    {1900, 1, 1, 0, 0, 0},
    {1900, 2, 28, 23, 59, 59},
    {1900, 3, 1, 0, 0, 0},
    {1904, 2, 29, 12, 0, 0},
    {1969, 12, 31, 23, 59, 59},
    {1970, 1, 1, 0, 0, 0},
    {1970, 1, 1, 0, 0, 1},
    {1999, 12, 31, 23, 59, 59},
    {2000, 2, 29, 6, 30, 0},
    {2000, 3, 1, 0, 0, 0},
    {2021, 6, 1, 12, 0, 0},
    {2038, 1, 19, 3, 14, 8},
    {2096, 2, 29, 0, 0, 0},
    {2100, 2, 28, 23, 59, 59},
    {2100, 3, 1, 0, 0, 0},
    {2100, 12, 31, 23, 59, 59},
    // Fields out of range roll over the way timegm rolls them.
    {2020, 2, 30, 0, 0, 0},
    {2021, 2, 29, 0, 0, 0},
    {2100, 2, 29, 0, 0, 0},
    {2021, 13, 1, 0, 0, 0},
    {2021, 0, 15, 0, 0, 0},
    {2021, 3, 0, 0, 0, 0},
    {2021, 12, 32, 0, 0, 0},
    {2021, 6, 1, 24, 0, 0},
    {2021, 6, 1, 23, 60, 60},
    {2021, 40, 100, 99, 99, 99},
    {1900, 1, 0, 0, 0, 0},
    {1999, 24, 31, 0, 0, 0},
};

TEST(UtcCalendar, SecondsMatchTimegm) {
    for (const Date& d : kDates) {
        SCOPED_TRACE(testing::Message() << d.year << "-" << d.month << "-" << d.day << " " << d.hour
                                        << ":" << d.minute << ":" << d.second);
        std::tm tm = ToTm(d);
        const int64_t expected = timegm(&tm);
        EXPECT_EQ(expected, SecondsFromCalendar(ToCalendar(d)));
        // The breakdown is compared by seconds and not with d, since a rolled date comes back
        // changed: 2021-02-29 returns as 2021-03-01.
        ExpectBreakdownMatchesGmtime(expected);
    }
}

TEST(UtcCalendar, BreakdownMatchesGmtimeFrom1900To2100) {
    std::tm first = ToTm({1900, 1, 1, 0, 0, 0});
    std::tm last = ToTm({2101, 1, 1, 0, 0, 0});
    const int64_t end = timegm(&last);
    // A step that is not a whole number of days visits every time of day
    // and every day of the week.
    for (int64_t seconds = timegm(&first); seconds < end; seconds += 86400 * 13 + 3607) {
        SCOPED_TRACE(seconds);
        ExpectBreakdownMatchesGmtime(seconds);
        // The sweep takes about 5,600 steps, so it stops at a failed one instead of repeating the
        // same error.
        if (HasFailure()) return;
        const CalendarTime t = CalendarFromSeconds(seconds);
        EXPECT_EQ(seconds, SecondsFromCalendar(t));
    }
}

TEST(UtcCalendar, DayOfWeek) {
    struct Case {
        Date date;
        int dayOfWeek;
    };
    // 0 is Sunday. Day 0, 1970-01-01, is a Thursday, so the weekday is (days + 4) mod 7. For
    // 1900-01-01 that is -25567 + 4 = -25563, whose C++ remainder is -6; adding 7 gives 1, a
    // Monday.
    const Case kCases[] = {
        {{1900, 1, 1, 0, 0, 0}, 1},   {{1969, 12, 31, 23, 59, 59}, 3}, {{1970, 1, 1, 0, 0, 0}, 4},
        {{2000, 1, 1, 0, 0, 0}, 6},   {{2000, 2, 29, 0, 0, 0}, 2},     {{2021, 6, 6, 12, 0, 0}, 0},
        {{2100, 12, 31, 0, 0, 0}, 5},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.date.year);
        EXPECT_EQ(c.dayOfWeek,
                  CalendarFromSeconds(SecondsFromCalendar(ToCalendar(c.date))).dayOfWeek);
    }
}

}  // namespace
