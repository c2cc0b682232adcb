#include "support/local_time.h"

namespace palomer::test {

std::tm DateTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t = DateTime(year, month, day, hour, minute, second);
  t.tm_isdst = -1;
  return std::mktime(&t);
}

}  // namespace palomer::test
