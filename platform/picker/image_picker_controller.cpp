/*
 * Shows a library's movies in a grid, or a live camera, and hands the file of one chosen movie to
 * a delegate. Which of the two appears is settled in viewDidLoad, from the source type and library
 * set before it. Taps and dropped files go through pickItem, recordings through cameraRecorded,
 * and both end in finishPicking, which sets picked_; after that a cancel or a further pick does
 * nothing. Thumbnails and copies into the library are made on worker threads, and their results
 * are posted back to the main thread, where the movie list, the thumbnail cache and picked_ are
 * used.
 */
#include "platform/picker/image_picker_controller.h"

#include "platform/alert_controller.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/collection_view.h"
#include "platform/dispatch.h"
#include "platform/image_view.h"
#include "platform/key_commands.h"
#include "platform/log.h"
#include "platform/navigation_item.h"
#include "platform/photos/photo_library.h"
#include "platform/picker/camera_view.h"
#include "platform/picker/movie_grid_cell.h"
#include "platform/picker/movie_import.h"
#include "platform/picker/movie_thumbnail.h"
#include "platform/picker/shared_photo_library.h"

#include <QDateTime>
#include <QFileDialog>
#include <QLocale>
#include <QHash>
#include <QLabel>
#include <QDropEvent>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <vector>

namespace vf::platform {
namespace {

const QColor kTint(0, 122, 255);
const QString kCellIdentifier = QStringLiteral("movie");

// Three square columns, 2 points apart, as a photo library shows them.
class MovieGridLayout : public CollectionViewFlowLayout {
public:
    MovieGridLayout() {
        minimumLineSpacing = 2;
        minimumInteritemSpacing = 2;
    }
    QSizeF itemSize() const override {
        // The 4 is the two gaps of 2 between three columns: a grid 376 wide gives (376 - 4) / 3 =
        // 124 a side. Without a view, or before it has a width, the side is held at 0 rather than
        // going negative.
        const qreal w = collectionView() ? collectionView()->width() : 0;
        const qreal side = qMax<qreal>(0, (w - 4) / 3);
        return {side, side};
    }
};

Button* barButton(const QString& title, bool bold) {
    auto* b = new Button;
    b->setTitle(title);
    b->setTitleColor(kTint);
    QFont f = b->font();
    f.setPixelSize(17);
    if (bold) f.setWeight(QFont::DemiBold);
    b->setFont(f);
    return b;
}

}  // namespace

void ImagePickerControllerDelegate::imagePickerControllerDidCancel(ImagePickerController* picker) {
    picker->dismissViewControllerAnimated(true);
}

// The picker's one screen: the grid, or a message when there is nothing to show.
class ImagePickerController::MovieGridScreen : public ViewController,
                                               public CollectionViewDataSource,
                                               public CollectionViewDelegate {
public:
    // Only stores the picker and builds the views; nothing is read from the picker here, because
    // its constructor is still running when it creates this screen.
    explicit MovieGridScreen(ImagePickerController* picker)
        : picker_(picker),
          grid_(new CollectionView(std::make_unique<MovieGridLayout>(), this)),
          message_(new QLabel(this)) {
        grid_->registerCell(kCellIdentifier, [] { return new MovieGridCell; });
        grid_->setDataSource(this);
        grid_->setDelegate(this);
        message_->setAlignment(Qt::AlignCenter);
        message_->setWordWrap(true);
        QFont f = message_->font();
        f.setPixelSize(15);
        message_->setFont(f);
        QPalette pal = message_->palette();
        pal.setColor(QPalette::WindowText, QColor(142, 142, 147));
        message_->setPalette(pal);
        message_->hide();
    }

    CollectionView* grid() const { return grid_; }
    QLabel* messageLabel() const { return message_; }
    const std::vector<photos::Asset>& movies() const { return movies_; }

    // Fetches the whole list again and then reloads the grid in every case, so a library that
    // fails to open leaves an empty grid under the message instead of old cells over a cleared
    // list.
    void reload() {
        QString error;
        // The picker's own library comes first. The shared one is asked for only without it, and
        // only then can `error` be filled in.
        const std::shared_ptr<photos::PhotoLibrary> library = picker_->library_ ? picker_->library_ : sharedPhotoLibrary(&error);
        movies_.clear();
        if (!library) {
            showMessage(localizedString(QStringLiteral("Your videos could not be opened.")) + u'\n' + error);
        } else {
            movies_ = library->fetchMovies();
            if (movies_.empty()) {
                showMessage(localizedString(QStringLiteral("No Videos")) + QStringLiteral("\n\n") +
                            localizedString(QStringLiteral("Tap Import to add a movie from this computer.")));
            } else {
                message_->hide();
            }
        }
        grid_->reloadData();
    }

    int numberOfItemsInSection(CollectionView*, int) override { return int(movies_.size()); }

    CollectionViewCell* cellForItemAtIndexPath(CollectionView* view, int item) override {
        auto* cell = static_cast<MovieGridCell*>(view->dequeueReusableCellWithReuseIdentifier(kCellIdentifier, item));
        // The item is not range checked: movies_ must stay as it was when the grid last asked for
        // the item count, which is why reload changes the list and reloads the grid together.
        const photos::Asset& movie = movies_[size_t(item)];
        // The duration has to be set before the availability, since setAvailable(false) writes
        // "Unavailable" over the duration text.
        cell->setDuration(movie.duration);
        cell->setAvailable(movie.available);
        // A screen reader says what a thumbnail shows: the movie's length and when it came.
        cell->setDate(QDateTime::fromSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::seconds>(movie.creationDate.time_since_epoch()).count()));
        // Pictures are kept by identifier and not by position, because an import shifts the
        // positions of the movies after it.
        const QString id = QString::fromStdString(movie.localIdentifier);
        auto cached = thumbnails_.constFind(id);
        if (!movie.available) {
            // Its file is missing: nothing to take a picture of, and nothing to open.
            const QSize size = view->collectionViewLayout()->itemSize().toSize();
            // One placeholder serves all cells and is drawn again only when the rounded cell size
            // changes, as after a resize: a side of 123.67 becomes 124.
            if (placeholder_.size() != size) placeholder_ = placeholderThumbnail(size);
            // A movie whose file went missing after its thumbnail was made keeps showing that
            // thumbnail.
            cell->imageView()->setImage(cached != thumbnails_.constEnd() ? *cached : placeholder_);
        } else if (cached != thumbnails_.constEnd()) {
            cell->imageView()->setImage(*cached);
        } else {
            // The placeholder shows until the movie's own picture arrives.
            const QSize size = view->collectionViewLayout()->itemSize().toSize();
            if (placeholder_.size() != size) placeholder_ = placeholderThumbnail(size);
            cell->imageView()->setImage(placeholder_);
            requestThumbnail(id, movie.fileURL, size);
        }
        return cell;
    }

