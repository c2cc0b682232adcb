// The alarm record of a DVR and the rows it gives, from any bytes: the
// first byte picks the length the record is reported with (the callback's
// length may lie), the rest is the record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/alarms/alarm_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) return 0;
  const int lengths[] = {palomer::kDvrAlarmRecordSize, static_cast<int>(size - 1), 0, -1};
  const int length = lengths[data[0] % 4];
  // Only as many bytes as there are may be reported as the record.
  if (length > static_cast<int>(size - 1)) return 0;
  const auto flags = palomer::ParseDvrAlarmRecord(data + 1, length);
  if (!flags) return 0;
  const auto rows = palomer::DvrAlarmRows(*flags);
  if (rows.size() > 32) std::abort();
  for (const auto& row : rows)
    if (row.channel < 1 || row.channel > 16) std::abort();
  return 0;
}
