/*
 * Parses HTTP requests and interleaved audio packets from a StreamReader and composes the answer
 * to an invite. Both parsers take their bytes from the reader's buffer, so packets that arrive
 * together with a request are kept for ReadTalkPacket. TalkInviteReply only builds text and a
 * status; sending is left to its caller.
 */
#include "talk_endpoint.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace ipcsim {
namespace {

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

}  // namespace

std::optional<HttpRequest> ReadHttpRequest(StreamReader& in) {
  const auto head = in.ReadUntil("\r\n\r\n", 8192);
  if (!head) return std::nullopt;
  HttpRequest r;
  r.raw = *head;
  std::size_t pos = head->find("\r\n");
  const std::string line = head->substr(0, pos);
  // Cutting at the first and last space turns "POST /a/call_invite HTTP/1.1" into the target
  // "/a/call_invite" and the resource "call_invite". A line with fewer than two spaces is refused.
  const auto sp1 = line.find(' ');
  const auto sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 == sp1) return std::nullopt;
  r.method = line.substr(0, sp1);
  r.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const auto slash = r.target.rfind('/');
  r.resource = slash == std::string::npos ? r.target : r.target.substr(slash + 1);
  // pos sits on the line break before the next header. The closing blank line gives an empty h
  // without a colon, after which pos + 2 equals the head's size and the loop ends.
  while (pos != std::string::npos && pos + 2 < head->size()) {
    const std::size_t next = head->find("\r\n", pos + 2);
    const std::string h = head->substr(pos + 2, next - pos - 2);
    const auto colon = h.find(':');
    // Lower-case names make lookups independent of the sender's spelling; a repeated name keeps
    // its last value.
    if (colon != std::string::npos) r.headers[Lower(Trim(h.substr(0, colon)))] = Trim(h.substr(colon + 1));
    pos = next;
  }
  const auto cl = r.headers.find("content-length");
  if (cl != r.headers.end()) {
    // Text without leading digits converts to 0 and so means an empty body.
    const long n = std::strtol(cl->second.c_str(), nullptr, 10);
    if (n < 0 || n > 65536) return std::nullopt;
    const auto body = in.ReadExact(static_cast<std::size_t>(n));
    if (!body) return std::nullopt;
    r.body.assign(body->begin(), body->end());
    r.raw += r.body;
  }
  return r;
}

std::optional<TalkPacket> ReadTalkPacket(StreamReader& in) {
  const auto prefix = in.ReadExact(4);
  if (!prefix || (*prefix)[0] != 0x24) return std::nullopt;
  TalkPacket p;
  p.channel = (*prefix)[1];
  // The length is big-endian: bytes 01 4C give 332, a 12-byte RTP header and 320 bytes of payload.
  p.length = static_cast<uint16_t>((*prefix)[2] << 8 | (*prefix)[3]);
  // Keeps the fixed header reads b[0] to b[11] in range.
  if (p.length < 12) return std::nullopt;
  const auto rtp = in.ReadExact(p.length);
  if (!rtp) return std::nullopt;
  const auto& b = *rtp;
  p.first = b[0];
  // Holds the whole second byte, so a set RTP marker bit turns type 8 into 0x88.
  p.payload_type = b[1];
  p.sequence = static_cast<uint16_t>(b[2] << 8 | b[3]);
  p.timestamp = static_cast<uint32_t>(b[4]) << 24 | static_cast<uint32_t>(b[5]) << 16 |
                static_cast<uint32_t>(b[6]) << 8 | b[7];
  p.ssrc = static_cast<uint32_t>(b[8]) << 24 | static_cast<uint32_t>(b[9]) << 16 |
           static_cast<uint32_t>(b[10]) << 8 | b[11];
  p.payload.assign(b.begin() + 12, b.end());
  p.raw = *prefix;
  p.raw.insert(p.raw.end(), b.begin(), b.end());
  return p;
}

std::string TalkInviteReply(const TalkBehaviour& behaviour, const HttpRequest& invite, int* status) {
  // A prepared reply skips the account check, and status 0 shows that no code was chosen.
  if (behaviour.raw_reply) {
    *status = 0;
    return *behaviour.raw_reply;
  }
  // The value must equal user, one space and password exactly. A forced status such as 503 wins
  // even over a matching account.
  const auto auth = invite.headers.find("authorization");
  const bool account_ok =
      auth != invite.headers.end() && auth->second == behaviour.user + " " + behaviour.password;
  *status = behaviour.status != 200 ? behaviour.status : (account_ok ? 200 : 401);
  if (*status != 200) {
    return "HTTP/1.1 " + std::to_string(*status) + (*status == 401 ? " Unauthorized" : " Error") +
           "\r\nContent-Length: 0\r\n\r\n";
  }
  char reply[256];
  std::snprintf(reply, sizeof reply,
                "HTTP/1.1 200 OK\r\nSession-ID: %d\r\nAEnc-Format: g711a 64000 8000 1\r\n"
                "Transport-Type: tcp\r\nAudio-Port: 1200\r\n\r\n",
                behaviour.session_id);
  return reply;
}

}  // namespace ipcsim
