// Test entry for the app's screens: a QApplication on the offscreen platform, then GoogleTest.
#include "platform/modal_transition.h"

#include <QApplication>

#include <gtest/gtest.h>

#include "testsupport/leave_tests.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vf::platform::setModalAnimationMilliseconds(30);  // animated, as users see it, but short
    testing::InitGoogleTest(&argc, argv);
    vf::test::leaveTests(RUN_ALL_TESTS());  // the result screens play sound
}
