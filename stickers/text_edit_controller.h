#pragma once
// The text entry screen: one text field with the caption text, Back and Done.
//
// The presenter sets `textstr` (the text the field opens with; empty gives an empty field) and
// `parent` (the editor, a KorObjectProtocol, not retained) before the screen loads. The field
// has the keyboard focus as soon as the screen shows. Done hands the field's text to the
// parent (`gettext`) and then asks it to close this screen (`didfinishObjectViewController`);
// with no parent, or one that has gone, Done does nothing. Back closes the screen and hands
// nothing back.
#include "platform/view_controller.h"

#include <QPointer>
#include <QString>

class QPlainTextEdit;
class QLabel;

namespace vf::platform {
class Button;
}

namespace vf::stickers {

class TextEditController : public platform::ViewController {
    Q_OBJECT
    Q_PROPERTY(QString textstr MEMBER textstr)
    Q_PROPERTY(QObject* parent READ parentController WRITE setParentController)
public:
    explicit TextEditController(QWidget* parent = nullptr);

    // Inputs.
    QString textstr;
    QObject* parentController() const { return parent_.data(); }
    void setParentController(QObject* editor) { parent_ = editor; }

    // Views.
    QPlainTextEdit* texteditable = nullptr;
    platform::Button* backButton = nullptr;
    platform::Button* doneButton = nullptr;
    QLabel* titleLabel = nullptr;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // Actions.
    void textbackbutton(QObject* sender);
    void textdonebutton(QObject* sender);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QObject> parent_;
};

}  // namespace vf::stickers
