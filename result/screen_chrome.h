#pragma once
// What the result, share and "My Videos" screens share: the app's accent colour, a white page,
// an accent "Back" button at the top left and a centred accent title.
#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace vf::platform {
class Button;
}

namespace vf::result {

inline const QColor kAccent = QColor::fromRgbF(178 / 255.0f, 2 / 255.0f, 142 / 255.0f, 1.0f);

// Gives `screen` a white page.
void paintPageWhite(QWidget* screen);
// The "Back" button (object name "backButton"), in the accent colour; the caller connects it.
platform::Button* makeBackButton(QWidget* screen);
// The screen's title in the accent colour, centred, in Poppins 18.
QLabel* makeTitleLabel(const QString& title, const QString& objectName, QWidget* screen);

}  // namespace vf::result
