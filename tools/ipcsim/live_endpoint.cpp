/*
 * Answers a play request with a configurable HTTP-like reply and then streams canned video, audio
 * and message packets as RTP, inside the same connection or by UDP. Serve() copies the behaviour
 * at its start, so SetBehaviour() only affects requests served later. Every stream appends a log
 * entry and updates it by index while it runs. One mutex guards the behaviour, logs, pushed
 * messages and release count, and it is not held during socket calls, so other threads can push
 * messages, release holds or read logs mid-stream.
 */
#include "live_endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "sim_socket.h"

namespace ipcsim {
namespace {

constexpr uint32_t kSsrc = 0x1A2B3C4D;
constexpr std::size_t kAudioFrame = 320;
constexpr int kIdleWaitMs = 60000;
constexpr std::size_t kMaxDatagram = 65507;

// Finds a "name: value" line in text with CRLF line ends. The name must start the line, match in
// case and be followed directly by the colon. The first match wins, and a missing field gives an
// empty string, the same as a field without a value.
std::string BodyField(const std::string& body, const std::string& name) {
  std::size_t at = 0;
  while (at < body.size()) {
    std::size_t end = body.find("\r\n", at);
    if (end == std::string::npos) end = body.size();
    const std::string line = body.substr(at, end - at);
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == ':') {
      std::string value = line.substr(name.size() + 1);
      value.erase(0, value.find_first_not_of(' '));
      return value;
    }
    at = end + 2;
  }
  return {};
}

// Puts the fixed 12-byte RTP header before the payload, with multi-byte fields in network byte
// order. 0x80 in the first byte means version 2 without padding, extension or contributing
// sources.
std::vector<uint8_t> RtpPacket(int payload_type, bool marker, uint16_t sequence, uint32_t timestamp,
                               const uint8_t* payload, std::size_t size) {
  std::vector<uint8_t> p(12 + size);
  p[0] = 0x80;
  p[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | (payload_type & 0x7F));
  p[2] = static_cast<uint8_t>(sequence >> 8);
  p[3] = static_cast<uint8_t>(sequence);
  for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<uint8_t>(timestamp >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<uint8_t>(kSsrc >> (24 - 8 * i));
  std::copy(payload, payload + size, p.begin() + 12);
  return p;
}

// The packet behind its interleaved prefix; empty when it does not fit.
std::vector<uint8_t> Interleave(const std::vector<uint8_t>& packet, int channel, bool packing4) {
  std::vector<uint8_t> out;
  if (packing4) {
    const auto n = static_cast<uint32_t>(packet.size());
    out = {'$', static_cast<uint8_t>(channel), 0, 0, static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
           static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  } else {
    if (packet.size() > 0xFFFF) return {};
    out = {'$', static_cast<uint8_t>(channel), static_cast<uint8_t>(packet.size() >> 8),
           static_cast<uint8_t>(packet.size())};
  }
  out.insert(out.end(), packet.begin(), packet.end());
  return out;
}

// Waits up to wait_ms for the client; false once it closed the connection
// or the connection was shut down. What it sends is dropped.
bool ClientStays(int fd, int wait_ms) {
  pollfd p{fd, POLLIN, 0};
  // A fixed deadline keeps incoming data and interrupted polls from stretching the wait, since the
  // time left is worked out anew on each round.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    const int r = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left)));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return true;
    uint8_t sink[4096];
    const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
    // Without this check a client that sends without pause could hold the loop beyond the
    // deadline, because poll would keep reporting data.
    if (left <= 0) return true;
  }
}

// Pauses fall only between pieces: 10 bytes with a split of 4 go out as 4, 4 and 2 with two
// pauses. Pausing through ClientStays() also drains the client's input and stops early when it
// leaves.
bool SendPieces(int fd, const std::vector<uint8_t>& bytes, std::size_t split, int delay_ms) {
  if (split == 0) return SendAll(fd, bytes.data(), bytes.size());
  for (std::size_t at = 0; at < bytes.size(); at += split) {
    const std::size_t n = std::min(split, bytes.size() - at);
    if (!SendAll(fd, bytes.data() + at, n)) return false;
    if (delay_ms > 0 && at + n < bytes.size() && !ClientStays(fd, delay_ms)) return false;
  }
  return true;
}

}  // namespace

void LiveEndpoint::SetBehaviour(LiveBehaviour behaviour) {
  std::lock_guard lock(mutex_);
  behaviour_ = std::move(behaviour);
}

void LiveEndpoint::PushMessage(int payload_type, std::vector<uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  pushed_.emplace_back(payload_type, std::move(bytes));
}

// `seen` is the caller's own cursor into a list that only grows. With 5 messages pushed and a
// cursor of 2, the last three are copied out and the cursor becomes 5, so each stream gets a
// message once, independently of other streams.
std::vector<std::pair<int, std::vector<uint8_t>>> LiveEndpoint::Pushed(std::size_t* seen) const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<int, std::vector<uint8_t>>> out;
  if (*seen < pushed_.size()) out.assign(pushed_.begin() + static_cast<std::ptrdiff_t>(*seen), pushed_.end());
  *seen = pushed_.size();
  return out;
}

