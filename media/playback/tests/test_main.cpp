#include <gtest/gtest.h>

#include "testsupport/leave_tests.h"

#include <QGuiApplication>

int main(int argc, char** argv) {
    // Test discovery runs without the test environment: never look for a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // fonts need the GUI application object
    ::testing::InitGoogleTest(&argc, argv);
    vf::test::leaveTests(RUN_ALL_TESTS());
}
