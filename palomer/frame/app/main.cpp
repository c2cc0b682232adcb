// Palomer: central management of video-surveillance devices.
#include <QApplication>

#include "frame/app/app.h"
#include "test_probe/leak_check.h"

int main(int argc, char** argv) {
  int result = 0;
  {
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Palomer"));
    QApplication::setQuitOnLastWindowClosed(false);
    CBrenvikApp app;
    result = app.InitInstance();
  }
  palomer::CheckLeaksBeforeLibraryTeardown();
  return result;
}
