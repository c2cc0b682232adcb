// Palomer: central management of video-surveillance devices.
#include <QApplication>

#include "core/app/app.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Palomer"));
  QApplication::setQuitOnLastWindowClosed(false);
  CBrenvikApp app;
  return app.InitInstance();
}
