// The modal progress indicator: covers its view, blocks taps, shows its label, goes away.
#include "platform/progress_indicator.h"
#include "platform/tests/ui_helpers.h"
#include "testsupport/qt_printers.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vf::platform {
namespace {

TEST(ProgressIndicatorTest, CoversTheViewBlocksTapsAndHides) {
    QWidget view;
    view.resize(375, 667);
    auto* button = new QPushButton("Apply", &view);
    button->setGeometry(150, 300, 80, 40);
    int taps = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++taps; });
    view.show();

    EXPECT_EQ(ProgressIndicator::showAddedTo(nullptr, true), nullptr);
    ProgressIndicator* hud = ProgressIndicator::showAddedTo(&view, true);
    ASSERT_NE(hud, nullptr);
    hud->setLabelText("Please Wait");
    hud->setLabelColor(Qt::black);
    hud->setMinSize({150, 100});
    EXPECT_EQ(hud->geometry(), view.rect());
    EXPECT_GE(hud->boxGeometry().width(), 150);
    EXPECT_GE(hud->boxGeometry().height(), 100);
    EXPECT_TRUE(view.rect().contains(hud->boxGeometry()));
    EXPECT_EQ(hud->findChild<QLabel*>()->text(), "Please Wait");
    EXPECT_EQ(ProgressIndicator::indicatorFor(&view), hud);

    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(190, 320));
    EXPECT_EQ(taps, 0) << "the covered view gets no taps";

    view.resize(320, 480);
    EXPECT_EQ(hud->geometry(), view.rect()) << "it follows its view's size";

    QPointer<ProgressIndicator> guard(hud);
    EXPECT_TRUE(ProgressIndicator::hideFor(&view, true));
    EXPECT_EQ(ProgressIndicator::indicatorFor(&view), nullptr);
    EXPECT_FALSE(ProgressIndicator::hideFor(&view, true));
    ASSERT_TRUE(test::waitUntil([&] { return guard.isNull(); }));
    button->click();
    EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace vf::platform
