// The player's window tests: one QApplication on the offscreen platform,
// the player's pictures and texts in place, and a folder of its own for
// the UI-text files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "player_app.h"
#include "player_texts.h"
#include "test_probe/leak_check.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int result = 0;
  {
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("KVPLAYER_HOME", home.path().toUtf8());
    CPlayerApp::Prepare();
    kvplayer::Texts().SelectLanguageFile({});
    result = RUN_ALL_TESTS();
  }
  palomer::CheckLeaksBeforeLibraryTeardown();
  return result;
}
