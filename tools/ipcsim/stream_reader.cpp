/*
 * Serves delimited text and exact byte counts from one shared buffer, going to the socket only
 * when the buffer falls short. Bytes received beyond one result stay for the next call, so both
 * kinds of read can alternate on a connection. A failed read removes nothing from the buffer.
 */
#include "stream_reader.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace ipcsim {

bool StreamReader::Fill() {
  pollfd p{fd_, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, wait_ms_);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return false;
  uint8_t chunk[4096];
  const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
  if (n <= 0) return false;
  // Recording at arrival, not at hand-out, keeps a byte from being logged twice when it is
  // searched again.
  record_(chunk, static_cast<std::size_t>(n));
  buffer_.insert(buffer_.end(), chunk, chunk + n);
  return true;
}

std::optional<std::string> StreamReader::ReadUntil(const std::string& delimiter, std::size_t max) {
  while (true) {
    const auto it = std::search(buffer_.begin(), buffer_.end(), delimiter.begin(), delimiter.end());
    if (it != buffer_.end()) {
      const auto end = it + static_cast<std::ptrdiff_t>(delimiter.size());
      std::string text(buffer_.begin(), end);
      buffer_.erase(buffer_.begin(), end);
      return text;
    }
    if (buffer_.size() > max || !Fill()) return std::nullopt;
  }
}

std::optional<std::vector<uint8_t>> StreamReader::ReadExact(std::size_t n) {
  while (buffer_.size() < n)
    if (!Fill()) return std::nullopt;
  // The loop above guarantees n buffered bytes, so the iterator arithmetic stays in range.
  std::vector<uint8_t> out(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

}  // namespace ipcsim
