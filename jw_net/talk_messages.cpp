/*
 * Builds the texts and packets of a talk session and reads the device's answer, without touching a
 * socket. The invite offers the audio settings, the parsed reply supplies the session number that
 * the acknowledgement repeats, and audio frames are then wrapped one by one. The functions share
 * no changing state, so they depend only on their arguments.
 */
#include "talk_messages.h"

#include <cstdio>
#include <cstring>

#include "reply_text.h"

namespace jwnet {
namespace {

constexpr int kAudioChannel = 11;
constexpr int kAudioPort = 1200;
constexpr const char* kCodecAbility = "g711a 64000 8000 1";

std::optional<std::string> Format(const char* format, auto... args) {
  // The first pass only measures, so a request over 511 bytes is refused before anything is built.
  const int n = std::snprintf(nullptr, 0, format, args...);
  if (n < 0 || static_cast<std::size_t>(n) > kMaxTalkRequest) return std::nullopt;
  // One byte extra, because snprintf also writes a terminating NUL; the resize below drops it
  // again.
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, args...);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

std::optional<std::string> BuildTalkInvite(std::string_view address, uint16_t port,
                                           const TalkAccount& account) {
  char body[256];
  // The body is built first because its length goes into the Content-Length header.
  const int body_len = std::snprintf(body, sizeof body,
                                     "Audio-Channel: %d\r\nAEnc-Ability: %s\r\n"
                                     "Transport-Ability: udp RTP/tcp RTP\r\nAudio-Port: %d\r\n",
                                     kAudioChannel, kCodecAbility, kAudioPort);
  const std::string addr(address);
  return Format(
      "POST http://%s:%u/%s HTTP/1.1\r\nUser-Agent: tessavane-Client\r\n"
      "Content-Type: application/octet-stream\r\nContent-Length: %d\r\nAuthorization: %s %s\r\n\r\n%s",
      addr.c_str(), static_cast<unsigned>(port), "call_invite", body_len, account.user.c_str(),
      account.password.c_str(), body);
}

std::optional<std::string> BuildTalkAck(std::string_view address, uint16_t port, const TalkAccount& account,
                                        int session_id) {
  char body[64];
  std::snprintf(body, sizeof body, "%s : %d%s%s", "Session-ID", session_id, "\r\n", "\r\n");
  const std::string addr(address);
  return Format(
      "POST http://%s:%u/%s HTTP/1.1\r\nUser-Agent: tessavane-Client\r\n"
      "Content-Type: application/octet-stream\r\nAuthorization: %s %s\r\n\r\n%s",
      addr.c_str(), static_cast<unsigned>(port), "call_ack", account.user.c_str(), account.password.c_str(),
      body);
}

std::optional<TalkInviteReply> ParseTalkInviteReply(std::string_view reply) {
  const auto status = ReadStatusCode(reply, "HTTP/1.1 ");
  if (!status || *status != 200) return std::nullopt;
  TalkInviteReply r;
  // Each field is looked up in the whole reply, so the order in which the device sends them does
  // not matter. One missing or malformed field rejects the reply.
  auto session = ScanAfter(reply, "Session-ID:");
  if (!session || !session->Int(&r.session_id)) return std::nullopt;
  auto format = ScanAfter(reply, "AEnc-Format:");
  if (!format || !format->Token(5, &r.codec) || !format->Int(&r.codec_values[0]) ||
      !format->Int(&r.codec_values[1]) || !format->Int(&r.codec_values[2]))
    return std::nullopt;
  auto transport = ScanAfter(reply, "Transport-Type:");
  if (!transport || !transport->Token(3, &r.transport)) return std::nullopt;
  auto port = ScanAfter(reply, "Audio-Port:");
  if (!port || !port->Int(&r.audio_port)) return std::nullopt;
  return r;
}

int TalkPayloadType(int codec) {
  // Callers pass a codec number, not a payload type: the talk client's 1 gives 127.
  if (codec == 4) return 97;
  if (codec == 5 || codec == 6) return 3;
  return 127;
}

std::vector<unsigned char> BuildTalkPacket(const unsigned char* frame, std::size_t length, int payload_type,
                                           uint16_t sequence, uint64_t timestamp) {
  // The vector starts zeroed, which is what fills the header bytes not set below.
  std::vector<unsigned char> p(kTalkPacketHeader + length);
  // The length covers the RTP header and the frame but not the 4 bytes before them. A 324-byte
  // frame gives 336, sent as 0x01 0x50, in a packet of 340 bytes.
  const std::size_t rtp_length = 12 + length;
  // Divided first, then cut to 32 bits: 5000000 becomes 5000, and large values wrap around.
  const auto ts = static_cast<uint32_t>(timestamp / 1000);
  p[0] = 0x24;
  p[1] = 0;
  p[2] = static_cast<unsigned char>(rtp_length >> 8);
  p[3] = static_cast<unsigned char>(rtp_length);
  // RTP version 2, with no padding, extension or contributing sources.
  p[4] = 0x80;
  // The mask keeps the top bit, RTP's marker, clear.
  p[5] = static_cast<unsigned char>(payload_type & 0x7F);
  // Numbers go out high byte first, as RTP requires.
  p[6] = static_cast<unsigned char>(sequence >> 8);
  p[7] = static_cast<unsigned char>(sequence);
  p[8] = static_cast<unsigned char>(ts >> 24);
  p[9] = static_cast<unsigned char>(ts >> 16);
  p[10] = static_cast<unsigned char>(ts >> 8);
  p[11] = static_cast<unsigned char>(ts);
  // SSRC 0 at bytes 12..15
  if (length > 0) std::memcpy(p.data() + kTalkPacketHeader, frame, length);
  return p;
}

}  // namespace jwnet