    void didSelectItemAtIndexPath(CollectionView*, int item) override { picker_->pickItem(item); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        ViewController::resizeEvent(event);
        grid_->setGeometry(rect());
        // Taking 80 off the bottom centres the message 40 points above the middle of the screen.
        message_->setGeometry(rect().adjusted(32, 0, -32, -80));
        // The camera view lies over the grid as a child of this screen and has no layout of its
        // own, so it is resized by hand. It is null for the library sources, and until viewDidLoad
        // creates it.
        if (picker_->camera_) picker_->camera_->setGeometry(rect());
    }

private:
    void showMessage(const QString& text) {
        message_->setText(text);
        message_->show();
        message_->raise();
    }

    // Thumbnails are made on a worker thread and set when they arrive, if the item is still shown.
    void requestThumbnail(const QString& id, const std::filesystem::path& file, QSize size) {
        // One request for each movie at a time: a cell scrolled away and back while its picture is
        // being made must not queue the same work again. The entry is removed when the picture
        // arrives.
        if (pending_.contains(id)) return;
        pending_.insert(id, true);
        // The worker only carries this guarded pointer. It is tested on the main thread, so a
        // picker closed in the meantime just drops the picture.
        QPointer<MovieGridScreen> self(this);
        // Before the grid has a width the cell size is empty, and a picture of no size would be
        // stored for good; 124 is the side of a cell in a grid 376 wide.
        const QSize pixels = size.isEmpty() ? QSize(124, 124) : size;
        dispatchAsyncGlobal(QueuePriority::Default, [self, id, file, pixels] {
            QImage thumb = movieThumbnail(file, pixels);
            dispatchAsyncMain([self, id, thumb] {
                if (!self) return;
                self->pending_.remove(id);
                self->thumbnails_.insert(id, thumb);
                // The position is looked up afresh, since the list may have been reloaded while
                // the worker ran. If the movie is gone or has no cell now, the picture still waits
                // in the cache for the next time it is shown.
                for (size_t i = 0; i < self->movies_.size(); ++i) {
                    if (QString::fromStdString(self->movies_[i].localIdentifier) != id) continue;
                    if (auto* cell = static_cast<MovieGridCell*>(self->grid_->cellForItemAtIndexPath(int(i))))
                        cell->imageView()->setImage(thumb);
                }
            });
        });
    }

