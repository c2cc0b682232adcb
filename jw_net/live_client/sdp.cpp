#include "jw_net/live_client/sdp.h"

#include "jw_net/live_client/text_fields.h"

namespace jwnet::live {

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
      sdp.media.push_back({std::string(kind), {}});
    } else if (line.substr(0, 10) == "a=control:" && !too_many) {
      std::string_view value = line.substr(10);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      std::string& slot = sdp.media.empty() ? sdp.session_control : sdp.media.back().control;
      if (slot.empty()) slot = std::string(value);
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
