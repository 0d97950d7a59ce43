/*
 * Builds the page background, back button and title that several screens share. Both widgets are
 * made as children of the given screen, so Qt deletes them with it, and neither gets a geometry
 * here: the calling screen has to place them.
 */
#include "result/screen_chrome.h"

#include "platform/bundle.h"
#include "platform/button.h"

#include <QLabel>
#include <QPalette>

namespace vf::result {

void paintPageWhite(QWidget* screen) {
    // Without the automatic fill a child widget would not paint its Window colour, and the palette
    // change alone would not show.
    screen->setAutoFillBackground(true);
    QPalette pal = screen->palette();
    pal.setColor(QPalette::Window, Qt::white);
    screen->setPalette(pal);
}

platform::Button* makeBackButton(QWidget* screen) {
    auto* back = new platform::Button(screen);
    back->setObjectName(QStringLiteral("backButton"));
    back->setTitle(QStringLiteral("Back"));
    back->setTitleColor(kAccent);
    return back;
}

QLabel* makeTitleLabel(const QString& title, const QString& objectName, QWidget* screen) {
    auto* label = new QLabel(title, screen);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(platform::Bundle::main().fontNamed(QStringLiteral("Poppins-Regular"), 18));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, kAccent);
    label->setPalette(pal);
    return label;
}

}  // namespace vf::result
