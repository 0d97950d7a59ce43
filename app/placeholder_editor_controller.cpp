/*
 * Shows the name of a picked movie and a Back button that dismisses the screen. The constructor
 * builds both widgets, but the name is read from editurl just once, in viewDidLoad, so editurl has
 * to be set before the view loads; a later change leaves the label as it was.
 */
#include "app/placeholder_editor_controller.h"

#include "app/first_page_controller.h"
#include "platform/button.h"
#include "platform/screen.h"

#include <QFileInfo>
#include <QLabel>

namespace vf::app {

PlaceholderEditorController::PlaceholderEditorController(QWidget* parent) : ViewController(parent) {
    fileLabel = new QLabel(this);
    fileLabel->setAlignment(Qt::AlignCenter);
    fileLabel->setWordWrap(true);
    QFont f = fileLabel->font();
    f.setPixelSize(17);
    fileLabel->setFont(f);
    // Made after the label, so it is stacked above it. The label spans the full height, this
    // corner included, and a button beneath it would get no clicks.
    backButton = new platform::Button(this);
    backButton->setTitle(QStringLiteral("\u2039 Back"));
    backButton->setTitleColor(kAccentColor);
    QFont bf = backButton->font();
    bf.setPixelSize(17);
    backButton->setFont(bf);
    connect(backButton, &QAbstractButton::clicked, this, [this] { backClick(backButton); });
}

void PlaceholderEditorController::viewDidLoad() {
    ViewController::viewDidLoad();
    // A local file shows as its bare name, so /tmp/clip.mov gives "clip.mov"; another URL shows
    // whole, and an empty one becomes "No movie".
    const QString name = editurl.isLocalFile() ? QFileInfo(editurl.toLocalFile()).fileName() : editurl.toString();
    fileLabel->setText(name.isEmpty() ? QStringLiteral("No movie") : name);
}

void PlaceholderEditorController::backClick(QObject* sender) {
    (void)sender;
    dismissViewControllerAnimated(true);
}

void PlaceholderEditorController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    const int top = platform::Screen::mainScreen().statusBarHeight();
    backButton->setGeometry(8, top, 90, 44);
    fileLabel->setGeometry(24, 0, width() - 48, height());
}

}  // namespace vf::app
