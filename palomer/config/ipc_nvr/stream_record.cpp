/*
 * Moves stream records between memory and the device as raw bytes. A read encodes the prepared
 * records back to back into one buffer, sends it as a single get and decodes the same buffer;
 * writes go channel by channel.
 */
#include "config/ipc_nvr/stream_record.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace palomer::config {

void StreamPage::PrepareStream(StreamRecord& record, int channel, StreamRecord::Kind kind) {
  Prepare(record, channel);
  record.kind = kind;
}

int StreamPage::ReadStreams(StreamRecords& records, StreamRecord::Kind kind, int count) {
  count = std::clamp(count, 0, static_cast<int>(records.size()));
  if (count == 0) return 0;
  const unsigned total = static_cast<unsigned>(count) * StreamRecord::kSize;
  std::vector<std::uint8_t> bytes(total);
  for (int ch = 0; ch < count; ++ch) {
    StreamRecord& r = records[static_cast<std::size_t>(ch)];
    PrepareStream(r, ch, kind);
    // The slot of channel 2 starts at byte 2 x 56 = 112, and the decoding below relies on the same
    // offsets.
    records::Encode(
        r, std::span<std::uint8_t>(bytes).subspan(static_cast<std::size_t>(ch) * StreamRecord::kSize));
  }
  std::vector<RecordCall> calls{{RecordCall::kGet, StreamRecord::kGet, bytes.data(), total}};
  const int result = Exchange(calls);
  // Runs before the result is looked at, so the records take the buffer's content even after a
  // refusal.
  for (int ch = 0; ch < count; ++ch)
    records::Decode(
        std::span<const std::uint8_t>(bytes).subspan(static_cast<std::size_t>(ch) * StreamRecord::kSize),
        records[static_cast<std::size_t>(ch)]);
  if (result != 0) return result;
  return calls[0].reply_size < total ? -1 : 0;
}

int StreamPage::WriteStreams(StreamRecords& records, StreamRecord::Kind kind, int count, bool zero_tail) {
  return SetEachChannel<StreamRecord>(records, count, [kind, zero_tail](StreamRecord& record, int channel) {
    PrepareStream(record, channel, kind);
    if (zero_tail) record.tail = 0;
  });
}

}  // namespace palomer::config
