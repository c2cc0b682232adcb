#include "open_form.h"

#include <cstring>

#include "recording_files/avi_header.h"
#include "recording_files/avi_record.h"
#include "base_services/le_bytes.h"

namespace palomer::recording_files::test {

OpenForm OpenFormOf(const std::vector<uint8_t>& closed) {
  OpenForm open;
  if (closed.size() < kHeaderSize) return open;
  AviRecord record = AviRecord::Parse(closed.data() + kRecordOffset);
  const uint64_t movi = static_cast<uint32_t>(record.movi_bytes);
  const uint64_t entries = static_cast<uint32_t>(record.index_entries);
  if (kHeaderSize + movi + 8 + 16 * entries > closed.size()) return open;
  record.index_entries = record.audio_chunks = record.video_frames = record.movi_bytes = 0;
  const auto header = BuildOpenHeader(record);
  open.avi.assign(header.begin(), header.end());
  open.avi.insert(open.avi.end(), closed.begin() + kHeaderSize, closed.begin() + kHeaderSize + movi);
  open.index.assign(closed.begin() + kHeaderSize + movi + 8, closed.begin() + kHeaderSize + movi + 8 + 16 * entries);
  for (size_t e = 0; e < open.index.size(); e += 16) {
    if (std::memcmp(open.index.data() + e, "00wb", 4) != 0) continue;
    le::PutTag(open.index.data() + e, "01wb");
    le::PutTag(open.avi.data() + kMoviIdOffset + le::Get32(open.index.data() + e + 8), "01wb");
  }
  return open;
}

}  // namespace palomer::recording_files::test
