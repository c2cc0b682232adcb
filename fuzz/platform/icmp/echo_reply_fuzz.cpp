// Packets as an ICMP socket receives them, read as a raw socket's (IP
// header in front) and as a datagram socket's, with the identifier and
// sequence they carry and with others; and echo requests of the input's
// size, whose checksum makes the whole message sum to zero.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "icmp/echo_socket.h"

using namespace platform::icmp;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so that a read past the packet is caught.
  const std::vector<unsigned char> packet(data, data + size);
  for (const SocketKind kind : {SocketKind::kRaw, SocketKind::kDatagram}) {
    std::size_t off = 0;
    if (kind == SocketKind::kRaw && size > 0) off = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
    uint16_t id = 0, seq = 0;
    if (off + 8 <= size) {
      id = static_cast<uint16_t>(packet[off + 4] << 8 | packet[off + 5]);
      seq = static_cast<uint16_t>(packet[off + 6] << 8 | packet[off + 7]);
    }
    if (IsEchoReply(kind, packet.data(), packet.size(), id, seq)) Check(size >= 8);
    Check(!IsEchoReply(kind, packet.data(), packet.size(), id, static_cast<uint16_t>(seq + 1)));
  }
  const std::string request = BuildEchoRequest(0x1234, static_cast<uint16_t>(size), size % 1472);
  Check(InternetChecksum(reinterpret_cast<const unsigned char*>(request.data()), request.size()) == 0);
  (void)InternetChecksum(packet.data(), packet.size());
  return 0;
}
