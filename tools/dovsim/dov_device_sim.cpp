#include "dov_device_sim.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include "mctp_wire.h"

namespace dovsim {
namespace {

std::string Trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// The device reads a request loosely: start line words, then name:value
// lines up to the blank line.
ReceivedRequest ReadRequest(const std::string& raw, const sockaddr_in& from) {
  ReceivedRequest r;
  r.raw = raw;
  r.from = from;
  const auto head_end = raw.find("\r\n\r\n");
  std::istringstream lines(raw.substr(0, head_end));
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      std::istringstream words(line);
      words >> r.method >> r.target >> r.version;
      first = false;
      continue;
    }
    const auto colon = line.find(':');
    if (colon != std::string::npos) r.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  return r;
}

sockaddr_in Address(const char* address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &a.sin_addr);
  return a;
}

bool SendFrom(int fd, const std::string& bytes, const sockaddr_in& to) {
  return ::sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
         static_cast<ssize_t>(bytes.size());
}

}  // namespace

std::optional<std::string> ReceivedRequest::Header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (n == name) return v;
  return std::nullopt;
}

DovDeviceSim::DovDeviceSim(DeviceDescription description) : description_(std::move(description)) {}

DovDeviceSim::~DovDeviceSim() { Stop(); }

bool DovDeviceSim::Start(std::uint16_t port, const char* group) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  int one = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const sockaddr_in local = Address("0.0.0.0", port);
  ip_mreq m{};
  ::inet_pton(AF_INET, group, &m.imr_multiaddr);
  m.imr_interface.s_addr = htonl(INADDR_ANY);
  const unsigned char loop = 1;
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0 ||
      ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread(&DovDeviceSim::Loop, this);
  return true;
}

void DovDeviceSim::Stop() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
    thread_.join();
  }
  if (wake_fd_ >= 0) ::close(wake_fd_);
  if (fd_ >= 0) ::close(fd_);
  wake_fd_ = fd_ = -1;
}

void DovDeviceSim::SetReplyScript(ReplyScript script) {
  std::lock_guard guard(lock_);
  script_ = std::move(script);
}

std::vector<ReceivedRequest> DovDeviceSim::Requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

bool DovDeviceSim::WaitForRequests(std::size_t count, int timeout_ms) const {
  std::unique_lock guard(lock_);
  return arrived_.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                           [&] { return requests_.size() >= count; });
}

void DovDeviceSim::Loop() {
  std::string buffer(65536, '\0');
  for (;;) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if (p[1].revents & POLLIN) return;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) continue;
    const ReceivedRequest request = ReadRequest(buffer.substr(0, static_cast<std::size_t>(n)), from);
    {
      std::lock_guard guard(lock_);
      requests_.push_back(request);
    }
    arrived_.notify_all();
    Answer(request);
  }
}

void DovDeviceSim::Answer(const ReceivedRequest& request) {
  if (request.method != "SEARCH") return;  // a device answers searches only
  const std::string reply =
      Reply(request.Header("CSeq").value_or(""), request.Header("Client-ID").value_or(""), Body(description_));
  ReplyScript script;
  {
    std::lock_guard guard(lock_);
    script = script_;
  }
  const std::vector<std::string> datagrams = script ? script(request, reply) : std::vector<std::string>{reply};
  for (const auto& d : datagrams) SendFrom(fd_, d, request.from);
}

bool DovDeviceSim::Announce(const std::string& cseq, std::uint16_t port, const char* group) {
  const std::string body = Body(description_);
  const std::string datagram = "REGISTER * DOV/1.0\r\nCSeq:" + cseq + "\r\nContent-Type:text/HDP\r\nContent-Length:" +
                               std::to_string(body.size()) + "\r\n\r\n" + body;
  return SendFrom(fd_, datagram, Address(group, port));
}

std::string DovDeviceSim::DescriptionText(const DeviceDescription& d) {
  const std::pair<const char*, const std::string*> lines[] = {
      {"IP", &d.ip},           {"MASK", &d.mask},
      {"MAC", &d.mac},         {"Gateway", &d.gateway},
      {"Device-ID", &d.device_id}, {"Device-Model", &d.model},
      {"Software-Version", &d.software_version}, {"Device-Name", &d.name},
      {"Http-Port", &d.http_port}};
  std::string text;
  for (const auto& [key, value] : lines)
    if (!value->empty()) text += std::string(key) + "=" + *value + "\r\n";
  return text;
}

std::string DovDeviceSim::Body(const DeviceDescription& d) {
  const std::string text = DescriptionText(d);
  std::vector<dvrsim::Bytes> segments{dvrsim::Bytes(text.begin(), text.end())};
  if (d.camera_count) {
    const std::string cams = "cam-count=" + std::to_string(*d.camera_count);
    segments.emplace_back(cams.begin(), cams.end());
  }
  const dvrsim::Bytes body = dvrsim::RenderHdpBody(segments);
  return std::string(body.begin(), body.end());
}

std::string DovDeviceSim::Reply(const std::string& cseq, const std::string& client_id, const std::string& body,
                                const std::string& content_type, const std::string& status) {
  return "DOV/1.0 " + status + "\r\nCSeq:" + cseq + "\r\nClient-ID:" + client_id + "\r\nContent-Type:" +
         content_type + "\r\nContent-Length:" + std::to_string(body.size()) + "\r\n\r\n" + body;
}

bool SendDatagram(const std::string& bytes, const char* address, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const unsigned char loop = 1;
  ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
  const bool ok = SendFrom(fd, bytes, Address(address, port));
  ::close(fd);
  return ok;
}

}  // namespace dovsim
