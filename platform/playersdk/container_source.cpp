#include "playersdk/container_source.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace playersdk {

std::unique_ptr<ContainerSource> ContainerSource::Open(const std::string& path, OpenResult* result) {
  std::unique_ptr<ContainerSource> s(new ContainerSource());
  *result = OpenResult::kNotContainer;
  if (avformat_open_input(&s->format_, path.c_str(), nullptr, nullptr) < 0) {
    s->format_ = nullptr;
    return nullptr;
  }
  if (avformat_find_stream_info(s->format_, nullptr) < 0) return nullptr;
  *result = OpenResult::kNoVideo;
  s->video_ = av_find_best_stream(s->format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (s->video_ < 0) return nullptr;
  const AVStream* v = s->format_->streams[s->video_];
  if (!avcodec_find_decoder(v->codecpar->codec_id)) return nullptr;
  s->audio_ = av_find_best_stream(s->format_, AVMEDIA_TYPE_AUDIO, -1, s->video_, nullptr, 0);
  if (s->audio_ >= 0 && !avcodec_find_decoder(s->format_->streams[s->audio_]->codecpar->codec_id)) s->audio_ = -1;
  for (unsigned i = 0; i < s->format_->nb_streams; ++i)
    if (static_cast<int>(i) != s->video_ && static_cast<int>(i) != s->audio_)
      s->format_->streams[i]->discard = AVDISCARD_ALL;
  s->av_packet_ = av_packet_alloc();
  if (!s->av_packet_) return nullptr;

  s->start_us_ = v->start_time != AV_NOPTS_VALUE ? av_rescale_q(v->start_time, v->time_base, AV_TIME_BASE_Q) : 0;
  s->info_.video = v->codecpar;
  if (s->audio_ >= 0) s->info_.audio.codec = s->format_->streams[s->audio_]->codecpar;
  const AVRational sar = av_guess_sample_aspect_ratio(s->format_, const_cast<AVStream*>(v), nullptr);
  if (sar.num > 0 && sar.den > 0) {
    s->info_.sample_aspect_num = sar.num;
    s->info_.sample_aspect_den = sar.den;
  }
  s->info_.byte_size = s->format_->pb ? avio_size(s->format_->pb) : 0;
  const bool can_seek = s->format_->pb && (s->format_->pb->seekable & AVIO_SEEKABLE_NORMAL);
  // A length estimated from the bit rate is no length (an AVI cut before
  // its index says it has no frames).
  const bool length_given =
      s->format_->duration > 0 && s->format_->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
  if (length_given) {
    s->info_.duration_us = s->format_->duration;
    s->info_.seekable = can_seek;
  } else {
    s->ScanPackets();
    s->info_.seekable = can_seek && !s->keys_.empty();
  }
  *result = OpenResult::kOk;
  return s;
}

ContainerSource::~ContainerSource() {
  av_packet_free(&av_packet_);
  avformat_close_input(&format_);
}

int64_t ContainerSource::ToUs(int64_t ts, int stream) const {
  if (ts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
  return av_rescale_q(ts, format_->streams[stream]->time_base, AV_TIME_BASE_Q) - start_us_;
}

void ContainerSource::ScanPackets() {
  // The length from the packets themselves, and where the key frames are.
  int64_t end = 0, previous = -1;
  while (av_read_frame(format_, av_packet_) >= 0) {
    if (av_packet_->stream_index == video_) {
      const int64_t ts = ToUs(av_packet_->pts != AV_NOPTS_VALUE ? av_packet_->pts : av_packet_->dts, video_);
      if (ts != AV_NOPTS_VALUE) {
        const int64_t duration = av_packet_->duration > 0 ? ToUs(av_packet_->duration, video_) + start_us_ : 0;
        end = std::max(end, ts + duration);
        // A byte seek may step over the packet it lands on: it lands on the
        // packet before (or on the chunk head in front of the first) and the
        // packets before the key frame are dropped.
        if ((av_packet_->flags & AV_PKT_FLAG_KEY) && av_packet_->pos >= 0)
          keys_.push_back({ts, av_packet_->pos, previous >= 0 ? previous : std::max<int64_t>(0, av_packet_->pos - 8)});
      }
    }
    if (av_packet_->pos >= 0) previous = av_packet_->pos;
    av_packet_unref(av_packet_);
  }
  info_.duration_us = end;
  if (!keys_.empty()) {
    skip_before_ = keys_.front().position;
    rebase_to_ = keys_.front().pts_us;
    av_seek_frame(format_, -1, keys_.front().seek_to, AVSEEK_FLAG_BYTE);
  }
}

bool ContainerSource::Read(Packet* packet) {
  for (;;) {
    const int r = av_read_frame(format_, av_packet_);
    if (r < 0) return false;
    const int index = av_packet_->stream_index;
    if (skip_before_ >= 0 && av_packet_->pos >= 0 && av_packet_->pos < skip_before_) {
      av_packet_unref(av_packet_);
      continue;
    }
    skip_before_ = -1;
    if (index != video_ && index != audio_) {
      av_packet_unref(av_packet_);
      continue;
    }
    packet->kind = index == video_ ? PacketKind::kVideo : PacketKind::kAudio;
    packet->data.assign(av_packet_->data, av_packet_->data + av_packet_->size);
    const int64_t pts = ToUs(av_packet_->pts, index);
    const int64_t dts = ToUs(av_packet_->dts, index);
    packet->pts_us = pts != AV_NOPTS_VALUE ? pts : dts;
    packet->dts_us = dts != AV_NOPTS_VALUE ? dts : pts;
    if (rebase_to_ >= 0 && index == video_) {
      shift_us_ = rebase_to_ - packet->pts_us;
      rebase_to_ = -1;
    }
    packet->pts_us += shift_us_;
    packet->dts_us += shift_us_;
    packet->duration_us = av_packet_->duration > 0 ? ToUs(av_packet_->duration, index) + start_us_ : 0;
    packet->position = av_packet_->pos;
    packet->key = (av_packet_->flags & AV_PKT_FLAG_KEY) != 0;
    av_packet_unref(av_packet_);
    return true;
  }
}

bool ContainerSource::Seek(int64_t target_us) {
  if (!info_.seekable) return false;
  if (keys_.empty()) {
    const AVStream* v = format_->streams[video_];
    const int64_t ts = av_rescale_q(target_us + start_us_, AV_TIME_BASE_Q, v->time_base);
    return av_seek_frame(format_, video_, ts, AVSEEK_FLAG_BACKWARD) >= 0;
  }
  Key from = keys_.front();
  for (const Key& k : keys_) {
    if (k.pts_us > target_us) break;
    from = k;
  }
  skip_before_ = from.position;
  rebase_to_ = from.pts_us;
  return av_seek_frame(format_, -1, from.seek_to, AVSEEK_FLAG_BYTE) >= 0;
}

}  // namespace playersdk
