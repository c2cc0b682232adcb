/*
 * Answers UDP search probes from one background thread until told to stop. Start opens a listening
 * socket, a sending socket and an eventfd before it launches Serve, so the descriptors stay fixed
 * while the thread runs. Serve sleeps in poll on the listener and the eventfd; Stop writes to the
 * eventfd, joins the thread and then closes all three.
 */
#include "lan_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace dvrsim {
namespace {

constexpr std::uint8_t kProbe[4] = {0x06, 0x04, 0x04, 0x00};
constexpr std::size_t kReplySize = 48;

int UdpSocket(const std::string& address, std::uint16_t port, bool share) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  if (share) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::vector<std::uint8_t> LanSearchReply(const LanResponderConfig& config) {
  std::vector<std::uint8_t> reply(kReplySize, 0);
  std::memcpy(reply.data() + 4, config.name.data(), std::min<std::size_t>(config.name.size(), 13));
  // Lowest byte first: port 8080 (0x1F90) goes out as 90 1F 00 00.
  for (int i = 0; i < 4; ++i) reply[24 + i] = static_cast<std::uint8_t>(config.web_port >> (8 * i));
  std::copy(config.mac.begin(), config.mac.end(), reply.begin() + 32);
  return reply;
}

bool LanResponder::Start() {
  // Listens on every address (broadcasts arrive there); answers from its own.
  listen_fd_ = UdpSocket("0.0.0.0", config_.port, true);
  reply_fd_ = UdpSocket(config_.reply_from, 0, false);
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  if (listen_fd_ < 0 || reply_fd_ < 0 || wake_fd_ < 0) {
    // No thread exists yet, so Stop joins nothing and closes whichever descriptors did open.
    Stop();
    return false;
  }
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void LanResponder::Stop() {
  if (wake_fd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
  }
  // Serve uses the descriptors until it returns, so the join must come before the closing.
  if (thread_.joinable()) thread_.join();
  for (int* fd : {&listen_fd_, &reply_fd_, &wake_fd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void LanResponder::Serve() {
  const std::vector<std::uint8_t> reply = config_.reply_bytes.value_or(LanSearchReply(config_));
  for (;;) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    // Checked before the socket, so a stop wins over probes still queued.
    if (p[1].revents != 0) return;
    // Larger than a probe, so a longer datagram keeps a length other than 4 and is ignored instead
    // of being cut to a match.
    std::uint8_t buffer[64];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    // MSG_DONTWAIT keeps the thread from blocking here, out of reach of the eventfd, if the
    // datagram poll reported is gone.
    const ssize_t n = ::recvfrom(listen_fd_, buffer, sizeof buffer, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &len);
    if (n != sizeof kProbe || std::memcmp(buffer, kProbe, sizeof kProbe) != 0) continue;
    probes_.fetch_add(1);
    ::sendto(reply_fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
  }
}

}  // namespace dvrsim
