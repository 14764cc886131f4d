/*
 * Converts both ways between calendar fields and seconds by way of a day count. Years are counted
 * from 1 March, which puts the leap day last, and grouped into eras of 400 years or 146097 days.
 * Divisions that can meet a negative value go through FloorDiv, so times before 1970 work too.
 */
#include "UtcCalendar.h"

namespace travik {

namespace {

// Rounds towards minus infinity where / truncates: -1 by 86400 gives -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days from 1970-01-01 to the given proleptic Gregorian date (month 1-12).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

int64_t SecondsFromCalendar(const CalendarTime& t) {
    // Normalise the month first; the day, hour, minute and second roll over
    // through plain arithmetic on the day count.
    int64_t month0 = t.month - 1;
    // Month 0 gives month0 = -1, hence December of the year before.
    const int64_t year = t.year + FloorDiv(month0, 12);
    month0 -= FloorDiv(month0, 12) * 12;
    const int64_t days = DaysFromCivil(year, month0 + 1, 1) + (t.day - 1);
    return days * 86400 + int64_t(t.hour) * 3600 + int64_t(t.minute) * 60 + t.second;
}

CalendarTime CalendarFromSeconds(int64_t seconds) {
    const int64_t days = FloorDiv(seconds, 86400);
    const int64_t rest = seconds - days * 86400;
    const int64_t z = days + 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing. The last day of an era gives (146096 - 100 + 4 - 1)
    // / 365 = 399; without the final term it would be 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    CalendarTime t{};
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = yoe + era * 400 + (t.month <= 2);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    t.dayOfWeek = static_cast<int>(days + 4 - FloorDiv(days + 4, 7) * 7);  // 1970-01-01: Thursday
    return t;
}

}  // namespace travik
