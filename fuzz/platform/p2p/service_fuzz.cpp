// The rendezvous service reading what devices and clients send it, over up
// to three connections made one after the other: the first stays open (a
// device's registration), the second and third end their sending side and
// are read until the service closes them. A whole Accept message on the
// third gets the token the service sent the first, so a relay can be
// spliced and carry what follows.
// Each input waits for the service's threads of its connections to end.
//   The input: the connections' bytes, parted by kPartition.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "channel_auth.h"
#include "message_stream.h"
#include "net.h"
#include "rendezvous_service.h"
#include "wire.h"

using namespace p2p;

namespace {

constexpr std::string_view kPartition = "\n--next-connection--\n";

RendezvousService& Service() {
  static auto* service = [] {
    ServiceOptions o;
    o.relay_wait_ms = 1000;
    o.idle_ms = 1000;
    o.first_message_ms = 500;
    auto* s = new RendezvousService(o);
    if (!s->Start()) __builtin_trap();
    // Its threads end before the process takes its globals down: OpenSSL
    // is set up first (its clean-up at exit is registered then), so this
    // stop, registered after it, runs before it.
    (void)RandomNonce();
    std::atexit([] { Service().Stop(); });
    return s;
  }();
  return *service;
}

net::Fd Open() { return net::Connect("127.0.0.1", Service().port(), 1000); }

bool Send(int fd, const std::vector<uint8_t>& bytes) {
  return bytes.empty() || net::SendAll(fd, bytes.data(), bytes.size(), 1000);
}

// The token of a relay the service announced on the registration
// connection, when one came within half a second.
std::optional<std::vector<uint8_t>> IncomingToken(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!net::WaitReadable(fd, 20)) continue;
    Message m;
    if (net::ReadMessage(fd, &m, 4096, 100) != net::Read::kOk) return std::nullopt;
    if (m.header.type == Msg::kIncoming && m.body.size() == kTokenSize) return m.body;
  }
  return std::nullopt;
}

// Reads the connections until the service closed them or stayed quiet for
// a moment (it keeps a finished connection until its next one comes).
void DrainUntilQuiet(std::vector<int> fds) {
  uint8_t sink[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!fds.empty() && std::chrono::steady_clock::now() < deadline) {
    std::vector<pollfd> p;
    for (int fd : fds) p.push_back({fd, POLLIN, 0});
    if (poll(p.data(), p.size(), 50) <= 0) return;
    for (const pollfd& one : p) {
      if (one.revents == 0) continue;
      const ssize_t n = recv(one.fd, sink, sizeof sink, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
        fds.erase(std::find(fds.begin(), fds.end(), one.fd));
    }
  }
}

}  // namespace

// OpenSSL keeps a thread's random generator state where the leak checker
// does not look, so what OpenSSL allocates is not reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcrypto.so\n"; }

namespace {

// Makes the input's connections, sends their bytes and reads what comes
// back; every connection is closed on return.
void Connections(const uint8_t* data, size_t size) {
  std::vector<std::vector<uint8_t>> pieces;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = 0; pieces.size() < 3;) {
    const std::size_t end = pieces.size() == 2 ? std::string_view::npos : all.find(kPartition, at);
    const std::string_view piece = all.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    pieces.emplace_back(piece.begin(), piece.end());
    if (end == std::string_view::npos) break;
    at = end + kPartition.size();
  }

  net::Fd device = Open();
  if (!device.open() || !Send(device.get(), pieces[0])) return;
  std::vector<net::Fd> ended;
  if (pieces.size() > 1) {
    net::Fd client = Open();
    if (!client.open()) return;
    Send(client.get(), pieces[1]);
    ended.push_back(std::move(client));
  }
  if (pieces.size() > 2) {
    std::vector<uint8_t>& third = pieces[2];
    // Only a relay asked for on the second connection brings a token.
    const bool relay = pieces[1].size() >= kHeaderSize && ReadHeader(pieces[1].data()).type == Msg::kRelay;
    if (const auto token = relay ? IncomingToken(device.get()) : std::nullopt) {
      for (const std::size_t at : fuzz::WholeMessages(third)) {
        const Header h = ReadHeader(third.data() + at);
        if (h.type == Msg::kAccept && h.length == kTokenSize)
          std::copy(token->begin(), token->end(), third.begin() + static_cast<std::ptrdiff_t>(at + kHeaderSize));
      }
    }
    net::Fd joining = Open();
    if (joining.open()) {
      Send(joining.get(), third);
      ended.push_back(std::move(joining));
    }
  }
  std::vector<int> fds;
  for (const net::Fd& fd : ended) {
    shutdown(fd.get(), SHUT_WR);
    fds.push_back(fd.get());
  }
  DrainUntilQuiet(fds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  Connections(data, size);
  // Every connection of this input has closed; the service's threads that
  // served them end too, so nothing this input made is still held by a
  // running thread when the leak checker looks after it.
  if (!Service().WaitIdle(30000)) __builtin_trap();
  return 0;
}
