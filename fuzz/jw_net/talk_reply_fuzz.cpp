// Talk invite replies and HTTP message framing as a device may send them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reply_text.h"
#include "talk_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto r = jwnet::ParseTalkInviteReply(text)) {
    (void)jwnet::BuildTalkAck("127.0.0.1", 80, jwnet::TalkAccount{"ipcam", "k30916"}, r->session_id);
  }
  (void)jwnet::HttpMessageSize(text);
  (void)jwnet::ReadStatusCode(text, "HTTP/1.1 ");
  return 0;
}
