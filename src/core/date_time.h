// Date-time values as the framework stores them: days since 30 December 1899, the fraction being the time.
#pragma once

#include <chrono>
#include <cstdint>

namespace kestrom {

// Days since 1899-12-30 00:00; the fractional part is the time of day.
using TDateTime = double;

inline constexpr double kMillisecondsPerDay = 86'400'000.0;
// The day number of 1970-01-01.
inline constexpr std::int32_t kUnixDateDelta = 25569;

// The day number of a calendar date (proleptic Gregorian).
TDateTime EncodeDate(int year, int month, int day);
// The fraction of a day of a time.
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);

// Calendar parts of a date-time value.
struct XDateTimeParts {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};
XDateTimeParts DecodeDateTime(TDateTime value);

// Conversions between a point in time and a date-time value in UTC.
TDateTime TimePointToDateTime(std::chrono::system_clock::time_point point);
std::chrono::system_clock::time_point DateTimeToTimePoint(TDateTime value);

// The local date-time value of a point in time (the process's time zone).
TDateTime LocalDateTime(std::chrono::system_clock::time_point point);

}  // namespace kestrom
