// KvPlayer, the local file player: one window that plays one local
// recording at a time. It takes no arguments and keeps no settings.
#include <QApplication>

#include "player_app.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("KvPlayer"));
  CPlayerApp app;
  return app.InitInstance();
}
