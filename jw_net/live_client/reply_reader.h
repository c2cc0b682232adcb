// Reads one reply of a camera's RTSP, tunnel or HTTP live exchange from a
// connection: the header block, a body of Content-Length bytes and, for the
// device's HTTP live reply, the block of lines that follows the body. Bytes
// that arrive behind the reply (the first stream data, which a camera often
// sends in the same segment) are kept for the stream receiver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jwnet::live {

// Largest reply text the live exchanges accept.
constexpr std::size_t kMaxReplySize = 4096;

enum class ReplyStatus {
  kOk,
  kNoData,        // nothing (more) arrived in time, or the connection ended
  kTooLong,       // the reply, or its Content-Length, passes kMaxReplySize
  kBadLength,     // a Content-Length that cannot be read
  kUnauthorized,  // "HTTP/1.1 401 Unauthorized" (HTTP live replies only)
};

enum class ReplyShape {
  kRtsp,      // header block, then Content-Length body bytes
  kHttpLive,  // as kRtsp, then lines up to the next empty line
};

class ReplyReader {
 public:
  // `wait_ms` bounds every wait for data; `total_ms` bounds one reply.
  explicit ReplyReader(int fd, int wait_ms = 5000, int total_ms = 15000);

  ReplyStatus Read(ReplyShape shape, std::string* reply);

  // Bytes received behind the last reply; handed over once.
  std::vector<uint8_t> TakeLeftover();

  // Parses a complete reply held in `data` without reading; sets *size to
  // the reply's length. kNoData means more bytes are needed.
  static ReplyStatus Parse(std::string_view data, ReplyShape shape, std::size_t* size);

 private:
  int fd_;
  int wait_ms_;
  int total_ms_;
  std::string held_;
};

}  // namespace jwnet::live
