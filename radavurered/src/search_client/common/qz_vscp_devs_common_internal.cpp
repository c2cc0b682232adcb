#include "common/qz_vscp_devs_common_internal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "common/devs_status.h"
#include "modules/vscp/dataproc/bounded_number.h"
#include "modules/vscp/dataproc/line_split.h"
#include "modules/vscp/vscp_status.h"

namespace devs {

int ParseDovDatagram(std::span<const std::uint8_t> datagram, vscp::VscpMessage* msg) {
  if (!msg) return kBadArgument;
  const std::string_view bytes(reinterpret_cast<const char*>(datagram.data()), datagram.size());
  const auto blank = vscp::FindBlankLine(bytes.substr(0, kHeadBufferSize - 1));
  if (blank == std::string_view::npos) return kHeadTooLong;
  const std::size_t head_size = blank + 4;
  const std::string_view after = bytes.substr(head_size);

  vscp::VscpMessage parsed;
  const int r = vscp::QZ_VSCP_DataProc_Msg_Parse(bytes.substr(0, head_size), {}, kProtocol, &parsed);
  if (r != 0) return r == vscp::kBadStartLine ? kBadStartLine : kBadHeaderLine;
  for (const auto& word : parsed.words)
    if (!word) return kBadStartLine;  // fewer than three parts

  std::optional<std::string_view> length_text;
  if (vscp::QZ_VSCP_DataProc_Msg_GetHeadField(parsed, "Content-Length", &length_text) == 0 && length_text) {
    const auto length = vscp::ParseLeadingDecimal(*length_text, after.size());
    if (!length || *length > after.size()) return kPartMissing;  // announces more than the datagram holds
    if (*length > 0) {
      const auto* body = datagram.data() + head_size;
      parsed.body.emplace(body, body + *length);
    }
  }
  *msg = std::move(parsed);
  return kOk;
}

int SendDovDatagram(int fd, const sockaddr_in& to, std::string_view bytes, int timeout_ms) {
  pollfd p{fd, POLLOUT, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) return kTimedOut;
  if (ready < 0 || !(p.revents & POLLOUT)) return kSendFailed;
  ssize_t sent;
  do {
    sent = ::sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(bytes.size()) ? kOk : kSendFailed;
}

DovReceiveThread::DovReceiveThread() = default;

DovReceiveThread::~DovReceiveThread() { Stop(); }

bool DovReceiveThread::Start(int fd, int timeout_seconds, Handler handler) {
  if (thread_.joinable() || fd < 0 || !handler) return false;
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) return false;
  fd_ = fd;
  timeout_ms_ = (timeout_seconds > 0 ? timeout_seconds : kWaitSeconds) * 1000;
  handler_ = std::move(handler);
  running_ = true;
  looping_ = true;
  try {
    thread_ = std::thread(&DovReceiveThread::Loop, this);
  } catch (...) {
    running_ = false;
    looping_ = false;
    ::close(wake_fd_);
    wake_fd_ = -1;
    return false;
  }
  return true;
}

void DovReceiveThread::Stop() {
  running_ = false;
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
    thread_.join();
  }
  if (wake_fd_ >= 0) {
    ::close(wake_fd_);
    wake_fd_ = -1;
  }
}

void DovReceiveThread::Loop() {
  std::vector<std::uint8_t> buffer(kMaxDatagram);
  while (running_) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    const int ready = ::poll(p, 2, timeout_ms_);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (!running_ || (p[1].revents & POLLIN)) break;
    if (ready == 0) continue;  // time-out: look at the flag again
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNREFUSED ||
          errno == ENOMEM || errno == ENOBUFS)
        continue;
      break;  // the socket failed for good
    }
    if (static_cast<std::size_t>(n) > buffer.size()) continue;  // cut by the buffer: dropped
    handler_({buffer.data(), static_cast<std::size_t>(n)}, from);
  }
  looping_ = false;
}

}  // namespace devs
