// The toast banner, the strict number reading and the default size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QPointer>
#include <QSequentialAnimationGroup>

#include <cmath>

#include "engine/reel_constant.h"
#include "engine/reel_toast.h"
#include "platform/window.h"

namespace vf::engine {
namespace {

TEST(NumberReading, TheWholeStringMustBeANumberInTheCLocale) {
    // Whatever the user's locale says, a decimal point is a point and nothing may trail.
    const QLocale previous;
    // German reads a comma as the decimal sign and a point as the thousands mark. With it as the
    // default, reading by the default locale would take "1,5" for a number, so that case shows the
    // readers ignore the default.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"1.5", 1.5},
        {"-2", -2.0},
        {"1e3", 1000.0},
        {"0", 0.0},
        {"1.5s", std::nullopt},
        {"", std::nullopt},
        {" 1.5", std::nullopt},
        {"1.5 ", std::nullopt},
        {"1,5", std::nullopt},
        {"1,000", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1e400", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both readers get the same text and must agree on whether it is a number. The float
        // reader is stricter in one way, the range, which is checked after the loop.
        const auto d = toDouble(QString::fromUtf8(c.text));
        const auto f = toFloat(QString::fromUtf8(c.text));
        // The comparison of presence has to be fatal, because the branch below dereferences the
        // value.
        ASSERT_EQ(d.has_value(), c.value.has_value());
        if (c.value) {
            EXPECT_DOUBLE_EQ(*d, *c.value);
            ASSERT_TRUE(f.has_value());
            EXPECT_FLOAT_EQ(*f, float(*c.value));
        } else {
            EXPECT_FALSE(f.has_value());
        }
    }
    // Too big for a float, fine for a double.
    EXPECT_FALSE(toFloat(QStringLiteral("1e300")).has_value());
    EXPECT_TRUE(toDouble(QStringLiteral("1e300")).has_value());
    // The default locale belongs to the whole process, so it is put back for the tests that run
    // later in the same program.
    QLocale::setDefault(previous);
}

TEST(Constants, DefaultSizeAndMessages) {
    EXPECT_EQ(defaultSize(), QSize(1920, 1080));
    const ReelConstant constants;
    EXPECT_EQ(constants.Itrim, QStringLiteral("cropW"));
    EXPECT_EQ(constants.withinthree, QStringLiteral("Please select video duration within 4 minits"));
}

// Gives each test a visible key window of 375 x 667, which becomes the parent of the toasts. The
// positions expected in the tests are worked out from that width.
class ToastTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = new platform::Window();
        window_->resize(375, 667);
        window_->makeKeyAndVisible();
    }
    // Child widgets go with their parent, so toasts still up at the end of a test are deleted here
    // too. If the window is already gone the QPointer is null and the delete does nothing.
    void TearDown() override { delete window_.data(); }

    QPointer<platform::Window> window_;
};

TEST_F(ToastTest, SpringsInFromBeyondTheRightEdgeRestsFadesAndGoes) {
    // A QPointer turns null when the toast is destroyed, which is how the end of the test sees
    // that it has gone.
    QPointer<ToastLabel> toast =
        ReelToast::showNegativeMessage(QStringLiteral("The movie could not be read."));
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->parentWidget(), window_.data());
    // The bar starts at x = 375, the width of the window, so its left edge is just out of sight.
    EXPECT_EQ(toast->geometry(), QRect(375, 40, 372, 44));
    EXPECT_EQ(toast->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(toast->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_TRUE(toast->isVisible());

    auto* animation = toast->animation();
    ASSERT_NE(animation, nullptr);
    // In milliseconds: at rest by 2000, still whole at 3999, fading at 5000, gone after 6000. The
    // test sets the time by hand and so never waits for the real six seconds.
    EXPECT_EQ(animation->totalDuration(), 6000);
    animation->setCurrentTime(1000);  // springing: past its place at some point, never gone far
    animation->setCurrentTime(2000);
    EXPECT_EQ(toast->geometry(), QRect(0, 40, 372, 44));
    EXPECT_DOUBLE_EQ(toast->alpha(), 1.0);
    animation->setCurrentTime(3999);  // resting
    EXPECT_EQ(toast->pos(), QPoint(0, 40));
    EXPECT_DOUBLE_EQ(toast->alpha(), 1.0);
    animation->setCurrentTime(5000);  // fading
    EXPECT_GT(toast->alpha(), 0.0);
    EXPECT_LT(toast->alpha(), 1.0);
    animation->setCurrentTime(6000);
    // A deferred delete is carried out when its event is delivered. No event loop runs in this
    // test, so the event is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(toast.isNull());
}

TEST_F(ToastTest, PositiveIsGreenAndALongMessageShrinksWithinTheBar) {
    QPointer<ToastLabel> shortToast = ReelToast::showPositiveMessage(QStringLiteral("Saved"));
    ASSERT_TRUE(shortToast);
    EXPECT_EQ(shortToast->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_DOUBLE_EQ(shortToast->fittedPointSize(), 16.0);

    QString longText;
    // Twelve times 43 characters makes 516, far too many for a bar of 372 x 44 at 16 points.
    for (int i = 0; i < 12; ++i) longText += QStringLiteral("Another video editor action is processing. ");
    QPointer<ToastLabel> longToast = ReelToast::showNegativeMessage(longText);
    ASSERT_TRUE(longToast);
    EXPECT_EQ(longToast->height(), 44);
    EXPECT_LT(longToast->fittedPointSize(), 16.0);
    // Toasts do not queue: both are up at once.
    EXPECT_TRUE(shortToast->isVisible());
    EXPECT_TRUE(longToast->isVisible());

    // An empty message still shows the bar.
    QPointer<ToastLabel> empty = ReelToast::showNegativeMessage(QString());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->geometry(), QRect(375, 40, 372, 44));
}

}  // namespace
}  // namespace vf::engine
