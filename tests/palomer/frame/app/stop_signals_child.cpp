// A program whose window's thread never goes back to its event loop once
// it has said "ready": the stop signals are caught and noted, and nothing
// acts on them. It says "woke" each time a handled signal wakes it.
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>

#include "frame/app/stop_signals.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  palomer::StopSignals caught([](int signal) { std::printf("stop %d\n", signal); });
  if (!caught.Installed()) return 2;
  std::puts("ready");
  std::fflush(stdout);
  for (;;) {
    ::pause();
    std::puts("woke");
    std::fflush(stdout);
  }
}
