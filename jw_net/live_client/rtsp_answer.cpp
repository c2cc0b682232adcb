#include "jw_net/live_client/rtsp_answer.h"

#include "jw_net/live_client/sdp.h"
#include "jw_net/live_client/text_fields.h"

namespace jwnet::live {
namespace {

// Answers to earlier requests passed over before giving up.
constexpr int kMaxStaleAnswers = 4;

}  // namespace

ReplyStatus ReadRtspAnswer(ReplyReader& reader, int cseq, std::string* answer) {
  for (int stale = 0; stale <= kMaxStaleAnswers; ++stale) {
    const ReplyStatus s = reader.Read(ReplyShape::kRtsp, answer);
    if (s != ReplyStatus::kOk) return s;
    const auto value = HeaderValue(*answer, "CSeq");
    const auto number = value ? ParseLeadingNumber(*value) : std::nullopt;
    if (!number || static_cast<long>(*number) >= cseq) return ReplyStatus::kOk;
  }
  return ReplyStatus::kNoData;
}

bool AnswerIsOk(std::string_view answer) {
  const auto status = StatusCode(answer);
  return status && *status == 200;
}

DescribedStream DescribeTracks(std::string_view answer, std::string_view request_url) {
  DescribedStream out;
  const std::size_t head_end = answer.find("\r\n\r\n");
  if (head_end == std::string_view::npos) return out;
  const std::string_view headers = answer.substr(0, head_end + 2);
  const std::string_view body = answer.substr(head_end + 4);
  auto base = HeaderValue(headers, "Content-Base");
  const bool has_base = base.has_value() && !base->empty();
  if (!has_base) base = HeaderValue(headers, "Content-Location");
  const std::string_view base_url = base && !base->empty() ? *base : request_url;

  const SdpDescription sdp = ParseSdp(body);
  for (const SdpMedia& m : sdp.media) {
    if (m.kind == "audio" && out.audio.kind.empty()) out.audio = m;
    if (!m.control.empty()) out.tracks.push_back({m.kind, ResolveControl(base_url, m.control)});
  }
  if (!sdp.session_control.empty()) {
    out.aggregate = ResolveControl(base_url, sdp.session_control);
  } else if (has_base) {
    out.aggregate = std::string(*base);
  }
  return out;
}

void TrackIdCharacters(std::string_view answer, char* first, char* second) {
  *first = *second = '\0';
  constexpr std::string_view kKey = "trackID=";
  std::size_t at = FindNoCase(answer, kKey);
  if (at == std::string_view::npos) return;
  at += kKey.size();
  if (at < answer.size()) *first = answer[at];
  at = FindNoCase(answer, kKey, at);
  if (at == std::string_view::npos) return;
  at += kKey.size();
  if (at < answer.size()) *second = answer[at];
}

}  // namespace jwnet::live
