#include "jw_net/live_client/reply_reader.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>

#include "jw_net/live_client/live_socket.h"
#include "jw_net/live_client/text_fields.h"

namespace jwnet::live {
namespace {

constexpr std::size_t kReceiveChunk = 16384;

// Length of the reply's body from its header block: 0 when no length is
// given; kBadLength or kTooLong for unusable values.
ReplyStatus BodyLength(std::string_view headers, std::size_t* length) {
  *length = 0;
  // "Content-Length", also spelt "Content-length:"; the header must start a line.
  const auto value = HeaderValue(headers, "Content-Length");
  if (!value) return ReplyStatus::kOk;
  const auto n = ParseLeadingNumber(*value);
  if (!n) return ReplyStatus::kBadLength;
  if (*n > kMaxReplySize) return ReplyStatus::kTooLong;
  *length = *n;
  return ReplyStatus::kOk;
}

}  // namespace

ReplyReader::ReplyReader(int fd, int wait_ms, int total_ms) : fd_(fd), wait_ms_(wait_ms), total_ms_(total_ms) {}

ReplyStatus ReplyReader::Parse(std::string_view data, ReplyShape shape, std::size_t* size) {
  *size = 0;
  const std::string_view window = data.substr(0, kMaxReplySize);
  const std::size_t head_end = window.find("\r\n\r\n");
  if (head_end == std::string_view::npos) {
    return data.size() >= kMaxReplySize ? ReplyStatus::kTooLong : ReplyStatus::kNoData;
  }
  const std::string_view headers = data.substr(0, head_end + 4);
  if (shape == ReplyShape::kHttpLive && headers.find("HTTP/1.1 401 Unauthorized") != std::string_view::npos) {
    *size = headers.size();
    return ReplyStatus::kUnauthorized;
  }
  std::size_t body = 0;
  if (const ReplyStatus s = BodyLength(headers, &body); s != ReplyStatus::kOk) return s;
  std::size_t end = headers.size() + body;
  if (end > kMaxReplySize) return ReplyStatus::kTooLong;
  if (data.size() < end) return ReplyStatus::kNoData;
  if (shape == ReplyShape::kHttpLive) {
    // Lines up to the next empty line.
    const std::string_view rest = data.substr(end, kMaxReplySize - end);
    std::size_t trailer;
    if (rest.substr(0, 2) == "\r\n") {
      trailer = 2;
    } else {
      const std::size_t blank = rest.find("\r\n\r\n");
      if (blank == std::string_view::npos) {
        return data.size() >= kMaxReplySize ? ReplyStatus::kTooLong : ReplyStatus::kNoData;
      }
      trailer = blank + 4;
    }
    end += trailer;
    if (end > kMaxReplySize) return ReplyStatus::kTooLong;
  }
  *size = end;
  return ReplyStatus::kOk;
}

ReplyStatus ReplyReader::Read(ReplyShape shape, std::string* reply) {
  reply->clear();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(total_ms_);
  for (;;) {
    std::size_t size = 0;
    const ReplyStatus s = Parse(held_, shape, &size);
    if (s == ReplyStatus::kOk || s == ReplyStatus::kUnauthorized) {
      reply->assign(held_, 0, size);
      held_.erase(0, size);
      return s;
    }
    if (s != ReplyStatus::kNoData) return s;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return ReplyStatus::kNoData;
    const int wait = static_cast<int>(std::min<long long>(left, wait_ms_));
    std::size_t old = held_.size();
    held_.resize(old + kReceiveChunk);
    std::size_t got = 0;
    const int rc = LiveRecvOnce(fd_, held_.data() + old, kReceiveChunk, &got, wait);
    held_.resize(old + got);
    if (rc != 0) return ReplyStatus::kNoData;
  }
}

std::vector<uint8_t> ReplyReader::TakeLeftover() {
  std::vector<uint8_t> out(held_.begin(), held_.end());
  held_.clear();
  return out;
}

}  // namespace jwnet::live
