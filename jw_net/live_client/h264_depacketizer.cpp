#include "jw_net/live_client/h264_depacketizer.h"

namespace jwnet::live {
namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
constexpr int kStapA = 24;
constexpr int kFuA = 28;

bool StartsWithStartCode(const uint8_t* p, std::size_t n) {
  return (n >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1) ||
         (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1);
}

}  // namespace

H264Depacketizer::H264Depacketizer() { unit_.reserve(256 * 1024); }

void H264Depacketizer::Flush(const FrameSink& sink) {
  if (!unit_.empty() && !unit_broken_) sink(unit_.data(), unit_.size(), unit_timestamp_);
  unit_.clear();
  unit_broken_ = false;
  in_fragment_ = false;
}

void H264Depacketizer::AppendNal(const uint8_t* nal, std::size_t size) {
  if (size == 0 || unit_broken_) return;
  if (unit_.size() + sizeof kStartCode + size > kMaxAccessUnit) {
    unit_broken_ = true;
    return;
  }
  unit_.insert(unit_.end(), kStartCode, kStartCode + sizeof kStartCode);
  unit_.insert(unit_.end(), nal, nal + size);
}

void H264Depacketizer::AppendFragment(const RtpPacket& packet) {
  if (packet.payload_size < 2) return;
  const uint8_t indicator = packet.payload[0];
  const uint8_t header = packet.payload[1];
  const bool start = (header & 0x80) != 0;
  const bool end = (header & 0x40) != 0;
  const uint8_t* data = packet.payload + 2;
  const std::size_t size = packet.payload_size - 2;
  if (start) {
    const uint8_t nal_header = static_cast<uint8_t>((indicator & 0xE0) | (header & 0x1F));
    fragment_start_ = unit_.size();
    AppendNal(&nal_header, 1);
    in_fragment_ = true;
  } else if (!in_fragment_) {
    return;  // the start of this NAL unit was lost
  }
  if (unit_broken_) return;
  if (unit_.size() + size > kMaxAccessUnit) {
    unit_broken_ = true;
    return;
  }
  unit_.insert(unit_.end(), data, data + size);
  if (end) in_fragment_ = false;
}

void H264Depacketizer::Push(const RtpPacket& packet, const FrameSink& sink) {
  const bool in_sequence = !have_sequence_ || packet.sequence == next_sequence_;
  have_sequence_ = true;
  next_sequence_ = static_cast<uint16_t>(packet.sequence + 1);

  if (!unit_.empty() && packet.timestamp != unit_timestamp_) Flush(sink);
  if (StartsWithStartCode(packet.payload, packet.payload_size)) {
    Flush(sink);
    sink(packet.payload, packet.payload_size, packet.timestamp);
    return;
  }
  if (!in_sequence && in_fragment_) {
    // A fragment went missing: drop the unfinished NAL unit.
    in_fragment_ = false;
    if (!unit_broken_) unit_.resize(fragment_start_);
  }
  if (unit_.empty()) {
    unit_timestamp_ = packet.timestamp;
    unit_broken_ = false;
  }
  if (packet.payload_size == 0) return;
  const int type = packet.payload[0] & 0x1F;
  if (type >= 1 && type <= 23) {
    in_fragment_ = false;
    AppendNal(packet.payload, packet.payload_size);
  } else if (type == kStapA) {
    in_fragment_ = false;
    std::size_t at = 1;
    while (at + 2 <= packet.payload_size) {
      const std::size_t size = (static_cast<std::size_t>(packet.payload[at]) << 8) | packet.payload[at + 1];
      at += 2;
      if (size > packet.payload_size - at) break;
      AppendNal(packet.payload + at, size);
      at += size;
    }
  } else if (type == kFuA) {
    AppendFragment(packet);
  }
  if (packet.marker) Flush(sink);
}

}  // namespace jwnet::live
