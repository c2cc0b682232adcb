// KvPlayer, the local file player: one window that plays one local
// recording at a time. It takes no arguments and keeps no settings.
#include <QApplication>

#include "player_app.h"
#include "test_probe/leak_check.h"

int main(int argc, char** argv) {
  int result = 0;
  {
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KvPlayer"));
    CPlayerApp app;
    result = app.InitInstance();
  }
  palomer::CheckLeaksBeforeLibraryTeardown();
  return result;
}
