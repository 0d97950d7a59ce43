#pragma once
// The home screen: a full-screen background, the gallery and camera buttons that pick or
// record a movie, and the more-apps button. A finished pick goes to the main editor
// ("EditVideoController", input `editurl`), presented over this screen.
#include "platform/picker/image_picker_controller.h"
#include "platform/view_controller.h"

#include <QColor>
#include <QLabel>
#include <QUrl>

namespace vf::platform {
class Button;
class ImageView;
}  // namespace vf::platform

namespace vf::app {

// The app's accent colour: titles of the home, trim and share screens.
inline const QColor kAccentColor = QColor::fromRgbF(178 / 255.0f, 2 / 255.0f, 142 / 255.0f, 1.0f);

class FirstPageController : public platform::ViewController, public platform::ImagePickerControllerDelegate {
    Q_OBJECT
public:
    explicit FirstPageController(QWidget* parent = nullptr);

    // Views, as laid out on the home scene.
    platform::ImageView* homeBg = nullptr;
    platform::Button* probtn = nullptr;
    platform::Button* galleryButton = nullptr;
    platform::Button* cameraButton = nullptr;
    platform::Button* myVideosButton = nullptr;  // the movies the editor wrote ("My Videos")
    // Over the play badge painted on the background's front card: plays the sample movie.
    platform::Button* playSampleButton = nullptr;

    // The movie most recently picked or recorded; empty until then.
    QUrl myurl;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void prepareForSegue(platform::StoryboardSegue& segue, QObject* sender) override;

    // Actions.
    void videoEditAction(QObject* sender);
    void captureBtnaction(QObject* sender);
    void probtnaction(QObject* sender);
    void myVideosAction(QObject* sender);
    void playSampleAction(QObject* sender);

    void imagePickerControllerDidFinishPickingMediaWithInfo(platform::ImagePickerController* picker,
                                                            const QVariantMap& info) override;

    // A movie from outside the picker (the command line, a later start of the app): it goes to
    // the editor as a pick does, in place of whatever is shown over this screen. While an editor
    // is open the user is asked first, as its edits would be lost. A file that is not a movie the
    // app can read gets a message here instead.
    void openMovie(const QUrl& movie);
    // A movie dropped here: copied into the photo library, then opened as a pick is.
    void importAndOpen(const QString& file);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;

private:
    void presentEditor();
    void replaceShownScreensWithEditor();
    bool isEditorShown() const;
    void showMovieProblem(const QString& title, const QString& why);
    void showDropHint(bool shown);
    QLabel* dropHint_ = nullptr;  // over the screen while a file is dragged over it
    void layoutViews();
};

}  // namespace vf::app
