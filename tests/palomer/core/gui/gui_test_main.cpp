// The window tests run in a Qt application of their own, in English.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "test_probe/leak_check.h"

int main(int argc, char** argv) {
  setenv("PALOMER_LANGUAGE", "0", 1);
  unsetenv("PALOMER_ADMIN_PASSWORD");
  unsetenv("PALOMER_TEST_PROBE");
  int result = 0;
  {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  palomer::CheckLeaksBeforeLibraryTeardown();
  return result;
}
