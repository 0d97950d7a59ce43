// Test entry for the editor screens: a QApplication on the offscreen platform, then GoogleTest.
#include "ads/ad_settings.h"
#include "platform/modal_transition.h"

#include <QApplication>

#include <gtest/gtest.h>

#include "testsupport/leave_tests.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vf::platform::setModalAnimationMilliseconds(30);  // animated, as users see it, but short
    // These suites follow the editor's own flow to the result screen: no ad stands before it
    // (ads/tests covers the editor with its full-screen ad).
    vf::ads::setAdUnitIDsForProcess(QString(), QString());
    testing::InitGoogleTest(&argc, argv);
    vf::test::leaveTests(RUN_ALL_TESTS());
}
