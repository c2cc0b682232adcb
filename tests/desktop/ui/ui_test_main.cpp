// The controls' tests run with one QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "test_probe/leak_check.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int result = 0;
  {
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  palomer::CheckLeaksBeforeLibraryTeardown();
  return result;
}
