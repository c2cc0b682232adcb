// The live-view tests run in a Qt application of their own, in English.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  setenv("PALOMER_LANGUAGE", "0", 1);
  unsetenv("PALOMER_ADMIN_PASSWORD");
  unsetenv("PALOMER_TEST_PROBE");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
