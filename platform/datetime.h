#pragma once
// Dates and times of the runtime. A DATE is a day number: day 1 is 29 December 1800, so
// 1 January 2000 is 72,687. A TIME is hundredths of a second since midnight plus one
// (0 means "no time"), as CLOCK returns it.
#include <cstdint>

namespace razazo {

struct YearMonthDay {
  int year = 0;
  int month = 0;
  int day = 0;
};

// Day number of a calendar date; 0 for an invalid date (month 13, 30 February, year < 1801).
int32_t DateFromYmd(int year, int month, int day);
// Calendar date of a day number; {0,0,0} for day numbers below 1.
YearMonthDay YmdFromDate(int32_t date);
// Day of the week, 0 = Sunday.
int DayOfWeek(int32_t date);

// Today's day number and the time of day of the local clock. Tests may fix both.
int32_t Today();
int32_t Clock();
void SetFixedClockForTesting(int32_t today, int32_t clock);  // 0, 0 = back to the real clock

}  // namespace razazo
