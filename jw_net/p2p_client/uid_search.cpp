// JW_NET_SearchUIDDev: the peer-to-peer devices the connection service
// knows, copied into the caller's 42-byte records.
#include <cstring>
#include <memory>
#include <new>

#include "jw_net.h"
#include "p2p_api.h"

namespace {

constexpr int kSearchTable = 1024;
constexpr int kSearchWaitMs = 300;
constexpr std::size_t kTextMax = 20;

// Copies the text at `from` (at most 20 characters) with its terminator.
void CopyText(unsigned char* to, const unsigned char* from) {
  // A text that fills all 20 characters may lack a terminator, so the length is bounded; `to`
  // needs room for 21 bytes.
  const std::size_t n = ::strnlen(reinterpret_cast<const char*>(from), kTextMax);
  std::memcpy(to, from, n);
  to[n] = 0;
}

}  // namespace

JW_NET_API int JW_NET_SearchUIDDev(void* buffer, int length, int* count) {
  if (buffer == nullptr || length <= 0 || count == nullptr) return JW_NET_ERR_ARGUMENT;
  static_assert(IOTC_LAN_RECORD_SIZE == JW_NET_UID_RECORD_SIZE);
  // The trailing parentheses zero the table, so bytes the search leaves alone read as empty text.
  std::unique_ptr<unsigned char[]> table(new (std::nothrow) unsigned char[kSearchTable * IOTC_LAN_RECORD_SIZE]());
  if (!table) return JW_NET_ERR_REPLY_MEMORY;
  const int found = IOTC_Lan_Search(table.get(), kSearchTable, kSearchWaitMs);
  // The product is taken in 64 bits and nothing is copied unless every record fits. With 3 devices
  // and 42-byte records, 126 bytes are needed; a length of 100 fails with the buffer untouched,
  // but *count is 3, so the caller can size a second try. Finding no device also returns the
  // error, with *count 0.
  if (found <= 0 || static_cast<long long>(length) < static_cast<long long>(JW_NET_UID_RECORD_SIZE) * found) {
    *count = found > 0 ? found : 0;
    return JW_NET_ERR_COMMAND;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  for (int i = 0; i < found; ++i) {
    const unsigned char* from = table.get() + static_cast<std::size_t>(i) * IOTC_LAN_RECORD_SIZE;
    unsigned char* to = out + static_cast<std::size_t>(i) * JW_NET_UID_RECORD_SIZE;
    CopyText(to, from + IOTC_LAN_UID_OFFSET);
    CopyText(to + JW_NET_UID_RECORD_TEXT2_OFFSET, from + IOTC_LAN_IP_OFFSET);
  }
  *count = found;
  return 0;
}
