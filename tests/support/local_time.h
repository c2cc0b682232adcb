// Dates and times for tests that name files from a clock or hold one.
#pragma once

#include <ctime>

namespace palomer::test {

// The broken-down time of a date and time (month 1-12), nothing else set.
std::tm DateTime(int year, int month, int day, int hour, int minute, int second = 0);
// The same read as local time.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second = 0);

}  // namespace palomer::test