    ImagePickerController* picker_;
    CollectionView* grid_;
    QLabel* message_;
    std::vector<photos::Asset> movies_;
    QHash<QString, QImage> thumbnails_;
    QHash<QString, bool> pending_;
    QImage placeholder_;
};

// The screen exists as soon as the picker does, so gridScreen() works before loading, but it stays
// unfilled until viewDidLoad.
ImagePickerController::ImagePickerController() : grid_(new MovieGridScreen(this)) {
    setAcceptDrops(true);
    pushViewController(grid_, false);
}

ImagePickerController::~ImagePickerController() = default;

ViewController* ImagePickerController::gridScreen() const { return grid_; }

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) {
    if (type == ImagePickerSourceType::Camera) {
        // A camera setting that cannot be used still opens the camera screen, which says why.
        QString problem;
        // Only a camera that is missing without any problem to report answers false.
        return configuredCameraSource(&problem).has_value() || !problem.isEmpty();
    }
    return true;
}

// Source type, library and delegate belong to the caller and are read from here on. The camera
// branch returns early, so a camera picker has no Import button, no arrow keys and no filled grid,
// only Cancel.
void ImagePickerController::viewDidLoad() {
    NavigationController::viewDidLoad();
    NavigationItem* item = grid_->navigationItem();
    auto* cancel = barButton(localizedString(QStringLiteral("Cancel")), false);
    connect(cancel, &QAbstractButton::clicked, this, &ImagePickerController::cancelAction);
    item->setLeftBarButtonItem(cancel);
    addKeyCommand(this, QKeySequence(Qt::Key_Escape), localizedString(QStringLiteral("Cancel")), [this] { cancelAction(); });
    if (sourceType_ == ImagePickerSourceType::Camera) {
        item->setTitle(localizedString(QStringLiteral("Camera")));
        QString problem;
        const std::optional<capture::CaptureSource> source = configuredCameraSource(&problem);
        if (!source) {
            // An empty problem means that no device was found; otherwise the text says what is
            // wrong with the setting. The message label is used directly because reload, which
            // normally sets it, does not run for a camera.
            grid_->messageLabel()->setText(problem.isEmpty() ? localizedString(QStringLiteral("No camera is connected."))
                                                             : problem);
            grid_->messageLabel()->show();
            return;
        }
        // The library is passed along for a recording still running when the view goes away. A
        // recording that ends normally comes back through `recorded` and is imported by
        // cameraRecorded instead.
        camera_ = new CameraView(*source, library_ ? library_ : sharedPhotoLibrary(), grid_);
        camera_->setGeometry(grid_->rect());
        camera_->show();
        camera_->recorded = [this](const std::filesystem::path& movie, const QString& message) {
            cameraRecorded(movie, message);
        };
        return;
    }
    item->setTitle(localizedString(QStringLiteral("Videos")));
    auto* import = barButton(localizedString(QStringLiteral("Import")), true);
    import->setObjectName(QStringLiteral("importButton"));
    connect(import, &QAbstractButton::clicked, this, &ImagePickerController::importAction);
    item->setRightBarButtonItem(import);
    addKeyCommand(this, QKeySequence::Open, localizedString(QStringLiteral("Import a movie from disk")),
                  [this] { importAction(); });
    // All four arrows do the same here: they give the focus to the grid's current item, whichever
    // way the arrow points.
    for (Qt::Key arrow : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Up, Qt::Key_Left})
        addKeyCommand(this, QKeySequence(arrow), localizedString(QStringLiteral("Move in the grid; Enter picks")),
                      [this] { grid_->grid()->focusItem(grid_->grid()->currentItem()); });
    grid_->reload();
}

