#include "jw_net/live_client/media_info.h"

#include "jw_net/live_client/text_fields.h"

namespace jwnet::live {

std::optional<uint32_t> VideoCodecCode(int payload_type) {
  switch (payload_type) {
    case 31: return 0;
    case 34: return 1;
    case 96: return 4;
    case 102: return 5;
    default: return std::nullopt;
  }
}

std::optional<uint32_t> AudioCodecCode(int payload_type) {
  switch (payload_type) {
    case 0: return 2;
    case 8: return 1;
    case 97: return 4;
    case 101: return 5;
    default: return std::nullopt;
  }
}

std::optional<uint32_t> AudioCodecCode(int payload_type, std::string_view encoding) {
  const auto is = [&](std::string_view name) { return encoding.size() == name.size() && StartsWithNoCase(encoding, name); };
  if (is("PCMU")) return 2;
  if (is("PCMA")) return 1;
  return AudioCodecCode(payload_type);
}

std::optional<uint32_t> SampleRateCode(int hertz) {
  switch (hertz) {
    case 8000: return 0;
    case 16000: return 2;
    case 32000: return 5;
    default: return std::nullopt;
  }
}

std::optional<uint32_t> AudioChannelCode(int channels) {
  switch (channels) {
    case 1: return 0;
    case 2: return 1;
    default: return std::nullopt;
  }
}

int FrameTypeOfPayload(int payload_type) {
  switch (payload_type) {
    case 0: case 8: case 97: case 98: case 101: return kFrameAudio;
    case 31: case 34: case 96: return kFrameVideo;
    case 105: return 4;
    case 106: return 8;
    case 107: return 16;
    case 108: return 32;
    case 109: return 64;
    case 110: return 128;
    default: return kFrameOther;
  }
}

}  // namespace jwnet::live
