#include "jw_net/live_client/sdp.h"

#include "jw_net/live_client/text_fields.h"

namespace jwnet::live {
namespace {

std::string_view Trimmed(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return value;
}

// A payload type: 1 to 3 digits, at most 127.
int PayloadTypeOf(std::string_view digits) {
  if (digits.empty() || digits.size() > 3) return -1;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n <= 127 ? n : -1;
}

// "m=<kind> <port> <proto> <fmt> ...": the first format.
int FirstPayloadType(std::string_view media_line) {
  for (int field = 0; field < 3; ++field) {
    const std::size_t blank = media_line.find(' ');
    if (blank == std::string_view::npos) return -1;
    media_line.remove_prefix(blank + 1);
  }
  return PayloadTypeOf(media_line.substr(0, media_line.find(' ')));
}

// "a=rtpmap:<pt> <encoding>/<clock rate>[/<channels>]" for the media's payload type.
void TakeRtpmap(std::string_view value, SdpMedia* media) {
  const std::size_t blank = value.find(' ');
  if (blank == std::string_view::npos || media->payload_type < 0) return;
  if (PayloadTypeOf(value.substr(0, blank)) != media->payload_type || !media->encoding.empty()) return;
  const std::string_view format = Trimmed(value.substr(blank + 1));
  const std::size_t slash = format.find('/');
  media->encoding = std::string(format.substr(0, slash));
  if (slash == std::string_view::npos) return;
  std::string_view rate = format.substr(slash + 1);
  rate = rate.substr(0, rate.find('/'));
  if (const auto hertz = ParseLeadingNumber(rate); hertz && *hertz <= 1000000) {
    media->clock_rate = static_cast<int>(*hertz);
  }
}

}  // namespace

SdpDescription ParseSdp(std::string_view text, std::size_t max_media) {
  SdpDescription sdp;
  std::size_t at = 0;
  bool too_many = false;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, 2) == "m=") {
      if (sdp.media.size() >= max_media) {
        too_many = true;
        continue;
      }
      too_many = false;
      std::string_view kind = line.substr(2);
      kind = kind.substr(0, kind.find(' '));
      SdpMedia media;
      media.kind = std::string(kind);
      media.payload_type = FirstPayloadType(line);
      sdp.media.push_back(std::move(media));
    } else if (line.substr(0, 10) == "a=control:" && !too_many) {
      const std::string_view value = Trimmed(line.substr(10));
      std::string& slot = sdp.media.empty() ? sdp.session_control : sdp.media.back().control;
      if (slot.empty()) slot = std::string(value);
    } else if (line.substr(0, 9) == "a=rtpmap:" && !too_many && !sdp.media.empty()) {
      TakeRtpmap(Trimmed(line.substr(9)), &sdp.media.back());
    }
  }
  return sdp;
}

std::string ResolveControl(std::string_view base, std::string_view control) {
  if (control.empty() || control == "*") return std::string(base);
  if (StartsWithNoCase(control, "rtsp://") || StartsWithNoCase(control, "rtsps://")) {
    return std::string(control);
  }
  std::string url(base);
  if (!url.empty() && url.back() != '/' && control.front() != '/') url += '/';
  if (!url.empty() && url.back() == '/' && control.front() == '/') control.remove_prefix(1);
  url.append(control);
  return url;
}

}  // namespace jwnet::live