void ImagePickerController::cancelAction() {
    if (picked_) return;
    // This has to come before the picker is dismissed: a camera view that goes away while
    // recording finishes the movie and adds it to the library.
    if (camera_) camera_->discardRecording();  // Cancel keeps nothing of a recording
    // A delegate takes over the dismissal as well. One that overrides the cancel method must
    // dismiss the picker itself, as the default version does.
    if (delegate_) {
        delegate_->imagePickerControllerDidCancel(this);
    } else {
        dismissViewControllerAnimated(true);
    }
}

// Used for taps and for a dropped file once it is imported. An index outside the list is ignored,
// so a caller may pass one that has gone stale.
void ImagePickerController::pickItem(int item) {
    const auto& movies = grid_->movies();
    if (picked_ || item < 0 || size_t(item) >= movies.size()) return;
    // A copy, not a reference, so the path holds even if the list is reloaded while the delegate
    // runs.
    const std::filesystem::path file = movies[size_t(item)].fileURL;
    std::error_code ec;
    // With the error code the check does not throw; a path that cannot be examined, such as one on
    // a lost disk, counts as missing. picked_ is still false then, so another movie can be chosen
    // after the alert.
    if (!std::filesystem::is_regular_file(file, ec)) {
        // Looked at now, not when the grid was filled: the file may have gone or come back since.
        auto* alert = AlertController::alertControllerWithTitle(
            localizedString(QStringLiteral("Video Not Available")),
            localizedString(QStringLiteral("This video's file is missing from your library folder. It is back "
                                           "once the file is (for example when its disk is connected again).")));
        alert->addAction({localizedString(QStringLiteral("OK")), AlertActionStyle::Cancel, {}});
        presentViewController(alert, true);
        return;
    }
    finishPicking(file);
}

// The one way out with a movie. The flag is set before the delegate is called, so a cancel or pick
// made from inside that call is already ignored.
void ImagePickerController::finishPicking(const std::filesystem::path& file) {
    picked_ = true;  // one pick per picker: a second tap while it leaves does nothing
    QVariantMap info;
    info.insert(kImagePickerMediaURL, QUrl::fromLocalFile(QString::fromStdString(file.string())));
    info.insert(kImagePickerMediaType, kMediaTypeMovie);
    if (delegate_) {
        delegate_->imagePickerControllerDidFinishPickingMediaWithInfo(this, info);
    } else {
        dismissViewControllerAnimated(true);
    }
}

// An imported movie is only shown in the grid and waits for a tap, unlike a dropped one, which is
// picked at once.
void ImagePickerController::importAction() {
    const QString file = chooser_ ? chooser_(this) : chooseMovieFile(this);
    if (file.isEmpty()) return;
    importFile(file, false);
}

void ImagePickerController::importFile(const QString& file, bool pickWhenDone) {
    // Copying a movie may take a while: it runs off the main thread, the answer comes back to
    // it (and to nobody once the picker is gone).
    importMovieFile(
        file, this,
        [this, pickWhenDone](const photos::Result<photos::Asset>& imported) {
            // A failed import leaves the grid as it was and the picker open for another try.
            if (!imported) {
                const QString why = QString::fromStdString(imported.error().description);
                log("Import failed: %@", why);
                auto* alert = AlertController::alertControllerWithTitle(localizedString(QStringLiteral("Import Failed")), why);
                alert->addAction({localizedString(QStringLiteral("OK")), AlertActionStyle::Cancel, {}});
                presentViewController(alert, true);
                return;
            }
            // The reload must come before the search below, which looks for the new movie in the
            // refreshed list.
            grid_->reload();
            grid_->grid()->scrollToItem(0);
            if (!pickWhenDone) return;
            const auto& movies = grid_->movies();
            // Found by its identifier instead of being taken to be the first. pickItem then
            // repeats its own checks, so nothing happens if another movie was picked while this
            // one was being copied.
            for (size_t i = 0; i < movies.size(); ++i)
                if (movies[i].localIdentifier == imported.value().localIdentifier) pickItem(int(i));
        },
        library_);
}

