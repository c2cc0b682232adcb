// A source of coded pictures and sound of one open file: container files
// through libavformat, device recordings through the media library's reader,
// raw H.264 streams through the Annex-B splitter. The player reads packets in
// file order, seeks to the key frame before a time or byte position, and
// learns from the source how long the file is and whether it can be
// positioned.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
struct AVCodecParameters;
}

namespace playersdk {

enum class PacketKind { kVideo, kAudio };

struct Packet {
  PacketKind kind = PacketKind::kVideo;
  std::vector<uint8_t> data;
  int64_t pts_us = 0;   // presentation time, from the file's start
  int64_t dts_us = 0;   // decoding time (video)
  int64_t duration_us = 0;
  int64_t position = -1;  // byte position in the file, -1 unknown
  bool key = false;
  int audio_block_size = 0;  // recordings: the sound is blocks of this size
};

// How a source's sound is coded.
struct AudioFormat {
  // Either libavcodec parameters (containers) ...
  const AVCodecParameters* codec = nullptr;
  // ... or a device audio block kind (recordings: 8 kHz mono blocks).
  int block_kind = -1;
  bool present() const { return codec || block_kind >= 0; }
};

struct SourceInfo {
  int64_t duration_us = 0;   // length in time (0 unknown)
  int64_t byte_size = 0;
  bool by_bytes = false;     // positions count bytes (raw streams)
  bool seekable = false;
  const AVCodecParameters* video = nullptr;  // NULL: H.264 Annex-B
  AudioFormat audio;
  int sample_aspect_num = 1, sample_aspect_den = 1;
};

class MediaSource {
 public:
  virtual ~MediaSource() = default;
  virtual const SourceInfo& info() const = 0;
  // The next packet; false at the end of the file.
  virtual bool Read(Packet* packet) = 0;
  // Moves to the key frame at or before `target` (microseconds, or bytes when
  // info().by_bytes); false when it cannot.
  virtual bool Seek(int64_t target) = 0;
};

}  // namespace playersdk
