// A container file (AVI, MP4, ASF and whatever else libavformat reads) as a
// media source: its best video stream and its first sound stream. When the
// container does not give the length (an AVI cut before its index was
// written), opening reads the packets once for it and for the key frames,
// and a seek goes to those key frames by byte position.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "playersdk/media_source.h"

extern "C" {
struct AVFormatContext;
struct AVPacket;
}

namespace playersdk {

class ContainerSource : public MediaSource {
 public:
  enum class OpenResult { kOk, kNotContainer, kNoVideo };
  static std::unique_ptr<ContainerSource> Open(const std::string& path, OpenResult* result);
  ~ContainerSource() override;

  const SourceInfo& info() const override { return info_; }
  bool Read(Packet* packet) override;
  bool Seek(int64_t target_us) override;

 private:
  struct Key {
    int64_t pts_us;
    int64_t position;
    int64_t seek_to;  // where a byte seek starts for it: the packet before, or its chunk head
  };
  ContainerSource() = default;
  int64_t ToUs(int64_t ts, int stream) const;
  void ScanPackets();

  AVFormatContext* format_ = nullptr;
  AVPacket* av_packet_ = nullptr;
  int video_ = -1;
  int audio_ = -1;
  int64_t start_us_ = 0;
  std::vector<Key> keys_;  // only when the container gives no length
  int64_t skip_before_ = -1;  // after a byte seek: packets before this position are dropped
  // A byte seek leaves the container's clock behind: the key frame found
  // sets the shift that gives its packets their times again.
  int64_t rebase_to_ = -1;
  int64_t shift_us_ = 0;
  SourceInfo info_;
};

}  // namespace playersdk
