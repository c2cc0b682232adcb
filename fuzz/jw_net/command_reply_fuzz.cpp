// Command replies as a device may send them: the header checks and the
// record counts read from the payload.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "command_header.h"
#include "request_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reply as the transport holds it: a buffer of its own size.
  const std::vector<unsigned char> reply(data, data + size);
  if (size >= 12) (void)jwnet::ReadReplyPrefix(reply.data());
  if (jwnet::ReplyAccepted(reply.data(), reply.size(), reply.size())) {
    const std::size_t total = jwnet::ReadLe32(reply.data() + jwnet::kTotalOffset);
    const unsigned char* payload = reply.data() + jwnet::kHeaderSize;
    const int files = jwnet::RecordCount(payload, total - jwnet::kHeaderSize, jwnet::kFileInfoSize);
    // Every counted record lies inside what was received.
    if (files < 0 ||
        (files > 0 &&
         jwnet::kHeaderSize + 4 + static_cast<std::size_t>(files) * jwnet::kFileInfoSize > total))
      __builtin_trap();
    (void)jwnet::RecordCount(payload, total - jwnet::kHeaderSize, 1);
  }
  return 0;
}
