// The stream record of cameras and NVRs: how one stream (main, sub or
// mobile) of one channel is encoded. The video encoding and the mobile
// stream pages keep one per channel and stream and read a stream of every
// channel in one batch call: `count` records back to back, each with its
// size, channel and stream kind, in one request of count x 56 bytes.
#pragma once

#include <cstdint>

#include "config/page/ipc_config_page.h"
#include "config/page/record_image.h"

namespace palomer::config {

struct StreamRecord : RecordImage<56> {
  enum Kind : std::uint32_t { kMain = 0, kSub = 1, kMobile = 2 };
  static constexpr std::size_t kChannel = 4, kKind = 8, kFrameRate = 24, kQualityControl = 32, kBitRate = 40,
                               kQuality = 44, kTail = 52;
  std::uint32_t FrameRate() const { return U32(kFrameRate); }
  std::uint32_t QualityControl() const { return U32(kQualityControl); }
  std::uint32_t BitRate() const { return U32(kBitRate); }
  std::uint32_t Quality() const { return U32(kQuality); }
  // Size, channel and stream kind, as every call carries them.
  void Prepare(int channel, Kind kind) {
    SetU32(0, kSize);
    SetU32(kChannel, static_cast<std::uint32_t>(channel));
    SetU32(kKind, kind);
  }
};
static_assert(sizeof(StreamRecord) == 56);
static_assert(sizeof(ChannelImages<StreamRecord>) == 16 * 56);

// A page that reads and writes stream records of every channel.
class StreamPage : public CIpcConfigPage {
  Q_OBJECT

 public:
  using CIpcConfigPage::CIpcConfigPage;

 protected:
  // One batch get of the `kind` records of channels 0 .. count - 1; a
  // refusal or a reply shorter than the batch fails (non-zero).
  int ReadStreams(ChannelImages<StreamRecord>& records, StreamRecord::Kind kind, int count);
  // One set per channel, in order, stopping at the first non-zero result;
  // `zero_tail` clears the word at 52 first.
  int WriteStreams(ChannelImages<StreamRecord>& records, StreamRecord::Kind kind, int count, bool zero_tail);
};

}  // namespace palomer::config
