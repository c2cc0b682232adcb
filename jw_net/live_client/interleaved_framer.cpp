#include "jw_net/live_client/interleaved_framer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "jw_net/live_client/reply_reader.h"

namespace jwnet::live {

namespace {

constexpr uint8_t kPacketMarker = '$';

}  // namespace

InterleavedFramer::InterleavedFramer(int packing, std::size_t buffer_size, bool rtsp_text)
    : rtsp_text_(rtsp_text && packing == 3), capacity_(buffer_size) {
  if (packing == 3) prefix_ = 4;
  if (packing == 4) prefix_ = 8;
  if (prefix_ != 0) buffer_.reset(new (std::nothrow) uint8_t[capacity_]);
}

std::span<uint8_t> InterleavedFramer::Space() {
  if (capacity_ - end_ < kReceiveSize && begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  return {buffer_.get() + end_, std::min(kReceiveSize, capacity_ - end_)};
}

bool InterleavedFramer::Commit(std::size_t count, const PacketSink& sink) {
  end_ += std::min(count, capacity_ - end_);
  while (end_ - begin_ >= prefix_) {
    const uint8_t* head = buffer_.get() + begin_;
    if (rtsp_text_ && head[0] != kPacketMarker) {
      const int skipped = SkipText();
      if (skipped == 0) break;
      if (skipped < 0) {
        begin_ = end_ = 0;
        return ++bad_heads_ <= kMaxBadHeads;
      }
      continue;
    }
    std::size_t length;
    if (prefix_ == 4) {
      length = (static_cast<std::size_t>(head[2]) << 8) | head[3];
    } else {
      length = (static_cast<std::size_t>(head[4]) << 24) | (static_cast<std::size_t>(head[5]) << 16) |
               (static_cast<std::size_t>(head[6]) << 8) | head[7];
    }
    if (length > capacity_ - prefix_) {
      // The announced packet can never fit: the stream is out of step.
      begin_ = end_ = 0;
      return ++bad_heads_ <= kMaxBadHeads;
    }
    if (end_ - begin_ < prefix_ + length) break;
    bad_heads_ = 0;
    sink(head + prefix_, length);
    begin_ += prefix_ + length;
  }
  if (begin_ == end_) begin_ = end_ = 0;
  return true;
}

int InterleavedFramer::SkipText() {
  const std::string_view held(reinterpret_cast<const char*>(buffer_.get() + begin_), end_ - begin_);
  std::size_t size = 0;
  switch (ReplyReader::Parse(held, ReplyShape::kRtsp, &size)) {
    case ReplyStatus::kOk:
      begin_ += size;
      return 1;
    case ReplyStatus::kNoData:
      return 0;
    default:
      return -1;
  }
}

bool InterleavedFramer::Append(std::span<const uint8_t> bytes, const PacketSink& sink) {
  while (!bytes.empty()) {
    const std::span<uint8_t> space = Space();
    if (space.empty()) return false;
    const std::size_t n = std::min(space.size(), bytes.size());
    std::memcpy(space.data(), bytes.data(), n);
    if (!Commit(n, sink)) return false;
    bytes = bytes.subspan(n);
  }
  return true;
}

}  // namespace jwnet::live
