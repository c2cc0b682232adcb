/*
 * Reads and writes the stream records of several channels for the pages built on it. Every record
 * gets its channel and kind through PrepareStream before a call in either direction; reads travel
 * as one batch, writes one channel at a time.
 */
#include "config/ipc_nvr/stream_page.h"

#include <algorithm>
#include <span>

namespace palomer::config {

void StreamPage::PrepareStream(StreamRecord& record, int channel, StreamRecord::Kind kind) {
  Prepare(record, channel);
  record.kind = kind;
}

int StreamPage::ReadStreams(StreamRecords& records, StreamRecord::Kind kind, int count) {
  // Keeps first(count) below within the array.
  count = std::clamp(count, 0, static_cast<int>(records.size()));
  if (count == 0) return 0;
  for (int ch = 0; ch < count; ++ch) PrepareStream(records[static_cast<std::size_t>(ch)], ch, kind);
  unsigned reply_size = 0;
  const int result =
      CallOnCopy<StreamRecords>(records, [count, &reply_size](void* login, StreamRecords& copy) {
        return records::ipc::GetStreams(login, std::span(copy).first(static_cast<std::size_t>(count)),
                                        &reply_size);
      });
  if (result != 0) return result;
  // Three channels need 3 x 56 = 168 bytes; a successful call that returned fewer still gives -1.
  return reply_size < static_cast<unsigned>(count) * StreamRecord::kSize ? -1 : 0;
}

int StreamPage::WriteStreams(StreamRecords& records, StreamRecord::Kind kind, int count, bool zero_tail) {
  return SetEachChannel<StreamRecord>(records, count, [kind, zero_tail](StreamRecord& record, int channel) {
    PrepareStream(record, channel, kind);
    if (zero_tail) record.tail = 0;
  });
}

}  // namespace palomer::config
