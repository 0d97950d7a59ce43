// Test entry for the platform suites: a QApplication on the offscreen platform, then GoogleTest.
#include "platform/modal_transition.h"

#include <QApplication>

#include <gtest/gtest.h>

#include "testsupport/leave_tests.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Keep transitions animated (the code path users get) but short.
    vf::platform::setModalAnimationMilliseconds(30);
    testing::InitGoogleTest(&argc, argv);
    vf::test::leaveTests(RUN_ALL_TESTS());
}
