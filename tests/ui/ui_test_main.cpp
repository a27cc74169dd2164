// Test program of ui/: one application for all tests, the program's own, on the offscreen
// platform unless the caller chose another (the test runner sets QT_QPA_PLATFORM=offscreen;
// test discovery at build time does not, and must not need a display).
#include <gtest/gtest.h>

#include "ui/common/zan_application.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  zan::ZanApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
