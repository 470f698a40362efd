// Date-time encoding: civil dates to day numbers and back, time points to date-time values.
#include "core/date_time.h"

#include <cmath>
#include <ctime>

namespace kestrom {

namespace {

// Days from 1970-01-01 to a civil date (Howard Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned mp = (5 * day_of_year + 2) / 153;
  day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2));
}

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
  return static_cast<TDateTime>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                                kUnixDateDelta);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / kMillisecondsPerDay;
}

XDateTimeParts DecodeDateTime(TDateTime value) {
  XDateTimeParts parts;
  // Round to the millisecond first, so that 0.99999999 of a day does not decode as 23:59:59.999 of the day
  // before the value that was encoded.
  const auto total_ms = static_cast<std::int64_t>(std::llround(value * kMillisecondsPerDay));
  std::int64_t days = total_ms / 86'400'000;
  std::int64_t ms_of_day = total_ms % 86'400'000;
  if (ms_of_day < 0) {
    // Negative values count the time of day backwards from the date (the encoding's rule for dates before
    // 1899-12-30); the absolute fraction is the time.
    ms_of_day = -ms_of_day;
  }
  CivilFromDays(days - kUnixDateDelta, parts.Year, parts.Month, parts.Day);
  parts.Hour = static_cast<int>(ms_of_day / 3'600'000);
  parts.Minute = static_cast<int>(ms_of_day / 60'000 % 60);
  parts.Second = static_cast<int>(ms_of_day / 1000 % 60);
  parts.Millisecond = static_cast<int>(ms_of_day % 1000);
  return parts;
}

TDateTime TimePointToDateTime(std::chrono::system_clock::time_point point) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(point.time_since_epoch()).count();
  return static_cast<double>(ms) / kMillisecondsPerDay + kUnixDateDelta;
}

std::chrono::system_clock::time_point DateTimeToTimePoint(TDateTime value) {
  const auto ms = static_cast<std::int64_t>(std::llround((value - kUnixDateDelta) * kMillisecondsPerDay));
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

TDateTime LocalDateTime(std::chrono::system_clock::time_point point) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(point);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(point.time_since_epoch()).count() % 1000;
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms < 0 ? 0 : ms));
}

}  // namespace kestrom
