// The camera's talk endpoint on its HTTP side: a "call_invite" request
// opens a session, "call_ack" confirms it, then the connection carries
// interleaved RTP packets ('$', channel, 16-bit length, RTP) with audio.
//
// Camera-side choices: the invite is accepted when its Authorization line
// names the talk account; the reply carries "Session-ID", "AEnc-Format"
// (g711a 64000 8000 1), "Transport-Type" (tcp) and "Audio-Port" (1200) as
// header lines; a wrong account gets 401. The acknowledgement's body
// (no Content-Length) ends at its blank line.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "stream_reader.h"

namespace ipcsim {

struct TalkBehaviour {
  std::string user = "ipcam";
  std::string password = "k30916";
  int status = 200;  // forced status; 200 still checks the account
  int session_id = 57;
  std::optional<std::string> raw_reply;  // sent instead of the invite reply
  std::vector<std::size_t> splits;       // reply offsets to pause at
  int split_delay_ms = 0;
};

struct TalkPacket {
  uint8_t channel = 0;
  uint16_t length = 0;  // the RTP length field
  uint8_t first = 0;    // version, padding, extension, source count
  uint8_t payload_type = 0;
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
  std::vector<uint8_t> payload;
  std::vector<uint8_t> raw;
};

struct TalkLog {
  std::string invite;  // the whole request
  std::string ack;
  int reply_status = 0;
  std::vector<TalkPacket> packets;
};

struct HttpRequest {
  std::string method;
  std::string target;
  std::string resource;                        // the last path element of the target
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string raw;
};

// One HTTP request (header up to 8 KiB, body by Content-Length up to 64 KiB).
std::optional<HttpRequest> ReadHttpRequest(StreamReader& in);
// One interleaved packet, or nothing on close or bad framing.
std::optional<TalkPacket> ReadTalkPacket(StreamReader& in);
// The reply to an invite, by the behaviour and the request's account.
std::string TalkInviteReply(const TalkBehaviour& behaviour, const HttpRequest& invite, int* status);

}  // namespace ipcsim
