// The device's own HTTP live request: the play request a camera of this
// family expects, and the checks and fields of its reply (status, session,
// sequence number, the transport the device chose, the video and audio
// lines of the stream description).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "jw_net/live_client/media_info.h"

namespace jwnet::live {

struct HttpPlayRequest {
  std::string address;
  uint16_t port = 0;
  int stream_number = 0;
  int flags = 0;  // bit 0 video, bit 1 audio, above 3 data
  std::string user;
  std::string password;
  int transport = 0;         // 1 UDP, anything else interleaved TCP
  uint16_t client_port = 0;  // UDP: the first of the advertised pair
  int cseq = 1;
};

// The request text; nothing when a field would break the request's lines
// (a line break or NUL in the address, user name or password).
std::optional<std::string> BuildHttpPlayRequest(const HttpPlayRequest& request);

struct HttpPlayReply {
  std::string session_id;
  int transport = 0;  // 0 TCP, 1 UDP
  int packing = 0;    // 3 or 4 on TCP, 1 on UDP
  LiveMediaInfo info;
};

// Checks the reply to a request that carried `cseq`. 0 and the fields, or
// -23 (status line), -44 (401), -45 (416), -18 (other status), -26/-27
// (Session), -24/-25 (Cseq), -28/-29 (Transport), -30..-36 (media lines).
int HandleHttpPlayReply(std::string_view reply, int cseq, HttpPlayReply* out);

}  // namespace jwnet::live
