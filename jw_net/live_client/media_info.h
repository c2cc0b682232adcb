// The 28-byte description of a live stream (codec, picture size and audio
// format codes) and the tables that map RTP payload types and audio formats
// to its codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace jwnet::live {

struct LiveMediaInfo {
  uint32_t video_codec = 4;   // 31 -> 0, 34 -> 1, 96 -> 4, 102 -> 5
  uint32_t width = 1280;
  uint32_t height = 720;
  uint32_t audio_codec = 4;   // 0 -> 2, 8 -> 1, 97 -> 4, 101 -> 5
  uint32_t sample_rate = 0;   // 8000 -> 0, 16000 -> 2, 32000 -> 5
  uint32_t sample_size = 1;   // 1 = 16 bits
  uint32_t audio_channels = 0;  // 1 channel -> 0, 2 channels -> 1
};
static_assert(sizeof(LiveMediaInfo) == 28, "the stream description is seven 32-bit words");

std::optional<uint32_t> VideoCodecCode(int payload_type);
std::optional<uint32_t> AudioCodecCode(int payload_type);
// The audio code of a described payload: its encoding name when it names
// a G.711 law (PCMU -> 2, PCMA -> 1), else its payload type.
std::optional<uint32_t> AudioCodecCode(int payload_type, std::string_view encoding);
std::optional<uint32_t> SampleRateCode(int hertz);
std::optional<uint32_t> AudioChannelCode(int channels);

// Frame types of received RTP payloads.
constexpr int kFrameVideo = 1;
constexpr int kFrameAudio = 2;
constexpr int kFrameLost = 256;
constexpr int kFrameOther = 255;

// Frame type of an RTP payload type: 1 video, 2 audio, 4..128 device
// messages, 255 anything else.
int FrameTypeOfPayload(int payload_type);

}  // namespace jwnet::live
