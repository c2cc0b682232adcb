// p2p_service: the rendezvous service of the peer-to-peer connection
// service as a program, for trying the camera library and the camera
// simulator by hand.
//   p2p_service [--listen IP:PORT]     (default 127.0.0.1:0, the port is printed)
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rendezvous_service.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  p2p::ServiceOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--listen" && i + 1 < argc) {
      // IP:PORT, port 0 for an ephemeral one.
      const std::string text = argv[++i];
      const auto colon = text.rfind(':');
      char* end = nullptr;
      const long port = colon == std::string::npos ? -1 : std::strtol(text.c_str() + colon + 1, &end, 10);
      if (port < 0 || port > 65535 || end == nullptr || *end != '\0') {
        std::fprintf(stderr, "p2p_service: bad address %s\n", text.c_str());
        return 2;
      }
      options.bind_ip = text.substr(0, colon);
      options.port = static_cast<uint16_t>(port);
    } else {
      std::fprintf(stderr, "usage: %s [--listen IP:PORT]\n", argv[0]);
      return 2;
    }
  }
  p2p::RendezvousService service(options);
  if (!service.Start()) {
    std::fprintf(stderr, "p2p_service: cannot listen on %s:%u\n", options.bind_ip.c_str(), options.port);
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("p2p_service: listening on %s\n", service.address().c_str());
  std::fflush(stdout);
  while (!g_stop) pause();
  service.Stop();
  return 0;
}
