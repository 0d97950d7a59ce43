#include "stickers/text_edit_controller.h"

#include "platform/key_commands.h"
#include <QLabel>
#include <QPlainTextEdit>

#include "editor/kor_object_protocol.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/screen.h"

namespace vf::stickers {

namespace {
const QColor kAccent(178, 2, 142);
constexpr int kBarHeight = 44;
}  // namespace

TextEditController::TextEditController(QWidget* parent) : ViewController(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    backButton = new platform::Button(this);
    backButton->setObjectName(QStringLiteral("backButton"));
    backButton->setTitle(QStringLiteral("Back"));
    backButton->setTitleColor(kAccent);
    connect(backButton, &QAbstractButton::clicked, this, [this] { textbackbutton(backButton); });

    doneButton = new platform::Button(this);
    doneButton->setObjectName(QStringLiteral("doneButton"));
    doneButton->setTitle(QStringLiteral("Done"));
    doneButton->setTitleColor(kAccent);
    QFont bold = doneButton->font();
    bold.setBold(true);
    doneButton->setFont(bold);
    connect(doneButton, &QAbstractButton::clicked, this, [this] { textdonebutton(doneButton); });

    titleLabel = new QLabel(QStringLiteral("Text"), this);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setFont(platform::Bundle::main().fontNamed(QStringLiteral("Poppins-Regular"), 17));

    texteditable = new QPlainTextEdit(this);
    texteditable->setObjectName(QStringLiteral("texteditable"));
    texteditable->setAccessibleName(QStringLiteral("Caption text"));
    // Typed with the caption's own font, so what the user sees is what the caption shows; the
    // platform's text engine takes scripts, emoji and right-to-left text as they come.
    texteditable->setFont(platform::Bundle::main().fontNamed(QStringLiteral("IowanOldStyle-BoldItalic"), 20));
    texteditable->setFrameShape(QFrame::NoFrame);
    QPalette fieldPal = texteditable->palette();
    fieldPal.setColor(QPalette::Base, QColor(245, 245, 247));
    fieldPal.setColor(QPalette::Text, Qt::black);
    texteditable->setPalette(fieldPal);
}

void TextEditController::viewDidLoad() {
    ViewController::viewDidLoad();
    platform::addKeyCommand(this, QKeySequence(Qt::Key_Escape), QStringLiteral("Back"),
                            [this] { platform::pressControl(backButton); });
    platform::addKeyCommand(this, QKeySequence(Qt::CTRL | Qt::Key_Return), QStringLiteral("Done"),
                            [this] { platform::pressControl(doneButton); });
    texteditable->setPlainText(textstr);
    texteditable->moveCursor(QTextCursor::End);
    texteditable->setFocus(Qt::OtherFocusReason);
}

void TextEditController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Focus again once on screen: a window that was not active yet drops the first request.
    texteditable->setFocus(Qt::OtherFocusReason);
}

void TextEditController::textbackbutton(QObject* sender) {
    (void)sender;
    dismissViewControllerAnimated(true);
}

void TextEditController::textdonebutton(QObject* sender) {
    (void)sender;
    // The editor is held weakly: when it is gone there is nobody to hand the text to.
    QPointer<QObject> target = parent_;
    auto* editor = qobject_cast<editor::KorObjectProtocol*>(target.data());
    if (!editor) return;
    editor->gettext(texteditable->toPlainText());
    // gettext may have closed the editor; ask only one that is still there.
    if (target) editor->didfinishObjectViewController(this);
}

void TextEditController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    const int w = width();
    const int top = platform::Screen::mainScreen().statusBarHeight();
    backButton->setGeometry(8, top, 72, kBarHeight);
    doneButton->setGeometry(w - 80, top, 72, kBarHeight);
    titleLabel->setGeometry(88, top, std::max(0, w - 176), kBarHeight);
    const int fieldTop = top + kBarHeight + 8;
    texteditable->setGeometry(12, fieldTop, std::max(0, w - 24), std::max(0, std::min(220, height() - fieldTop - 12)));
}

}  // namespace vf::stickers
