/*
 * Shows the kept movies in a three-column grid, newest first, and opens the chosen one in the
 * share screen. Each appearance rescans the folder into movies_, which the grid reads by item
 * index. Cells start with a placeholder while a worker probes the movie; the result comes back to
 * the main thread, is stored in facts_ by path and is written into the cell. Because facts_
 * outlives a reload, a movie is probed once per controller and later cells are filled at once.
 */
#include "result/my_videos_controller.h"
#include "platform/key_commands.h"
#include "result/screen_chrome.h"
#include "result/finished_movies.h"

#include "platform/app_folders.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/dispatch.h"
#include "platform/image_view.h"
#include "platform/photos/movie_probe.h"
#include "platform/picker/movie_grid_cell.h"
#include "platform/picker/movie_thumbnail.h"
#include "platform/screen.h"
#include "platform/storyboard.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>

#include <algorithm>

namespace vf::result {

using platform::Bundle;
using platform::Button;

namespace {

const QString kCellIdentifier = QStringLiteral("movie");

// Three square columns, 2 points apart.
class ThreeColumnLayout : public platform::CollectionViewFlowLayout {
public:
    ThreeColumnLayout() {
        minimumLineSpacing = 2;
        minimumInteritemSpacing = 2;
    }
    QSizeF itemSize() const override {
        const qreal w = collectionView() ? collectionView()->width() : 0;
        // The 4 is the two gaps of 2 points between three columns: a width of 364 gives sides of
        // 120, and 3 * 120 + 4 fills the row. Without a view, or below 4 points, the side is 0.
        const qreal side = qMax<qreal>(0, (w - 4) / 3);
        return {side, side};
    }
};

}  // namespace

QList<EditedMovie> editedMovies(const QString& folder) {
    QList<EditedMovie> movies;
    if (folder.isEmpty()) return movies;
    static const QStringList kMovieSuffixes = {QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v")};
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Suffixes are compared in lower case, so "clip.MOV" is listed. Empty files are left out.
        if (!kMovieSuffixes.contains(info.suffix().toLower()) || info.size() == 0) continue;
        movies.append({info.absoluteFilePath(), info.lastModified()});
    }
    std::sort(movies.begin(), movies.end(), [](const EditedMovie& a, const EditedMovie& b) {
        // Equal times fall back to the path, since std::sort keeps no order among equals and the
        // directory walk promises none.
        if (a.modified != b.modified) return a.modified > b.modified;
        return a.path < b.path;
    });
    return movies;
}

MyVideosController::MyVideosController(QWidget* parent) : ViewController(parent) {
    setObjectName(QStringLiteral("MyVideosController"));
    paintPageWhite(this);

    backButton = makeBackButton(this);
    connect(backButton, &QAbstractButton::clicked, this, [this] { backClick(backButton); });

    titleLabel = makeTitleLabel(QStringLiteral("My Videos"), QStringLiteral("titleLabel"), this);

    grid = new platform::CollectionView(std::make_unique<ThreeColumnLayout>(), this);
    grid->setObjectName(QStringLiteral("grid"));
    // The static_casts to MovieGridCell further down rely on this being the one cell type
    // registered for the grid.
    grid->registerCell(kCellIdentifier, [] { return new platform::MovieGridCell; });
    grid->setDataSource(this);
    grid->setDelegate(this);

    emptyLabel = new QLabel(this);
    emptyLabel->setObjectName(QStringLiteral("emptyLabel"));
    emptyLabel->setAlignment(Qt::AlignCenter);
    emptyLabel->setWordWrap(true);
    emptyLabel->setFont(Bundle::main().fontNamed(QStringLiteral("Poppins-Regular"), 15));
    emptyLabel->setText(QStringLiteral("No videos yet.\n\nMovies you finish in the editor show here."));
    QPalette emptyPal = emptyLabel->palette();
    emptyPal.setColor(QPalette::WindowText, QColor(142, 142, 147));
    emptyLabel->setPalette(emptyPal);
    // Stays hidden until reload() has found the folder empty, so the text does not show before the
    // first scan.
    emptyLabel->hide();
}

void MyVideosController::viewDidLoad() {
    ViewController::viewDidLoad();
    platform::addKeyCommand(this, QKeySequence(Qt::Key_Escape), QStringLiteral("Back"),
                            [this] { platform::pressControl(backButton); });
    layoutViews();
}

void MyVideosController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    reload();  // the editor may have written new movies since
}

void MyVideosController::reload() {
    // The list is replaced before reloadData because the grid asks this object for counts and
    // paths from movies_.
    movies_ = editedMovies(finishedMoviesDirectory());
    emptyLabel->setVisible(movies_.isEmpty());
    grid->reloadData();
}

int MyVideosController::numberOfItemsInSection(platform::CollectionView*, int) { return int(movies_.size()); }

