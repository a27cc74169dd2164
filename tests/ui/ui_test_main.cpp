// Test program of ui/: one QApplication for all tests, on the offscreen platform unless the
// caller chose another (the test runner sets QT_QPA_PLATFORM=offscreen; test discovery at build
// time does not, and must not need a display).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
