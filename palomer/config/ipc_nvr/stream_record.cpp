#include "config/ipc_nvr/stream_record.h"

#include <algorithm>
#include <vector>

namespace palomer::config {

int StreamPage::ReadStreams(ChannelImages<StreamRecord>& records, StreamRecord::Kind kind, int count) {
  count = std::clamp(count, 0, static_cast<int>(records.size()));
  if (count == 0) return 0;
  for (int ch = 0; ch < count; ++ch) records[static_cast<std::size_t>(ch)].Prepare(ch, kind);
  const unsigned total = static_cast<unsigned>(count) * StreamRecord::kSize;
  std::vector<RecordCall> calls{{RecordCall::kGet, JW_NET_GET_STREAM_CFG, records[0].data(), total}};
  const int result = Exchange(calls);
  if (result != 0) return result;
  return calls[0].reply_size < total ? -1 : 0;
}

int StreamPage::WriteStreams(ChannelImages<StreamRecord>& records, StreamRecord::Kind kind, int count,
                             bool zero_tail) {
  return SetEachChannel(JW_NET_SET_STREAM_CFG, records, NumberField::kWord, count,
                        [&records, kind, zero_tail](std::uint8_t*, int channel) {
                          StreamRecord& record = records[static_cast<std::size_t>(channel)];
                          record.Prepare(channel, kind);
                          if (zero_tail) record.SetU32(StreamRecord::kTail, 0);
                        });
}

}  // namespace palomer::config
