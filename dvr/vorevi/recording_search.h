// The device's recording calendar (command 17) and file search (command 9).
//
// Search body (declared length 40, 20 bytes): file type and channel
// (little-endian), then bytes: start year - 2000, month 1-12, day, hour,
// minute, second, end hour, minute, second, three zeros (the end's date is
// not sent: a search covers one day). Reply: the reply head, then
// (total - 8) / 148 file records, read into the device's 1 MiB search
// buffer, where the returned list points.
//
// Calendar body (declared length 24, 4 bytes): year - 2000, month, 0, 0.
// Reply: the reply head and the month's little-endian day mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>

#include "XJ_VorEvi.h"

namespace vorevi {

class DeviceBase;

inline constexpr std::size_t kFileRecordSize = 148;
static_assert(sizeof(QZ_DVR_NET_FILE_INFO_S) == kFileRecordSize);

class RecordingSearch {
 public:
  static constexpr std::size_t kSearchBufferSize = 1048576;
  static constexpr int kSearchWaitSeconds = 30;
  static constexpr int kCalendarWaitSeconds = 5;

  explicit RecordingSearch(const DeviceBase& device) : device_(device) {}

  // Searches of one device run one at a time.
  int Search(int channel, const struct tm& start, const struct tm& end, int file_type,
             QZ_DVR_NET_FILE_LIST_S* list);
  int Calendar(QZ_DVR_NET_DATE_S date, unsigned* day_mask);

 private:
  const DeviceBase& device_;
  std::mutex lock_;
  std::unique_ptr<std::uint8_t[]> buffer_;
};

// The search's time fields must fit the request: years 2000 to 2099 and
// ordinary month, day and time values.
bool ValidSearchTime(const struct tm& t);

}  // namespace vorevi
