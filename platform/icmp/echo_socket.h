// ICMP echo over IPv4: an unprivileged ICMP datagram socket where the system
// allows one (net.ipv4.ping_group_range), else a raw socket (CAP_NET_RAW).
// Each request waits for its own reply, matched by identifier and sequence.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>

namespace platform::icmp {

enum class SocketKind { kAny, kDatagram, kRaw };

// An IPv4 address from dotted text, or by name resolution when the text is
// not an address (numeric text never goes to the resolver); nothing when
// neither gives an address. With `wake_fd` (not -1) the lookup can be left:
// nothing as soon as `wake_fd` becomes readable, the lookup ending by itself.
std::optional<in_addr> ResolveIpv4(const std::string& host, int wake_fd = -1);

// Builds an echo request: type 8, code 0, checksum, identifier, sequence
// and `payload_size` zero bytes. Exposed for tests.
std::string BuildEchoRequest(std::uint16_t id, std::uint16_t seq, std::size_t payload_size);
// The Internet checksum of `data`.
std::uint16_t InternetChecksum(const unsigned char* data, std::size_t size);

// Whether `packet`, as a socket of `kind` receives it (a raw socket's with
// the IP header in front), is the echo reply with sequence `seq` and, on a
// raw socket, identifier `id` (the system matches it for datagram sockets).
bool IsEchoReply(SocketKind kind, const unsigned char* packet, std::size_t size, std::uint16_t id,
                 std::uint16_t seq);

class EchoSocket {
 public:
  EchoSocket() = default;
  ~EchoSocket();
  EchoSocket(const EchoSocket&) = delete;
  EchoSocket& operator=(const EchoSocket&) = delete;
  EchoSocket(EchoSocket&& other) noexcept;
  EchoSocket& operator=(EchoSocket&& other) noexcept;

  // Opens a socket of the asked kind (kAny tries the datagram kind first).
  bool Open(SocketKind kind = SocketKind::kAny);
  SocketKind kind() const { return kind_; }

  // Sends one request with `payload_size` bytes to `to` and waits up to
  // `timeout_ms` for its reply. True when the reply arrived in time. The
  // wait also ends (false) as soon as `wake_fd` (when not -1) is readable,
  // so a thread that is being stopped does not sit out the time-out.
  bool Echo(in_addr to, int timeout_ms, std::size_t payload_size = 32, int wake_fd = -1);

 private:
  void Close();

  int fd_ = -1;
  SocketKind kind_ = SocketKind::kAny;
  std::uint16_t id_ = 0;
  std::uint16_t seq_ = 0;
};

}  // namespace platform::icmp
