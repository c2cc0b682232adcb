#include "jw_net/live_client/http_live_protocol.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "jw_net/live_client/text_fields.h"

namespace jwnet::live {
namespace {

constexpr std::size_t kMaxSessionId = 31;
constexpr std::size_t kMaxMediaField = 32;

bool SafeField(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The first `count` words of `text` (runs of non-blanks), as scanf's %s reads them.
std::vector<std::string_view> Words(std::string_view text, std::size_t count) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (words.size() < count) {
    while (at < text.size() && Space(text[at])) ++at;
    if (at >= text.size()) break;
    std::size_t end = at;
    while (end < text.size() && !Space(text[end])) ++end;
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// A signed decimal at the start of `word`, as scanf's %d reads it; `used`
// gets the number of characters it took.
std::optional<long> LeadingInt(std::string_view word, std::size_t* used = nullptr) {
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
    negative = word[i] == '-';
    ++i;
  }
  if (i >= word.size() || word[i] < '0' || word[i] > '9') return std::nullopt;
  const auto n = ParseLeadingNumber(word.substr(i));
  if (!n) return std::nullopt;
  while (i < word.size() && word[i] >= '0' && word[i] <= '9') ++i;
  if (used != nullptr) *used = i;
  return negative ? -static_cast<long>(*n) : static_cast<long>(*n);
}

// The line of `text` that holds `key`, from the key to the line end.
std::optional<std::string_view> LineFrom(std::string_view text, std::string_view key) {
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view line = text.substr(at);
  return line.substr(0, line.find_first_of("\r\n"));
}

// Reads a media line the way "%*s %d" followed by `skip` fields "%*[^/]/",
// a field "%32[^/]/" and a field "%32[^\r]" would: the payload type and the
// two last fields. Returns the number of items read (3 when complete).
int ReadMediaLine(std::string_view line, int skip, int* payload_type, std::string_view fields[2]) {
  std::size_t at = 0;
  while (at < line.size() && Space(line[at])) ++at;
  while (at < line.size() && !Space(line[at])) ++at;  // the "m=..." word
  while (at < line.size() && Space(line[at])) ++at;
  std::string_view rest = line.substr(at);
  std::size_t used = 0;
  const auto pt = LeadingInt(rest, &used);
  if (!pt || *pt < INT32_MIN || *pt > INT32_MAX) return 0;
  *payload_type = static_cast<int>(*pt);
  rest.remove_prefix(used);
  while (!rest.empty() && Space(rest.front())) rest.remove_prefix(1);
  for (int i = 0; i < skip; ++i) {
    const std::size_t slash = rest.find('/');
    if (slash == 0 || slash == std::string_view::npos) return 1;
    rest.remove_prefix(slash + 1);
  }
  const std::size_t slash = rest.find('/');
  if (slash == 0 || slash == std::string_view::npos || slash > kMaxMediaField) return 1;
  fields[0] = rest.substr(0, slash);
  rest.remove_prefix(slash + 1);
  if (rest.empty()) return 2;
  fields[1] = rest.substr(0, kMaxMediaField);
  return 3;
}

}  // namespace

std::optional<std::string> BuildHttpPlayRequest(const HttpPlayRequest& r) {
  if (!SafeField(r.address) || !SafeField(r.user) || !SafeField(r.password)) return std::nullopt;
  const int flags = r.flags & 0xFF;
  std::string body = "Cseq: " + std::to_string(r.cseq) + "\r\n";
  if (r.transport == 1) {
    body += "Transport: RTP/AVP;unicast;client_port=" + std::to_string(r.client_port) + "-" +
            std::to_string(r.client_port + 1) + "\r\n";
  } else {
    body += "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n";
  }
  std::string out = "GET http://" + r.address + ":" + std::to_string(r.port) + "/livestream/" +
                    std::to_string(r.stream_number) + "?action=play&media=";
  if (flags & 1) out += "video";
  if (flags & 2) out += "_audio";
  if (flags > 3) out += "_data";
  out += " HTTP/1.1\r\n";
  out += "User-Agent: DoVezar/V100R003 VodClient/1.0.0\r\n";
  out += "Connection: Keep-Alive\r\n";
  out += "Cache-Control: no-cache\r\n";
  out += "Authorization: " + r.user + " " + r.password + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return out;
}

int HandleHttpPlayReply(std::string_view reply, int cseq, HttpPlayReply* out) {
  *out = HttpPlayReply{};
  const auto words = Words(reply, 3);
  if (words.size() < 3 || words[0].find("HTTP/") == std::string_view::npos) return -23;
  const auto status = LeadingInt(words[1]);
  if (!status) return -23;
  if (*status == 401) return -44;
  if (*status == 416) return -45;
  if (*status != 200) return -18;

  const auto session = HeaderValue(reply, "Session");
  if (!session) return -26;
  const auto id = SessionIdentifier(*session, kMaxSessionId);
  if (!id) return -27;
  out->session_id = *id;

  const auto cseq_value = HeaderValue(reply, "Cseq");
  if (!cseq_value) return -24;
  const auto number = ParseLeadingNumber(*cseq_value);
  if (!number || static_cast<long>(*number) != cseq) return -25;

  const auto transport = HeaderValue(reply, "Transport");
  if (!transport) return -28;
  if (ContainsNoCase(*transport, "RTP/AVP/TCP")) {
    out->transport = 0;
    out->packing = ContainsNoCase(*transport, "tessinterleaved") ? 4 : 3;
  } else if (ContainsNoCase(*transport, "RTP/AVP")) {
    out->transport = 1;
    out->packing = 1;
  } else {
    return -29;
  }

  const auto video = LineFrom(reply, "m=video");
  if (!video) return -30;
  int video_pt = 0;
  std::string_view size[2];
  if (ReadMediaLine(*video, 2, &video_pt, size) < 3) return -31;
  const auto width = ParseLeadingNumber(size[0]);
  const auto height = ParseLeadingNumber(size[1]);
  if (!width || !height) return -31;
  const auto video_code = VideoCodecCode(video_pt);
  if (!video_code) return -32;
  out->info.video_codec = *video_code;
  out->info.width = *width;
  out->info.height = *height;

  const auto audio = LineFrom(reply, "m=audio");
  if (!audio) return -33;
  int audio_pt = 0;
  std::string_view format[2];
  if (ReadMediaLine(*audio, 1, &audio_pt, format) < 3) return -34;
  const auto rate = ParseLeadingNumber(format[0]);
  const auto channels = ParseLeadingNumber(format[1]);
  if (!rate || !channels) return -34;
  const auto audio_code = AudioCodecCode(audio_pt);
  const auto rate_code = SampleRateCode(static_cast<int>(std::min<uint32_t>(*rate, INT32_MAX)));
  const auto channel_code = AudioChannelCode(static_cast<int>(std::min<uint32_t>(*channels, 8)));
  if (!audio_code || !rate_code || !channel_code) return -36;
  out->info.audio_codec = *audio_code;
  out->info.sample_rate = *rate_code;
  out->info.audio_channels = *channel_code;
  out->info.sample_size = 1;
  return 0;
}

}  // namespace jwnet::live
