#pragma once
// Taps on a screen as a person makes them: at the centre of the control as the window shows it,
// delivered by the window to whatever widget lies at that point. A control covered by another
// widget (even an invisible one that still takes input) does not receive the tap, and the test
// says what covers it.
//
//   tap(screen->shareButton);                   // fails the test when Share cannot be reached
//   EXPECT_TRUE(reachable(screen->shareButton)) << whatCovers(screen->shareButton);
#include <QPoint>
#include <QString>

#include <source_location>

class QWidget;

namespace vf::test {

// Why a tap at the centre of `control`, on the screen as it is now, would not reach it, in one
// line, or an empty string when it would: its window is not shown, it is hidden or out of the
// window, or another widget lies over its centre. Nothing is shown, scrolled or laid out.
QString whatCovers(const QWidget* control);
// The same for a tap at `point` in the control's own coordinates.
QString whatCovers(const QWidget* control, QPoint point);
bool reachable(const QWidget* control);

// Shows the control's window when it is not (and lets it lay out), lets the animations that
// move the control or views over it (a panel sliding in, or away from a tool bar) come to their
// end, scrolls a strip
// the control sits in until it is in view (as a person swipes), and sends a left press and
// release through the window at the control's centre. When the control is not what the window finds there, the
// calling test fails with what covers it; the tap still goes where a person's would. Returns
// whether the control was reached.
bool tap(QWidget* control, std::source_location at = std::source_location::current());
// The same at `point` in the control's own coordinates.
bool tapAt(QWidget* control, QPoint point, std::source_location at = std::source_location::current());

// A tap at the control's centre where it is right now, while it may still be moving (a second
// tap on a button that is already leaving).
bool tapWhileMoving(QWidget* control, std::source_location at = std::source_location::current());

// "ClassName objectName "title"": how the messages name a widget.
QString describeWidget(const QWidget* widget);

}  // namespace vf::test