void LiveEndpoint::Release() {
  std::lock_guard lock(mutex_);
  ++released_;
}

// Compares against a running total, so a release that came before the hold was reached still
// counts. The lock is dropped before each 20 ms wait; otherwise Release() could not get in.
bool LiveEndpoint::WaitForRelease(int fd, int holds) const {
  constexpr int kReleaseCheckMs = 20;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (released_ >= holds) return true;
    }
    if (!ClientStays(fd, kReleaseCheckMs)) return false;
  }
}

std::vector<LiveLog> LiveEndpoint::Sessions() const {
  std::lock_guard lock(mutex_);
  return logs_;
}

// The returned index stays valid because entries are never removed; a reference would not, as the
// vector may move when another session is added.
std::size_t LiveEndpoint::AddLog(LiveLog log) {
  std::lock_guard lock(mutex_);
  log.began = std::chrono::steady_clock::now();
  logs_.push_back(std::move(log));
  return logs_.size() - 1;
}

void LiveEndpoint::EndLog(std::size_t index) {
  UpdateLog(index, [](LiveLog& l) {
    l.ended = true;
    l.ended_at = std::chrono::steady_clock::now();
  });
}

// `change` runs with the mutex held, so it must not call a method that locks it again.
void LiveEndpoint::UpdateLog(std::size_t index, const std::function<void(LiveLog&)>& change) {
  std::lock_guard lock(mutex_);
  change(logs_[index]);
}

bool LiveEndpoint::IsLiveRequest(const HttpRequest& request) {
  return request.method == "GET" && request.target.find("/livestream/") != std::string::npos;
}

