#pragma once
// The sticker screen: a still frame of the editor's current movie with a transparent sticker
// layer over it, and below it a grid of sticker pictures in five families. Each tap on the grid
// places a 140 x 140 sticker at (50, 50) of the layer, which can then be moved, resized, rotated
// and deleted. Done draws every sticker into every frame of the movie, keeps the movie's sound,
// and hands the new movie (Documents "FinalVideo.mov") to the editor. Back changes nothing.
//
// The editor reaches it through the transition "stickercontrol", which sets `updatedimage` (the
// first frame, upright), `updateurl` (the current movie) and `parent` (the editor, a
// KorObjectProtocol, not retained) before the screen loads.
//
// Done: the handles are hidden, the sticker layer is snapshotted, and one render (burnInStickers)
// takes the sound out and burns the picture in with that sound under it at MediumQuality, under
// "Please Wait...". On success, and
// only then, the editor gets geturl then didfinishObjectViewController. On failure the indicator
// comes down, one alert says why, and the stickers stay on screen so Done can be tried again.
#include "platform/collection_view.h"
#include "platform/view_controller.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace vf::media {
class RenderJob;
}

namespace vf::platform {
class Button;
class ImageView;
class StickerView;
}  // namespace vf::platform

namespace vf::app {
class AppDelegate;
}

namespace vf::stickers {

class StickerController : public platform::ViewController,
                          public platform::CollectionViewDataSource,
                          public platform::CollectionViewDelegate {
    Q_OBJECT
    Q_PROPERTY(QImage updatedimage MEMBER updatedimage)
    Q_PROPERTY(QUrl updateurl MEMBER updateurl)
    Q_PROPERTY(QObject* parent READ parentController WRITE setParentController)
public:
    // The first tag a screen gives its stickers.
    static constexpr qint32 kFirstStickerTag = 1700;
    // A placed sticker's frame in the sticker layer.
    static constexpr double kStickerOrigin = 50.0;
    static constexpr double kStickerSide = 140.0;
    // Top of the square the workspace is fitted into.
    static constexpr int kWorkspaceTop = 70;
    static constexpr int kCategoryBarHeight = 56;
    // The grid keeps at least this much height below the workspace (one row of pictures on a
    // 320-point-wide screen).
    static constexpr int kMinimumGridHeight = 110;

    explicit StickerController(QWidget* parent = nullptr);
    ~StickerController() override;

    // ---- Inputs
    QImage updatedimage;  // still frame of the current movie, upright
    QUrl updateurl;       // the current movie
    // The editor that receives the result; not retained (null once it is gone).
    QObject* parentController() const { return parent_.data(); }
    void setParentController(QObject* editor) { parent_ = editor; }

    // ---- Views
    platform::CollectionView* mycollectionview = nullptr;  // the sticker grid
    QWidget* stickCatView = nullptr;                       // bar of the five family buttons
    QWidget* updateview = nullptr;                         // the workspace, sized to the frame
    platform::ImageView* updateimaeview = nullptr;         // shows updatedimage, fills updateview
    QWidget* stickerviewcontainerview = nullptr;           // the sticker layer
    platform::Button* backButton = nullptr;
    platform::Button* doneButton = nullptr;

    // ---- Working state
    QStringList stickerarray;         // the catalogue page the grid shows
    qint32 currentstickerTag = 0;     // next sticker tag
    app::AppDelegate* appdelegate = nullptr;
    QPointer<platform::StickerView> userResizableView1;  // sticker last placed or tapped
    QPointer<platform::ImageView> stickerimageview;      // picture of the sticker last placed
    QImage saveimage;                 // the overlay picture taken at Done
    QUrl getmainurl;                  // the burnt-in movie
    std::shared_ptr<media::RenderJob> exportSession;  // the running burn-in
    bool cancelledByUser_ = false;                      // Cancel on the indicator

    // The catalogue page of a family button's tag (1-5), "r_1".."r_50" for 0 (the page shown
    // at load), and nothing for any other tag.
    static QStringList stickerNamesForTag(int tag);

    void viewDidLoad() override;

    // ---- Actions
    void commonstickerbutton(QObject* sender);   // family buttons, told apart by tag
    void backbuttonaction(QObject* sender);
    void editdonebuttonaction(QObject* sender);
    void getImageTag(QObject* sender);   // double tap on a sticker: handles off, to the front
    void getImageTag1(QObject* sender);  // single tap on a sticker: handles on

    // ---- Grid
    int numberOfItemsInSection(platform::CollectionView* view, int section) override;
    platform::CollectionViewCell* cellForItemAtIndexPath(platform::CollectionView* view, int item) override;
    void didSelectItemAtIndexPath(platform::CollectionView* view, int item) override;

    // The placed stickers, bottom first.
    QList<platform::StickerView*> stickers() const;
    // The sticker tag registry this screen appends to (the app delegate's).
    QList<qint32>& stickerTags();

    // The workspace's frame for a frame picture of `imageSize` on a view of `viewSize`: the
    // picture's aspect fitted and centred into a square as wide as the view whose top is 70
    // points down, made shorter on short screens so the family bar and a row of the grid fit.
    static QRectF workspaceFrame(QSizeF imageSize, QSizeF viewSize);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildWorkspace();
    void layoutViews();
    void hideAllHandles();
    void showProgressIndicator();
    void hideProgressIndicator();
    void burnInFinished(bool success, const QString& output, const QString& why);

    QPointer<QObject> parent_;
    QList<qint32> ownTags_;  // used when the app has no delegate (tools, tests)
};

}  // namespace vf::stickers
