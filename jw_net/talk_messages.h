// The messages of a talk session with a camera: the "call_invite" and
// "call_ack" requests, the invite reply the device sends back, and the
// interleaved RTP packets that carry the audio frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jwnet {

// Requests longer than this are refused rather than sent cut.
inline constexpr std::size_t kMaxTalkRequest = 511;
// The invite reply is read into this many bytes at most.
inline constexpr std::size_t kMaxInviteReply = 512;
inline constexpr std::size_t kMaxTalkFrame = 324;
inline constexpr std::size_t kTalkPacketHeader = 16;

struct TalkAccount {
  std::string user;
  std::string password;
};

// The invite: our audio channel, codec ability, transports and audio port.
// Nothing when it would not fit kMaxTalkRequest.
std::optional<std::string> BuildTalkInvite(std::string_view address, uint16_t port,
                                           const TalkAccount& account);
// The acknowledgement of the session the device opened.
std::optional<std::string> BuildTalkAck(std::string_view address, uint16_t port, const TalkAccount& account,
                                        int session_id);

// What an accepted invite reply told us.
struct TalkInviteReply {
  int session_id = 0;
  std::string codec;
  int codec_values[3] = {};
  std::string transport;
  int audio_port = 0;
};
// The reply when it has status 200 and every field; else nothing.
std::optional<TalkInviteReply> ParseTalkInviteReply(std::string_view reply);

// RTP payload type of a codec number: 4 -> 97, 5 and 6 -> 3, other -> 127.
int TalkPayloadType(int codec);
// '$', 0, RTP length, then the 12-byte RTP header and the frame.
std::vector<unsigned char> BuildTalkPacket(const unsigned char* frame, std::size_t length, int payload_type,
                                           uint16_t sequence, uint64_t timestamp);

}  // namespace jwnet
