#include "mctp_wire.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace dvrsim {
namespace {

constexpr std::size_t kMaxRequestHeader = 64 * 1024;
constexpr std::size_t kMaxRequestBody = 8u << 20;

// Waits for fd to have data, or to be closed or shut down; false when the
// wait failed.
bool WaitData(int fd) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&p, 1, -1);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

bool ReadNumber(std::string_view s, std::size_t max, std::size_t* out) {
  if (s.empty() || s.size() > 12) return false;
  std::size_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::size_t>(c - '0');
  }
  if (v > max) return false;
  *out = v;
  return true;
}

// "Segment-Num:N" then N segments, each "Segment-Seq:i", "Data-Length:L",
// optional fields, an empty line and L bytes.
bool ParseHdp(const Bytes& body, std::vector<Bytes>* segments) {
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  std::size_t pos = text.find("\r\n");
  if (pos == std::string_view::npos) return false;
  const std::string_view first = text.substr(0, pos);
  if (first.substr(0, 12) != "Segment-Num:") return false;
  std::size_t count = 0;
  if (!ReadNumber(Trim(first.substr(12)), 1024, &count)) return false;
  pos += 2;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t end = text.find("\r\n\r\n", pos);
    if (end == std::string_view::npos) return false;
    std::size_t length = 0;
    bool have_length = false;
    std::string_view head = text.substr(pos, end - pos);
    while (!head.empty()) {
      const std::size_t eol = head.find("\r\n");
      const std::string_view line = head.substr(0, eol);
      head = eol == std::string_view::npos ? std::string_view{} : head.substr(eol + 2);
      if (line.substr(0, 12) == "Data-Length:") {
        if (!ReadNumber(Trim(line.substr(12)), body.size(), &length)) return false;
        have_length = true;
      }
    }
    pos = end + 4;
    if (!have_length || length > body.size() - pos) return false;
    segments->emplace_back(body.begin() + static_cast<std::ptrdiff_t>(pos),
                           body.begin() + static_cast<std::ptrdiff_t>(pos + length));
    pos += length;
  }
  return pos == body.size();
}

}  // namespace

std::optional<std::string> MctpSimRequest::Field(const std::string& name) const {
  for (const auto& [n, v] : fields)
    if (n == name) return v;
  return std::nullopt;
}

ReadOutcome ReadMctpRequest(int fd, MctpSimRequest* out) {
  MctpSimRequest req;
  auto malformed = [&] {
    *out = std::move(req);
    return ReadOutcome::Malformed;
  };
  std::size_t header_end = std::string::npos;
  char chunk[4096];
  while (header_end == std::string::npos) {
    if (req.raw.size() > kMaxRequestHeader) return malformed();
    if (!WaitData(fd)) return ReadOutcome::Stopped;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return req.raw.empty() ? ReadOutcome::Closed : malformed();
    req.raw.insert(req.raw.end(), chunk, chunk + n);
    const std::string_view all(reinterpret_cast<const char*>(req.raw.data()), req.raw.size());
    header_end = all.find("\r\n\r\n");
  }
  const std::string header(reinterpret_cast<const char*>(req.raw.data()), header_end + 2);

  // Start line and fields.
  std::size_t line_start = 0;
  bool first = true;
  bool start_ok = false;
  while (line_start < header.size()) {
    const std::size_t eol = header.find("\r\n", line_start);
    const std::string line = header.substr(line_start, eol - line_start);
    line_start = eol + 2;
    if (first) {
      first = false;
      const std::size_t s1 = line.find(' ');
      const std::size_t s2 = s1 == std::string::npos ? s1 : line.find(' ', s1 + 1);
      if (s2 != std::string::npos && line.substr(0, s1) == "REMOTE" && line.substr(s2 + 1) == "MCTP/1.0") {
        req.method = line.substr(s1 + 1, s2 - s1 - 1);
        start_ok = true;
      }
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) return malformed();
    req.fields.emplace_back(Trim(std::string_view(line).substr(0, colon)),
                            Trim(std::string_view(line).substr(colon + 1)));
  }

  std::size_t length = 0;
  const auto cl = req.Field("Content-Length");
  if (!cl || !ReadNumber(*cl, kMaxRequestBody, &length)) return malformed();
  const std::size_t body_start = header_end + 4;
  while (req.raw.size() < body_start + length) {
    if (!WaitData(fd)) return ReadOutcome::Stopped;
    const std::size_t want = std::min(sizeof chunk, body_start + length - req.raw.size());
    const ssize_t n = ::recv(fd, chunk, want, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return malformed();
    req.raw.insert(req.raw.end(), chunk, chunk + n);
  }
  // The client sends one request per connection; anything after it is ignored.
  req.raw.resize(body_start + length);
  const Bytes body(req.raw.begin() + static_cast<std::ptrdiff_t>(body_start), req.raw.end());
  req.well_formed = start_ok && ParseHdp(body, &req.segments);
  *out = std::move(req);
  return ReadOutcome::Request;
}

bool PeerGone(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
  char c;
  const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void WaitForPeerClose(int fd) {
  char sink[256];
  while (WaitData(fd)) {
    const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
    if (n == 0 || (n < 0 && errno != EINTR)) return;
  }
}

Bytes RenderHdpBody(const std::vector<Bytes>& segments) {
  std::string text = "Segment-Num:" + std::to_string(segments.size()) + "\r\n";
  Bytes body(text.begin(), text.end());
  for (std::size_t i = 0; i < segments.size(); ++i) {
    text = "Segment-Seq:" + std::to_string(i + 1) + "\r\nData-Length:" + std::to_string(segments[i].size()) +
           "\r\n\r\n";
    body.insert(body.end(), text.begin(), text.end());
    body.insert(body.end(), segments[i].begin(), segments[i].end());
  }
  return body;
}

RenderedReply RenderMctpReply(int status, const std::string& reason, const std::optional<std::string>& cseq,
                              const std::optional<std::string>& return_code,
                              const std::vector<Bytes>& segments) {
  RenderedReply r;
  r.body = RenderHdpBody(segments);
  r.header = "MCTP/1.0 " + std::to_string(status) + " " + reason + "\r\n";
  if (cseq) r.header += "CSeq:" + *cseq + "\r\n";
  r.header += "Content-Type:text/HDP\r\n";
  if (return_code) r.header += "Return-Code:" + *return_code + "\r\n";
  r.header += "Content-Length:" + std::to_string(r.body.size()) + "\r\n\r\n";
  return r;
}

}  // namespace dvrsim
