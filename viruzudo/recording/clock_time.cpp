/*
 * Decodes the packed times found in chunks, checks their ranges and turns them into seconds that
 * can be compared.
 */
#include "viruzudo/recording/clock_time.h"

#include <ctime>

namespace viruzudo {
namespace {

// 0x59 gives 5 * 10 + 9 = 59. Digits above 9 are not refused here: 0x1F gives 25.
uint8_t Bcd(uint8_t b) { return static_cast<uint8_t>((b >> 4) * 10 + (b & 0x0F)); }

}  // namespace

bool IsValidClockTime(const ClockTime& t) {
  return t[1] >= 1 && t[1] <= 12 && t[2] >= 1 && t[2] <= 31 && t[3] <= 23 && t[4] < 60 && t[5] < 60;
}

int64_t ClockSeconds(const ClockTime& t) {
  std::tm tm{};
  tm.tm_year = t[0] + 100;
  tm.tm_mon = t[1] - 1;
  tm.tm_mday = t[2];
  tm.tm_hour = t[3];
  tm.tm_min = t[4];
  tm.tm_sec = t[5];
  tm.tm_isdst = -1;
  int64_t seconds = static_cast<int64_t>(std::mktime(&tm));
  if (tm.tm_isdst > 0) seconds -= 3600;
  return seconds;
}

ClockTime FullChunkTime(const uint8_t* c) {
  // The mask drops the top bit of the month byte, so 0x92 reads as month 12.
  return {Bcd(c[5]), Bcd(c[4] & 0x7F), Bcd(c[9]), Bcd(c[8]), Bcd(c[7]), Bcd(c[6])};
}

// Here the hour is at byte 10, not 8 as in the full form; the date in t stays as it was.
void ShortChunkTime(const uint8_t* c, ClockTime& t) {
  t[3] = Bcd(c[10]);
  t[4] = Bcd(c[9]);
  t[5] = Bcd(c[8]);
}

}  // namespace viruzudo
