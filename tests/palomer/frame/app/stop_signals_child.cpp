// A program whose stop never ends it: its window's thread reads the stop
// signals (saying "stop <signal>" for the first) but carries out no stop,
// as a window's thread that waits for ever elsewhere does not. It says
// "ready" once the signals are caught. Given "exit", it then asks a stop
// itself, as Exit does (starting the stop's hard end), and says "stop
// exit".
#include <poll.h>

#include <QCoreApplication>
#include <cstdio>
#include <string_view>

#include "base_services/stop_hard_end.h"
#include "frame/app/stop_signals.h"

int main(int argc, char** argv) {
  palomer::StopHardEnd hard_end;
  QCoreApplication app(argc, argv);
  palomer::StopSignals caught([](int signal) {
    std::printf("stop %d\n", signal);
    std::fflush(stdout);
  });
  if (!caught.Installed()) return 2;
  std::puts("ready");
  std::fflush(stdout);
  if (argc > 1 && std::string_view(argv[1]) == "exit") {
    if (!palomer::StopHardEnd::Start(palomer::StopHardEnd::Clock::now(), palomer::StopHardEnd::kExitStatus)) return 3;
    std::puts("stop exit");
    std::fflush(stdout);
  }
  for (;;) {
    caught.Caught();
    ::poll(nullptr, 0, 10);
  }
}
