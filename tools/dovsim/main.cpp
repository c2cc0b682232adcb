// dovsim: one simulated device of the multicast search, to run by hand in
// a private network namespace. It answers searches until SIGINT or SIGTERM.
//   dovsim [--ip A] [--id ID] [--name N] [--model M] [--http-port P]
//          [--mac M] [--cams N] [--announce]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pthread.h>
#include <signal.h>

#include "dov_device_sim.h"

int main(int argc, char** argv) {
  dovsim::DeviceDescription d{"10.99.0.2", "255.255.255.0", "00:11:22:33:44:55", "10.99.0.1",
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef", "JW_IPC", "1.0.0", "camera", "80", 1};
  bool announce = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    auto take = [&](std::string& field) {
      if (!v) return false;
      field = v;
      ++i;
      return true;
    };
    bool ok = true;
    if (a == "--ip") ok = take(d.ip);
    else if (a == "--id") ok = take(d.device_id);
    else if (a == "--name") ok = take(d.name);
    else if (a == "--model") ok = take(d.model);
    else if (a == "--http-port") ok = take(d.http_port);
    else if (a == "--mac") ok = take(d.mac);
    else if (a == "--cams" && v) d.camera_count = std::atoi(argv[++i]);
    else if (a == "--announce") announce = true;
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "usage: dovsim [--ip A] [--id ID] [--name N] [--model M] [--http-port P] [--mac M] [--cams N] [--announce]\n");
      return 2;
    }
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  dovsim::DovDeviceSim sim(d);
  if (!sim.Start()) {
    std::perror("dovsim: cannot join the search group");
    return 1;
  }
  if (announce) sim.Announce("1");
  std::printf("READY %s\n", d.ip.c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  return 0;
}