// A drag is taken only if it holds at least one existing local file, and never by a camera picker,
// which has no grid to import into.
void ImagePickerController::dragEnterEvent(QDragEnterEvent* event) {
    if (sourceType_ != ImagePickerSourceType::Camera && !draggedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void ImagePickerController::dragMoveEvent(QDragMoveEvent* event) {
    if (sourceType_ != ImagePickerSourceType::Camera && !draggedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void ImagePickerController::dropEvent(QDropEvent* event) {
    const QStringList files = draggedFiles(event->mimeData());
    if (sourceType_ == ImagePickerSourceType::Camera || files.isEmpty()) return;
    event->acceptProposedAction();
    // One movie is picked: the first file dropped.
    importFile(files.first(), true);
}

}  // namespace vf::platform

namespace vf::platform {

// Three outcomes: no movie shows the failure and leaves the picker open; a movie without a message
// is picked straight away; a movie with a message is picked once the alert has been answered.
void ImagePickerController::cameraRecorded(const std::filesystem::path& movie, const QString& message) {
    if (picked_) return;
    // Copied into the worker's closure along with a plain `this`, so it may be called only on the
    // main thread and after `self` has been tested.
    auto showAlert = [this](const QString& title, const QString& text, std::function<void()> then) {
        auto* alert = AlertController::alertControllerWithTitle(title, text);
        alert->addAction({localizedString(QStringLiteral("OK")), AlertActionStyle::Cancel,
                          [then = std::move(then)](const AlertAction&) {
                              if (then) then();
                          }});
        presentViewController(alert, true);
    };
    if (movie.empty()) {
        log("Recording failed: %@", message);
        showAlert(localizedString(QStringLiteral("Recording Failed")), message, {});
        return;
    }
    // The movie goes into the library (a copy, off the main thread), and the library's file
    // is what the picker hands on, as for a pick. Should the library refuse it, the
    // recording itself is handed on and stays where it was written.
    camera_->recordButton()->setEnabled(false);
    QString error;
    std::shared_ptr<photos::PhotoLibrary> library = library_ ? library_ : sharedPhotoLibrary(&error);
    QPointer<ImagePickerController> self(this);
    // The worker holds its own share of the library, so the copy can finish even if the picker
    // closes meanwhile. Without a library the recording is handed on from where it was written.
    dispatchAsyncGlobal(QueuePriority::High, [self, library = std::move(library), movie, message, showAlert]() mutable {
        std::filesystem::path handed = movie;
        if (library) {
            auto imported = library->importMovie(movie);
            if (imported.ok()) {
                handed = imported.value().fileURL;
                std::error_code ec;
                // The original is removed only once the library has its copy, and a removal that
                // fails does not stop the pick.
                std::filesystem::remove(movie, ec);
            } else {
                log("Recording not added to the library: %@", QString::fromStdString(imported.error().description));
            }
        }
        // Released before posting back, so that if this is the last share the library closes on
        // this thread and not on the main one.
        library.reset();
        dispatchAsyncMain([self, handed, message, showAlert] {
            // Tested again because the copy takes time: the picker may have been cancelled and
            // destroyed since.
            if (!self || self->picked_) return;
            if (message.isEmpty()) {
                self->finishPicking(handed);
                return;
            }
            // The camera went away mid-recording: say so, then carry on with what was recorded.
            QPointer<ImagePickerController> picker = self;
            showAlert(localizedString(QStringLiteral("Recording Stopped")),
                      message + u'\n' + localizedString(QStringLiteral("What was recorded has been kept.")),
                      [picker, handed] {
                          if (picker && !picker->picked_) picker->finishPicking(handed);
                      });
        });
    });
}

}  // namespace vf::platform
