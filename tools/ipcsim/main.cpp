// ipcsim: the camera simulator as a program, for trying the camera library
// and the main program by hand. Listens on 127.0.0.1 only.
//   ipcsim [--port N] [--nvr] [--channels N] [--user NAME] [--password PW]
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ipc_sim.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  ipcsim::Options options;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--port" && has_value) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--nvr") {
      options.nvr = true;
    } else if (arg == "--channels" && has_value) {
      options.channels = std::atoi(argv[++i]);
    } else if (arg == "--user" && has_value) {
      options.admin_user = argv[++i];
    } else if (arg == "--password" && has_value) {
      options.admin_password = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--port N] [--nvr] [--channels N] [--user NAME] [--password PW]\n",
                   argv[0]);
      return 2;
    }
  }
  if (port < 0 || port > 65535) {
    std::fprintf(stderr, "ipcsim: bad port %d\n", port);
    return 2;
  }
  ipcsim::IpcSim sim(options);
  if (!sim.Start(static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "ipcsim: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("ipcsim: %s with %d channel(s) listening on 127.0.0.1:%u\n", options.nvr ? "NVR" : "camera",
              options.channels, sim.port());
  std::fflush(stdout);
  while (!g_stop) pause();
  sim.Stop();
  return 0;
}
