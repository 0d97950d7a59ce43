#pragma once
// How the trim, sticker and text entry screens report to the main editor. A child holds the
// editor as its `parent` (not owned: keep it in a QPointer<QObject> and qobject_cast it to
// this interface). The editor passes itself as the "parent" property of the child before it
// is presented.
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

namespace vf::platform {
class ViewController;
}

namespace vf::editor {

class KorObjectProtocol {
public:
    virtual ~KorObjectProtocol() = default;
    // The child is finished: the editor dismisses it.
    virtual void didfinishObjectViewController(platform::ViewController* controller) = 0;
    // A new movie for the editor (it becomes the current movie).
    virtual void geturl(const QUrl& url) = 0;
    virtual void getimage(const QImage& image) = 0;
    // A caption text typed by the user.
    virtual void gettext(const QString& text) = 0;
};

// The effects editor's result: the URL of the movie it rendered. It is passed as the
// "delegate" property of the effects editor.
class SenderViewControllerDelegate {
public:
    virtual ~SenderViewControllerDelegate() = default;
    virtual void messageDataWithData(const QUrl& url) = 0;
};

}  // namespace vf::editor

Q_DECLARE_INTERFACE(vf::editor::KorObjectProtocol, "vf.editor.KorObjectProtocol")
Q_DECLARE_INTERFACE(vf::editor::SenderViewControllerDelegate, "vf.editor.SenderViewControllerDelegate")
