// Reply assembly from device bytes cut into arbitrary pieces. Input: byte 0
// picks the head size (8 or 16) and the size limit, each following byte
// pair gives a piece length, then the bytes the device sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vorevi/byte_order.h"
#include "vorevi/exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t head = (data[0] & 1) ? 16 : 8;
  const std::size_t limit = (data[0] & 2) ? 499 : 500;
  const std::size_t pieces = data[1] % 8 + 1;
  std::size_t pos = 2;
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i < pieces && pos + 1 < size; ++i, pos += 2)
    cuts.push_back((static_cast<std::size_t>(data[pos]) | data[pos + 1] << 8) % 600 + 1);
  const std::uint8_t* wire = data + pos;
  std::size_t wire_left = size - pos;

  std::vector<std::uint8_t> buffer(500);
  vorevi::ReplyReader reader(buffer.data(), buffer.size(), head, limit);
  for (std::size_t cut : cuts) {
    if (reader.state() != vorevi::ReplyReader::State::kNeedMore) break;
    std::size_t n = cut < reader.want() ? cut : reader.want();
    if (n > wire_left) n = wire_left;
    std::memcpy(reader.next(), wire, n);
    wire += n;
    wire_left -= n;
    reader.Received(n);
  }
  if (reader.state() == vorevi::ReplyReader::State::kComplete) {
    // A complete reply never claims more than was read or allowed.
    if (reader.total() > limit || reader.total() > reader.received() ||
        reader.total() != vorevi::GetLe32(buffer.data()))
      std::abort();
  }
  if (reader.received() > buffer.size()) std::abort();
  return 0;
}
