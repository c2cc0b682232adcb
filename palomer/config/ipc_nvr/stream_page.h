// The base of the pages that read and write the stream records of cameras
// and NVRs (devices/records: StreamCfg): how one stream (main, sub or
// mobile) of one channel is encoded. The video
// encoding and the mobile stream pages keep one per channel and stream and
// read a stream of every channel in one batch call: `count` records back to
// back, each with its size, channel and stream kind, in one request of
// count x 56 bytes.
#pragma once

#include <array>

#include "config/page/ipc_config_page.h"
#include "devices/records/ipc_records.h"

namespace palomer::config {

using StreamRecord = records::ipc::StreamCfg;
using StreamRecords = std::array<StreamRecord, records::ipc::kMaxChannels>;

// A page that reads and writes stream records of every channel.
class StreamPage : public CIpcConfigPage {
  Q_OBJECT

 public:
  using CIpcConfigPage::CIpcConfigPage;

  // Size, channel and stream kind, as every call carries them.
  static void PrepareStream(StreamRecord& record, int channel, StreamRecord::Kind kind);

 protected:
  // One batch get of the `kind` records of channels 0 .. count - 1 (the
  // records then hold what the call left); a refusal or a reply shorter
  // than the batch fails (non-zero).
  int ReadStreams(StreamRecords& records, StreamRecord::Kind kind, int count);
  // One set per channel, in order, stopping at the first non-zero result;
  // `zero_tail` clears the tail word first.
  int WriteStreams(StreamRecords& records, StreamRecord::Kind kind, int count, bool zero_tail);
};

}  // namespace palomer::config
