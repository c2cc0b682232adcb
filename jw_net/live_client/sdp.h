// The parts of a stream description (SDP, RFC 8866) the RTSP set-up needs:
// the media sections in order with their kind and control attribute, the
// session-level control attribute, and control URLs resolved against the
// base of the description.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jwnet::live {

struct SdpMedia {
  std::string kind;     // "video", "audio", ...
  std::string control;  // a=control value, empty when absent
};

struct SdpDescription {
  std::string session_control;  // a=control before the first m= line
  std::vector<SdpMedia> media;
};

// Reads at most `max_media` media sections; lines are bounded by the text.
SdpDescription ParseSdp(std::string_view text, std::size_t max_media = 16);

// Resolves a control attribute against `base`: an absolute rtsp URL stands
// as it is, "*" means the base itself, anything else is appended to the
// base behind a '/'.
std::string ResolveControl(std::string_view base, std::string_view control);

}  // namespace jwnet::live
