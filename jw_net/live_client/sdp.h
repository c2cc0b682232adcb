// The parts of a stream description (SDP, RFC 8866) the RTSP set-up needs:
// the media sections in order with their kind, first payload type, its
// encoding and control attribute, the session-level control attribute, and
// control URLs resolved against the base of the description.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jwnet::live {

struct SdpMedia {
  std::string kind;       // "video", "audio", ...
  std::string control;    // a=control value, empty when absent
  int payload_type = -1;  // first format of the m= line when it is a number 0..127
  std::string encoding;   // a=rtpmap encoding name of that payload type ("PCMU"), empty when absent
  int clock_rate = 0;     // a=rtpmap clock rate of that payload type, 0 when absent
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
