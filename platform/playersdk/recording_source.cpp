#include "playersdk/recording_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "viruzudo/recording/stream_chunk.h"
#include "viruzudo/recording/stream_header.h"

namespace playersdk {
namespace {

constexpr int kBlock = 256 * 1024;

}  // namespace

RecordingSource::RecordingSource() : reader_([](const uint8_t*) {}) {}

std::unique_ptr<RecordingSource> RecordingSource::Open(const std::string& path, OpenResult* result) {
  std::unique_ptr<RecordingSource> s(new RecordingSource());
  uint16_t mask = 0;
  if (s->reader_.Open(path.c_str(), &mask) != 0 || !s->reader_.IsOpen()) {
    *result = OpenResult::kCannotRead;
    return nullptr;
  }
  if (!s->reader_.HeaderRecognised()) {
    *result = OpenResult::kNotRecording;
    return nullptr;
  }
  s->interval_us_ = int64_t{s->reader_.FrameInterval()} * 1000;
  if (s->interval_us_ <= 0) s->interval_us_ = 40000;
  s->start_offset_ = static_cast<int64_t>(viruzudo::kStreamHeaderSize);
  s->info_.byte_size = s->reader_.Length();
  // One walk over the chunks: length, key frames, sound.
  s->Restart(s->start_offset_);
  Packet p;
  int64_t last_end = 0;
  while (s->NextChunk(&p)) {
    if (p.kind == PacketKind::kVideo) {
      if (p.key) s->keys_.push_back({p.pts_us, p.position});
      last_end = std::max(last_end, p.pts_us + s->interval_us_);
    }
  }
  s->info_.duration_us = last_end;
  s->info_.seekable = !s->keys_.empty();
  s->Restart(s->start_offset_);
  *result = OpenResult::kOk;
  return s;
}

void RecordingSource::Restart(int64_t offset) {
  reader_.SeekBytes(offset, 0);
  buffer_.clear();
  at_ = 0;
  buffer_offset_ = offset;
  eof_ = false;
}

bool RecordingSource::More() {
  if (eof_) return false;
  // Drop what was looked at, keeping a chunk in progress.
  if (at_ > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at_));
    buffer_offset_ += static_cast<int64_t>(at_);
    at_ = 0;
  }
  const std::size_t held = buffer_.size();
  buffer_.resize(held + kBlock);
  int n = kBlock;
  if (!reader_.Read(buffer_.data() + held, &n) || n <= 0) {
    buffer_.resize(held);
    eof_ = true;
    return false;
  }
  buffer_.resize(held + static_cast<std::size_t>(n));
  return true;
}

bool RecordingSource::NextChunk(Packet* packet) {
  using namespace viruzudo;
  for (;;) {
    int kind = 0;
    const int64_t found = FindChunk(buffer_.data(), static_cast<int64_t>(at_), static_cast<int64_t>(buffer_.size()),
                                    0, &kind);
    if (found < 0) {
      // An identifier may straddle the end of what is held.
      at_ = buffer_.size() > kCandidateSize ? buffer_.size() - kCandidateSize + 1 : at_;
      if (!More()) return false;
      continue;
    }
    at_ = static_cast<std::size_t>(found);
    const std::size_t head = kind == kAudioChunk ? kAudioHeadSize : kVideoHeadSize;
    if (buffer_.size() - at_ < head) {
      if (!More()) return false;
      continue;
    }
    const uint8_t* p = buffer_.data() + at_;
    int64_t size = 0, payload_at = 0, payload_size = 0;
    if (kind == kAudioChunk) {
      const AudioChunkHead a = ReadAudioHead(p);
      payload_size = a.total == 0 ? a.block_size : a.total;
      size = int64_t{kAudioHeadSize} + payload_size;
      payload_at = kAudioHeadSize;
      if (a.block_size == 0 || payload_size > kMaxAudioChunkSize || payload_size < a.block_size) size = -1;
    } else {
      const VideoChunkHead v = ReadVideoHead(p);
      size = v.ChunkSize();
      payload_at = int64_t{kVideoHeadSize} + v.length2;
      payload_size = v.length1;
      if (size > kMaxVideoChunkSize || v.length1 == 0) size = -1;
    }
    if (size < 0) {  // a false candidate
      ++at_;
      continue;
    }
    if (static_cast<int64_t>(buffer_.size() - at_) < size) {
      if (!More()) return false;  // a chunk cut by the end of the file
      continue;
    }
    packet->data.assign(p + payload_at, p + payload_at + payload_size);
    packet->position = buffer_offset_ + static_cast<int64_t>(at_);
    packet->duration_us = 0;
    if (kind == kAudioChunk) {
      const AudioChunkHead a = ReadAudioHead(p);
      packet->kind = PacketKind::kAudio;
      packet->key = true;
      packet->pts_us = packet->dts_us = last_video_pts_;
      packet->audio_block_size = a.block_size;
      if (!info_.audio.present()) info_.audio.block_kind = a.digit;
    } else {
      const VideoChunkHead v = ReadVideoHead(p);
      const auto stamp = static_cast<int64_t>(v.time_stamp & 0x7FFFFFFFFFFFFFFF);
      if (first_stamp_ < 0) first_stamp_ = stamp;
      packet->kind = PacketKind::kVideo;
      packet->key = kind == kKeyVideoChunk;
      // A stamp before the first (a device clock set back) plays at once.
      packet->pts_us = packet->dts_us = std::max<int64_t>(0, stamp - first_stamp_);
      packet->duration_us = interval_us_;
      last_video_pts_ = packet->pts_us;
    }
    at_ += static_cast<std::size_t>(size);
    return true;
  }
}

bool RecordingSource::Read(Packet* packet) { return NextChunk(packet); }

bool RecordingSource::Seek(int64_t target_us) {
  if (keys_.empty()) return false;
  Key from = keys_.front();
  for (const Key& k : keys_) {
    if (k.pts_us > target_us) break;
    from = k;
  }
  Restart(from.offset);
  last_video_pts_ = from.pts_us;
  return true;
}

}  // namespace playersdk
