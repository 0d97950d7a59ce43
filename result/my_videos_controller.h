#pragma once
// "My Videos": the movies the user finished (finished_movies.h), newest first, in a three-column grid
// with their thumbnails and lengths (made on a worker thread, shown as they arrive). Tapping
// one presents the share screen ("ShareController") on it; Back returns to the home screen.
// Presented from the home screen through the storyboard ("MyVideosController").
#include "platform/collection_view.h"
#include "platform/view_controller.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

class QLabel;

namespace vf::platform {
class Button;
}

namespace vf::result {

// A movie written by the editor.
struct EditedMovie {
    QString path;
    QDateTime modified;
};

// The movie files (.mov, .mp4, .m4v) in `folder` and its sub-folders, newest first; files still
// being written (hidden ".part" files) and sound-only files are left out.
QList<EditedMovie> editedMovies(const QString& folder);

class MyVideosController : public platform::ViewController,
                           public platform::CollectionViewDataSource,
                           public platform::CollectionViewDelegate {
    Q_OBJECT
public:
    explicit MyVideosController(QWidget* parent = nullptr);

    platform::Button* backButton = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* emptyLabel = nullptr;  // shown when there is no movie
    platform::CollectionView* grid = nullptr;

    // The movies shown, newest first.
    const QList<EditedMovie>& movies() const { return movies_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Reads the finished movies again and refills the grid.
    void reload();
    // Presents the share screen on movie `item`, as a tap does.
    void openMovie(int item);
    // The thumbnail made for `path` (null until it arrived).
    QImage thumbnailFor(const QString& path) const { return thumbnails_.value(path); }

    void backClick(QObject* sender);

    int numberOfItemsInSection(platform::CollectionView* view, int section) override;
    platform::CollectionViewCell* cellForItemAtIndexPath(platform::CollectionView* view, int item) override;
    void didSelectItemAtIndexPath(platform::CollectionView* view, int item) override;

signals:
    // A movie's thumbnail and length arrived (main thread).
    void thumbnailArrived(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Facts {
        QImage thumbnail;
        double seconds = 0;
        bool readable = false;
    };
    void requestThumbnail(const QString& path, QSize size);
    void showFacts(const QString& path);
    void layoutViews();

    QList<EditedMovie> movies_;
    QHash<QString, QImage> thumbnails_;
    QHash<QString, Facts> facts_;
    QHash<QString, bool> pending_;
    QImage placeholder_;
};

}  // namespace vf::result
