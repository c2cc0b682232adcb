// Replies of the live set-ups: where a reply ends, the HTTP live reply's
// fields, and the tracks of a DESCRIBE answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "jw_net/live_client/http_live_protocol.h"
#include "jw_net/live_client/reply_reader.h"
#include "jw_net/live_client/rtsp_answer.h"
#include "jw_net/live_client/sdp.h"
#include "jw_net/live_client/text_fields.h"

using namespace jwnet::live;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (ReplyShape shape : {ReplyShape::kRtsp, ReplyShape::kHttpLive}) {
    std::size_t reply_size = 0;
    if (ReplyReader::Parse(text, shape, &reply_size) != ReplyStatus::kOk) continue;
    const std::string_view reply(text.data(), reply_size);
    HttpPlayReply parsed;
    HandleHttpPlayReply(reply, 1, &parsed);
    const DescribedStream d = DescribeTracks(reply, "rtsp://127.0.0.1:554/11");
    for (const auto& t : d.tracks) (void)t.url.size();
    char first;
    char second;
    TrackIdCharacters(reply, &first, &second);
    if (const auto value = HeaderValue(reply, "Session")) SessionIdentifier(*value);
    StatusCode(reply);
  }
  ParseSdp(text);
  return 0;
}
