#pragma once
// The movie picker: the photo library's movies in a grid, newest first, each with its
// thumbnail and duration. Tapping one hands its library file to the delegate; Import copies
// a movie file from disk into the library; a movie file dropped on the picker is imported and
// picked at once; Cancel asks the delegate, whose default dismisses the picker. Presented like any screen; the presenter keeps nothing of it.
#include "platform/navigation_controller.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <filesystem>

#include <functional>
#include <memory>

namespace vf::photos {
class PhotoLibrary;
}

namespace vf::platform {

class CameraView;
class ImagePickerController;

// Info keys of a finished pick.
inline const QString kImagePickerMediaURL = QStringLiteral("UIImagePickerControllerMediaURL");    // QUrl
inline const QString kImagePickerMediaType = QStringLiteral("UIImagePickerControllerMediaType");  // QString
inline const QString kMediaTypeMovie = QStringLiteral("public.movie");

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController* picker,
                                                                    const QVariantMap& info) = 0;
    // Default: dismisses the picker, animated.
    virtual void imagePickerControllerDidCancel(ImagePickerController* picker);
};

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };
enum class ImagePickerQuality { High = 0, Medium = 1, Low = 2 };

class ImagePickerController : public NavigationController {
    Q_OBJECT
public:
    ImagePickerController();
    ~ImagePickerController() override;

    // The photo library is always there; the camera only when one is configured or a video
    // capture device exists (configuredCameraSource in camera_view.h), or when the camera setting
    // cannot be used (the camera screen says why).
    static bool isSourceTypeAvailable(ImagePickerSourceType type);

    ImagePickerSourceType sourceType() const { return sourceType_; }
    void setSourceType(ImagePickerSourceType type) { sourceType_ = type; }
    QStringList mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(const QStringList& types) { mediaTypes_ = types; }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    ImagePickerQuality videoQuality() const { return quality_; }
    void setVideoQuality(ImagePickerQuality quality) { quality_ = quality; }
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { editing_ = editing; }

    // Not owned.
    ImagePickerControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(ImagePickerControllerDelegate* delegate) { delegate_ = delegate; }

    // The library shown (default: the shared library). Set before the picker loads. The
    // picker shares it: an import still running when the picker goes keeps it open.
    void setPhotoLibrary(std::shared_ptr<photos::PhotoLibrary> library) { library_ = std::move(library); }

    // Chooses the file Import brings in (default: a file dialog); an empty path cancels.
    using FileChooser = std::function<QString(QWidget* parent)>;
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

    // The screen inside the picker that holds the grid (for reading the view tree).
    ViewController* gridScreen() const;
    // The camera, for a picker whose source is the camera, once it has loaded.
    CameraView* cameraView() const { return camera_; }

    void viewDidLoad() override;

    // Actions.
    void cancelAction();
    void importAction();
    // Picks the movie shown at `item` as a tap does.
    void pickItem(int item);
    // Copies `file` into the library, as Import does; then, with `pickWhenDone`, picks it.
    void importFile(const QString& file, bool pickWhenDone);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A recording is finished: it is added to the library and handed on as a pick.
    void cameraRecorded(const std::filesystem::path& movie, const QString& message);
    void finishPicking(const std::filesystem::path& movie);
    class MovieGridScreen;
    friend class MovieGridScreen;
    ImagePickerSourceType sourceType_ = ImagePickerSourceType::PhotoLibrary;
    QStringList mediaTypes_{QStringLiteral("public.image")};
    bool allowsEditing_ = false;
    ImagePickerQuality quality_ = ImagePickerQuality::Medium;
    bool editing_ = false;
    ImagePickerControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<photos::PhotoLibrary> library_;
    FileChooser chooser_;
    MovieGridScreen* grid_ = nullptr;
    CameraView* camera_ = nullptr;
    bool picked_ = false;
};

}  // namespace vf::platform
