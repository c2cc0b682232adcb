// Helpers of the peer-to-peer fuzz targets: the messages of a byte stream
// as a peer would send them (plain, or each sealed as the session's next
// record), and a connected socket pair whose far end the target feeds
// while it drains what comes back.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "sealed_record.h"
#include "wire.h"

namespace p2p::fuzz {

// Where each whole message of `bytes` starts; a message cut short by the
// end of the bytes is not listed.
inline std::vector<std::size_t> WholeMessages(const std::vector<uint8_t>& bytes) {
  std::vector<std::size_t> starts;
  std::size_t at = 0;
  while (bytes.size() - at >= kHeaderSize) {
    const Header h = ReadHeader(bytes.data() + at);
    if (h.length > bytes.size() - at - kHeaderSize) break;
    starts.push_back(at);
    at += kHeaderSize + h.length;
  }
  return starts;
}

// The stream as a peer in a session sends it: every whole message sealed
// with `sealer` as its next record, what is left after the last whole
// message appended as it stands (the reader's record layer gets it raw).
inline std::vector<uint8_t> SealedStream(const std::vector<uint8_t>& bytes, RecordSealer& sealer) {
  std::vector<uint8_t> out;
  std::size_t end = 0;
  for (const std::size_t at : WholeMessages(bytes)) {
    const Header h = ReadHeader(bytes.data() + at);
    const auto record = sealer.Seal(h, bytes.data() + at + kHeaderSize, h.length);
    out.insert(out.end(), record.begin(), record.end());
    end = at + kHeaderSize + h.length;
  }
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end());
  return out;
}

// Both ends of a local stream connection.
struct SocketPair {
  int near = -1;  // the side the target plays
  int far = -1;   // handed to the code under test
  SocketPair() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0) {
      near = sv[0];
      far = sv[1];
    }
  }
  ~SocketPair() {
    if (near >= 0) close(near);
  }
  bool ok() const { return near >= 0 && far >= 0; }
};

// Writes `bytes` to fd, then ends the writing side, all the while reading
// and dropping what the other side sends, until `done` says so (asked once
// everything is written) or the other side closes.
inline void FeedAndDrain(int fd, const std::vector<uint8_t>& bytes, const std::function<bool()>& done) {
  std::size_t sent = 0;
  bool shut = false;
  uint8_t sink[4096];
  for (;;) {
    if (!shut && sent == bytes.size()) {
      shutdown(fd, SHUT_WR);
      shut = true;
    }
    if (shut && done()) return;
    pollfd p{fd, static_cast<short>(POLLIN | (shut ? 0 : POLLOUT)), 0};
    const int ready = poll(&p, 1, 1);
    if (ready < 0) return;
    if (ready == 0) continue;
    if ((p.revents & POLLOUT) != 0 && !shut) {
      const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent += static_cast<std::size_t>(n);
      else if (n < 0 && errno != EAGAIN && errno != EINTR) sent = bytes.size();  // the other side is gone
    }
    if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        if (shut || n < 0) return;
        sent = bytes.size();  // closed before taking everything
      }
    }
  }
}

}  // namespace p2p::fuzz
