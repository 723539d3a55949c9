/*
 * Converts between the runtime's day numbers and calendar dates with Hinnant's days-from-civil
 * arithmetic shifted by kEpochOffset, and reads the date and time of day from the local clock.
 * DateFromYmd rejects invalid dates before converting, and YmdFromDate undoes the same shift.
 * Today and Clock each return their fixed test value instead whenever that value is nonzero.
 */
#include "platform/datetime.h"

#include <chrono>
#include <ctime>

namespace razazo {
namespace {

// Zero means the real clock is read; SetFixedClockForTesting sets both values.
int32_t g_fixed_today = 0;
int32_t g_fixed_clock = 0;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count with the previous year, so the leap day falls at the end of the
  // shifted year.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Day 1 is 1800-12-29, so day 0 is 1800-12-28.
const int64_t kEpochOffset = DaysFromCivil(1800, 12, 28);

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

int32_t DateFromYmd(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1801 || year > 9999 || month < 1 || month > 12 || day < 1) return 0;
  // February gets 29 days only in leap years, so 2000-02-29 passes and 1900-02-29 returns 0.
  int dim = kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
  if (day > dim) return 0;
  return static_cast<int32_t>(DaysFromCivil(year, month, day) - kEpochOffset);
}

YearMonthDay YmdFromDate(int32_t date) {
  if (date < 1) return {};
  // Undoes the epoch shift and moves to the algorithm's count from 1 March of year 0.
  int64_t z = date + kEpochOffset + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// Day 0 is a Sunday, so 72,687 (1 January 2000) gives 6, Saturday; the added 7 keeps the result in
// 0..6 for negative dates.
int DayOfWeek(int32_t date) { return static_cast<int>(((date % 7) + 7 + 0) % 7); }

int32_t Today() {
  if (g_fixed_today) return g_fixed_today;
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DateFromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

int32_t Clock() {
  if (g_fixed_clock) return g_fixed_clock;
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // The added one keeps midnight from reading as 0, "no time": 13:05:07.456 gives 47,107 * 100 +
  // 45 + 1 = 4,710,746.
  return static_cast<int32_t>((tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) * 100 + ms / 10 + 1);
}

void SetFixedClockForTesting(int32_t today, int32_t clock) {
  g_fixed_today = today;
  g_fixed_clock = clock;
}

}  // namespace razazo