// Fills a cell that may have shown another movie before, so the image and availability are set on
// both routes. Known facts are used directly; otherwise the cell gets neutral values and a probe
// is requested, which later updates it through showFacts.
platform::CollectionViewCell* MyVideosController::cellForItemAtIndexPath(platform::CollectionView* view, int item) {
    auto* cell = static_cast<platform::MovieGridCell*>(view->dequeueReusableCellWithReuseIdentifier(kCellIdentifier, item));
    const QString path = movies_[item].path;
    cell->setDate(QFileInfo(path).lastModified());
    // Its name carries the date it was finished.
    cell->setToolTip(QFileInfo(path).completeBaseName());
    const auto known = facts_.constFind(path);
    if (known != facts_.constEnd()) {
        cell->imageView()->setImage(known->thumbnail);
        cell->setAvailable(known->readable);
        if (known->readable) cell->setDuration(known->seconds);
        return cell;
    }
    const QSize size = view->collectionViewLayout()->itemSize().toSize();
    // One placeholder image is shared by the waiting cells and is made again when the cell size
    // changes. 124 by 124 is used while the layout has no width yet.
    if (placeholder_.size() != size) placeholder_ = platform::placeholderThumbnail(size.isEmpty() ? QSize(124, 124) : size);
    cell->imageView()->setImage(placeholder_);
    cell->setAvailable(true);
    cell->setDuration(0);
    requestThumbnail(path, size);
    return cell;
}

void MyVideosController::didSelectItemAtIndexPath(platform::CollectionView*, int item) { openMovie(item); }

// The movie's length and picture are read on a worker thread; the grid shows them when they come.
void MyVideosController::requestThumbnail(const QString& path, QSize size) {
    // A cell can be asked for again while its probe is still running, for example after a reload;
    // the entry in pending_ keeps a second probe from starting.
    if (pending_.contains(path)) return;
    pending_.insert(path, true);
    // The controller may be closed before the worker ends. The worker just carries this pointer
    // along, and it is tested and used on the main thread, where the widget is also destroyed, so
    // it cannot vanish between the test and the use.
    QPointer<MyVideosController> self(this);
    const QSize pixels = size.isEmpty() ? QSize(124, 124) : size;
    platform::dispatchAsyncGlobal(platform::QueuePriority::Default, [self, path, pixels] {
        const std::filesystem::path file = path.toStdString();
        Facts facts;
        const photos::ProbeOutcome probe = photos::probeMovie(file);
        // A movie that cannot be probed still gets facts: not readable, 0 seconds and a
        // placeholder picture. Storing them marks the cell unavailable and keeps the movie from
        // being probed again.
        facts.readable = probe.facts.has_value();
        facts.seconds = probe.facts ? probe.facts->duration : 0;
        facts.thumbnail = facts.readable ? platform::movieThumbnail(file, pixels) : platform::placeholderThumbnail(pixels);
        platform::dispatchAsyncMain([self, path, facts] {
            if (!self) return;
            self->pending_.remove(path);
            // The facts must be stored before showFacts, which looks them up by path. The signal
            // goes last, so its receivers find the cell and the maps already updated.
            self->facts_.insert(path, facts);
            self->thumbnails_.insert(path, facts.thumbnail);
            self->showFacts(path);
            emit self->thumbnailArrived(path);
        });
    });
}

// Looks the movie up by path, not by the index it had when the probe began, because a reload may
// have reordered or dropped items since. An item without a cell is skipped and picks its facts up
// when its cell is next built.
void MyVideosController::showFacts(const QString& path) {
    const Facts facts = facts_.value(path);
    for (int i = 0; i < movies_.size(); ++i) {
        if (movies_[i].path != path) continue;
        auto* cell = static_cast<platform::MovieGridCell*>(grid->cellForItemAtIndexPath(i));
        if (!cell) continue;
        cell->imageView()->setImage(facts.thumbnail);
        cell->setAvailable(facts.readable);
        if (facts.readable) cell->setDuration(facts.seconds);
    }
}

void MyVideosController::openMovie(int item) {
    if (item < 0 || item >= movies_.size()) return;
    const QString path = movies_[item].path;
    const auto known = facts_.constFind(path);
    // A movie whose facts have not arrived yet can still be opened; just those known to be
    // unreadable are refused.
    if (known != facts_.constEnd() && !known->readable) return;  // nothing to play or share
    platform::ViewController* share =
        storyboard()->instantiateViewControllerWithIdentifier(QStringLiteral("ShareController"));
    if (!share) return;
    // Set before presenting, so the share screen has its movie by the time it is shown.
    share->setProperty("shareurl", QUrl::fromLocalFile(path));
    share->setModalPresentationStyle(platform::ModalPresentationStyle::CurrentContext);
    presentViewController(share, true, [] {});
    // If the presentation did not take place, the new screen is deleted here, or each refused
    // attempt would leave one behind.
    if (share->presentingViewController() != this) delete share;
}

void MyVideosController::backClick(QObject* sender) {
    (void)sender;
    dismissViewControllerAnimated(true);
}

void MyVideosController::resizeEvent(QResizeEvent* event) {
    ViewController::resizeEvent(event);
    layoutViews();
}

// Runs on load and on each resize. The title leaves 80 points on both sides, which centres it and
// clears the back button ending at 80. The grid starts 52 below the status bar: 44 for the bar and
// 8 of space. qMax keeps sizes from going negative in a very small window.
void MyVideosController::layoutViews() {
    const int w = width();
    const int top = platform::Screen::mainScreen().statusBarHeight();
    backButton->setGeometry(8, top, 72, 44);
    titleLabel->setGeometry(80, top, qMax(0, w - 160), 44);
    grid->setGeometry(0, top + 52, w, qMax(0, height() - top - 52));
    // Shorter than the grid by 148 points, so the centred text sits 74 points above the grid's
    // middle.
    emptyLabel->setGeometry(32, top + 52, qMax(0, w - 64), qMax(0, height() - top - 200));
}

}  // namespace vf::result
