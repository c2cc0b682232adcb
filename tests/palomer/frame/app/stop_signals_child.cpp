// A program whose stop never ends it: its window's thread reads the stop
// signals (saying "stop <signal>" for the first) but carries out no stop,
// as a window's thread that waits for ever elsewhere does not. It says
// "ready" once the signals are caught.
#include <poll.h>

#include <QCoreApplication>
#include <cstdio>

#include "frame/app/stop_signals.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  palomer::StopSignals caught([](int signal) {
    std::printf("stop %d\n", signal);
    std::fflush(stdout);
  });
  if (!caught.Installed()) return 2;
  std::puts("ready");
  std::fflush(stdout);
  for (;;) {
    caught.Caught();
    ::poll(nullptr, 0, 10);
  }
}
