#include "live_recorder.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace palomer::test {

void LiveRecorder::OnData(int type, const uint8_t* data, std::size_t size, uint32_t timestamp,
                          const jwnet::live::LiveMediaInfo& info) {
  std::lock_guard lock(mutex_);
  if (type >= 1 && type <= 2) ++counts_[type];
  RecordedFrame f{type, {}, timestamp, info};
  if (keep_bytes_) f.bytes.assign(data, data + size);
  if (keep_bytes_) frames_.push_back(std::move(f));
  Changed();
}

void LiveRecorder::OnMessage(int type, const uint8_t* data, std::size_t size, uint32_t timestamp) {
  std::lock_guard lock(mutex_);
  messages_.push_back({type, std::vector<uint8_t>(data, data + size), timestamp, {}});
  Changed();
}

void LiveRecorder::OnLost() {
  std::lock_guard lock(mutex_);
  ++lost_;
  Changed();
}

void LiveRecorder::OnNotify(int state, bool for_session, const jwnet::live::LiveMediaInfo* info) {
  std::lock_guard lock(mutex_);
  notifies_.push_back({state, for_session, info != nullptr});
  Changed();
}

void LiveRecorder::Changed() {
  ++changes_;
  changed_.notify_all();
}

bool LiveRecorder::WaitFor(const std::function<bool(const LiveRecorder&)>& ready,
                           std::chrono::milliseconds timeout) const {
  // `ready` takes the lock itself, so it runs unlocked; a change made while it
  // runs is seen by the count of changes, not lost between the check and the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  while (true) {
    const uint64_t seen = changes_;
    lock.unlock();
    if (ready(*this)) return true;
    lock.lock();
    if (!changed_.wait_until(lock, deadline, [&] { return changes_ != seen; })) {
      lock.unlock();
      return ready(*this);
    }
  }
}

bool LiveRecorder::WaitForFrames(int type, std::size_t count, std::chrono::milliseconds timeout) const {
  return WaitFor([type, count](const LiveRecorder& r) { return r.CountFrames(type) >= count; }, timeout);
}

std::vector<RecordedFrame> LiveRecorder::Frames(int type) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedFrame> out;
  for (const auto& f : frames_) {
    if (f.type == type) out.push_back(f);
  }
  return out;
}

std::vector<RecordedFrame> LiveRecorder::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<RecordedNotify> LiveRecorder::Notifies() const {
  std::lock_guard lock(mutex_);
  return notifies_;
}

int LiveRecorder::lost() const {
  std::lock_guard lock(mutex_);
  return lost_;
}

std::size_t LiveRecorder::CountFrames(int type) const {
  std::lock_guard lock(mutex_);
  return type >= 1 && type <= 2 ? counts_[type] : 0;
}

bool HandServer::Start(Serve serve, uint16_t port) {
  serve_ = std::move(serve);
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return false;
  const int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listen_fd_, 16) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  port_ = ntohs(sa.sin_port);
  accept_thread_ = std::thread([this] {
    while (!stopping_) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const int index = accepted_++;
      std::lock_guard lock(mutex_);
      connections_.emplace_back(fd, std::thread([this, fd, index] {
        serve_(fd, index);
        shutdown(fd, SHUT_RDWR);
      }));
    }
  });
  return true;
}

void HandServer::Stop() {
  if (!accept_thread_.joinable()) return;
  stopping_ = true;
  accept_thread_.join();
  close(listen_fd_);
  listen_fd_ = -1;
  std::list<std::pair<int, std::thread>> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& [fd, thread] : connections) shutdown(fd, SHUT_RDWR);
  for (auto& [fd, thread] : connections) {
    thread.join();
    close(fd);
  }
}

namespace {

bool WaitIn(int fd, int wait_ms) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, wait_ms);
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

}  // namespace

std::string ReadBytes(int fd, std::size_t n, int wait_ms) {
  std::string out;
  while (out.size() < n && WaitIn(fd, wait_ms)) {
    char buf[4096];
    const ssize_t got = recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
    if (got <= 0) break;
    out.append(buf, static_cast<std::size_t>(got));
  }
  return out;
}

std::string ReadRequest(int fd, int wait_ms, bool with_body) {
  std::string out;
  while (out.find("\r\n\r\n") == std::string::npos) {
    if (!WaitIn(fd, wait_ms)) return {};
    char c;
    if (recv(fd, &c, 1, 0) != 1) return {};
    out += c;
  }
  const auto at = out.find("Content-Length:");
  if (with_body && at != std::string::npos) {
    const std::size_t n = std::strtoul(out.c_str() + at + 15, nullptr, 10);
    if (n < 65536) out += ReadBytes(fd, n, wait_ms);
  }
  return out;
}

bool SendText(int fd, const std::string& text) {
  return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

bool SendBytes(int fd, const std::vector<uint8_t>& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

std::vector<uint8_t> MakeRtp(int payload_type, bool marker, uint16_t sequence, uint32_t timestamp,
                             const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> p = {0x80,
                            static_cast<uint8_t>((marker ? 0x80 : 0) | payload_type),
                            static_cast<uint8_t>(sequence >> 8),
                            static_cast<uint8_t>(sequence),
                            static_cast<uint8_t>(timestamp >> 24),
                            static_cast<uint8_t>(timestamp >> 16),
                            static_cast<uint8_t>(timestamp >> 8),
                            static_cast<uint8_t>(timestamp),
                            0x11, 0x22, 0x33, 0x44};
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

std::vector<uint8_t> Frame(const std::vector<uint8_t>& rtp, int packing, uint8_t channel) {
  std::vector<uint8_t> out;
  const std::size_t n = rtp.size();
  if (packing == 4) {
    out = {'$', channel, 0, 0, static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
           static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  } else {
    out = {'$', channel, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  }
  out.insert(out.end(), rtp.begin(), rtp.end());
  return out;
}

}  // namespace palomer::test