void LiveEndpoint::Serve(int fd, const HttpRequest& request) {
  LiveBehaviour b;
  std::size_t pushed_seen = 0;
  {
    std::lock_guard lock(mutex_);
    b = behaviour_;
    // Starting at the current end makes this stream skip messages pushed before it began.
    pushed_seen = pushed_.size();
  }
  const std::string asked = BodyField(request.body, "Transport");
  const std::string cseq_text = BodyField(request.body, "Cseq");
  const bool udp = b.force_udp || asked.find("client_port=") != std::string::npos;
  uint16_t client_port = 0;
  if (const auto at = asked.find("client_port="); at != std::string::npos) {
    // 12 is the length of "client_port=". Parsing stops at the dash, so "client_port=5000-5001"
    // gives 5000.
    client_port = static_cast<uint16_t>(std::atoi(asked.c_str() + at + 12));
  }

  std::string reply;
  bool authorized = true;
  if (b.expect_authorization) {
    const auto it = request.headers.find("authorization");
    authorized = it != request.headers.end() && it->second == *b.expect_authorization;
  }
  // A raw reply goes out even when the authorization does not match.
  if (b.raw_reply) {
    reply = *b.raw_reply;
  } else if (!authorized) {
    reply = "HTTP/1.1 401 Unauthorized\r\nServer: ipcsim\r\nContent-Length: 0\r\n\r\n\r\n";
  } else {
    const std::string body = b.video_line + "\r\n" + b.audio_line + "\r\n";
    std::string transport;
    if (b.transport) {
      transport = *b.transport;
    } else if (udp) {
      transport = "RTP/AVP;unicast;client_port=" + std::to_string(client_port) + "-" +
                  std::to_string(client_port + 1) + ";server_port=6970-6971";
    } else {
      transport = b.packing4 ? "RTP/AVP/TCP;unicast;tessinterleaved=0-1" : "RTP/AVP/TCP;unicast;interleaved=0-1";
    }
    reply = "HTTP/1.1 " + std::to_string(b.status) + " " + b.reason + "\r\nServer: ipcsim\r\n";
    if (!b.omit_cseq) reply += "Cseq: " + (b.cseq ? std::to_string(*b.cseq) : cseq_text) + "\r\n";
    if (b.session) reply += "Session: " + *b.session + "\r\n";
    reply += "Transport: " + transport + "\r\n";
    // Content-Length leaves out the closing empty line. With the default media lines it is 31 + 23
    // = 54, and two more bytes follow.
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body + "\r\n";
  }
  LiveLog entry;
  entry.request = request.raw;
  entry.reply = reply;
  entry.udp = udp;
  entry.client_port = client_port;
  const std::size_t log = AddLog(std::move(entry));
  // A raw reply is not parsed: whether a stream follows it depends on the separate status field,
  // not on the status in its text.
  const bool streams = !b.close_after_reply && (b.raw_reply ? b.status == 200 : authorized && b.status == 200);
  const bool packing4 = b.packing4 || (b.transport && b.transport->find("tessinterleaved") != std::string::npos);

  int udp_fd = -1;
  sockaddr_in video_to{};
  sockaddr_in audio_to{};
  if (udp && streams) {
    // The datagrams go to the address the control connection came from; only the ports differ, for
    // example 5000 for video and 5002 for audio.
    socklen_t len = sizeof video_to;
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&video_to), &len);
    audio_to = video_to;
    video_to.sin_port = htons(client_port);
    audio_to.sin_port = htons(static_cast<uint16_t>(client_port + 2));
    udp_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  }

  std::vector<uint8_t> pending(reply.begin(), reply.end());
  // The reply is held back only if there is a frame to carry it. Without frames the loop below
  // does not run, so the reply has to go now.
  if (!streams || !b.first_frame_with_reply || b.video_frames.empty()) {
    const bool sent = SendPieces(fd, pending, b.reply_split, b.reply_split_delay_ms);
    pending.clear();
    if (!sent || !streams) {
      // The log ends before the idle wait, so the session already shows as over while the
      // connection stays open for up to 10 seconds.
      EndLog(log);
      if (udp_fd >= 0) ::close(udp_fd);
      if (sent && !b.close_after_reply) ClientStays(fd, kIdleWaitMs / 6);
      return;
    }
  }

  uint16_t video_seq = 1000;
  uint16_t audio_seq = 5000;
  std::size_t audio_at = 0;
  const auto period = std::chrono::microseconds(b.fps > 0 ? 1000000 / b.fps : 0);
  auto next = std::chrono::steady_clock::now();
  bool alive = true;
  int holds = 0;
  for (int i = 0; alive && !b.video_frames.empty() && (b.frame_limit < 0 || i < b.frame_limit); ++i) {
    const auto& frame = b.video_frames[static_cast<std::size_t>(i) % b.video_frames.size()];
    std::vector<std::vector<uint8_t>> packets;  // (interleaved when TCP)
    std::vector<int> kinds;                     // 1 video, 2 audio, 3 message
    // 3600 ticks of the 90 kHz clock are 40 ms, one picture at 25 a second. The step stays the
    // same when fps sets another sending pace.
    const auto ts = static_cast<uint32_t>(i) * 3600u;
    packets.push_back(RtpPacket(96, true, video_seq++, ts, frame.data(), frame.size()));
    kinds.push_back(1);
    if (b.audio.size() >= kAudioFrame) {
      // A tail shorter than one packet is not sent: 1000 bytes give packets at 0, 320 and 640,
      // then start over at 0. Audio below 320 bytes in total sends none.
      if (audio_at + kAudioFrame > b.audio.size()) audio_at = 0;
      packets.push_back(RtpPacket(b.audio_payload_type, true, audio_seq++, static_cast<uint32_t>(i) * 320u,
                                  b.audio.data() + audio_at, kAudioFrame));
      kinds.push_back(2);
      audio_at += kAudioFrame;
    }
    if (i == 0) {
      for (const auto& [pt, bytes] : b.messages) {
        // Messages draw on the video sequence counter, so video and messages together form one
        // numbered series.
        packets.push_back(RtpPacket(pt, true, video_seq++, ts, bytes.data(), bytes.size()));
        kinds.push_back(3);
      }
    }
    for (const auto& [pt, bytes] : Pushed(&pushed_seen)) {
      packets.push_back(RtpPacket(pt, true, video_seq++, ts, bytes.data(), bytes.size()));
      kinds.push_back(3);
    }
    int video = 0;
    int audio = 0;
    if (udp) {
      for (std::size_t k = 0; k < packets.size(); ++k) {
        if (packets[k].size() > kMaxDatagram) continue;
        const sockaddr_in& to = kinds[k] == 2 ? audio_to : video_to;
        ::sendto(udp_fd, packets[k].data(), packets[k].size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        (kinds[k] == 2 ? audio : video) += kinds[k] != 3;
      }
      // By UDP, a held-back reply leaves after the first datagrams, on the control connection.
      if (!pending.empty()) alive = SendAll(fd, pending.data(), pending.size());
      pending.clear();
    } else {
      std::vector<std::vector<uint8_t>> sends;
      for (std::size_t k = 0; k < packets.size(); ++k) {
        const int channel = kinds[k] == 1 ? 0 : kinds[k] == 2 ? 2 : 4;
        std::vector<uint8_t> framed = Interleave(packets[k], channel, packing4);
        // The skipped packet has already used its sequence number, so the client sees a gap there.
        if (framed.empty()) continue;
        (kinds[k] == 2 ? audio : video) += kinds[k] != 3;
        if (b.pair_packets && !sends.empty() && sends.back().size() < 2 * framed.size() + 1) {
          sends.back().insert(sends.back().end(), framed.begin(), framed.end());
        } else {
          sends.push_back(std::move(framed));
        }
      }
      // When all packets of the frame were too large, an empty entry is added so that the reply
      // still goes out. A reply sent this way is cut by the stream's split settings, not by the
      // reply's own.
      if (!pending.empty()) {
        // The reply and the first packets in one segment.
        if (sends.empty()) sends.emplace_back();
        sends.front().insert(sends.front().begin(), pending.begin(), pending.end());
        pending.clear();
      }
      for (const auto& s : sends) {
        if (alive) alive = SendPieces(fd, s, b.split, b.split_delay_ms);
      }
    }
    UpdateLog(log, [&](LiveLog& l) {
      l.video_sent += video;
      l.audio_sent += audio;
    });
    if (!alive) break;
    if (std::find(b.hold_after.begin(), b.hold_after.end(), i + 1) != b.hold_after.end()) {
      // The second hold needs a total of two releases, the third needs three, and so on.
      alive = WaitForRelease(fd, ++holds);
      if (!alive) break;
      next = std::chrono::steady_clock::now();  // the pace starts again after the hold
    }
    // Stepping from the planned time rather than from now keeps sending time from adding up as
    // drift. A late stream gets a wait of zero until it has caught up, and even then ClientStays()
    // checks whether the client left.
    next += period;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
    alive = ClientStays(fd, static_cast<int>(std::max<long long>(0, wait.count())));
  }
  if (alive && !b.close_at_limit) {
    // A true result only means that another minute passed with the client still there, so the loop
    // ends when it leaves or the connection is shut down.
    while (ClientStays(fd, kIdleWaitMs)) {
    }
  } else if (alive && udp) {
    // The control connection stays open until the client leaves.
    while (ClientStays(fd, kIdleWaitMs)) {
    }
  }
  if (udp_fd >= 0) ::close(udp_fd);
  EndLog(log);
}

}  // namespace ipcsim
