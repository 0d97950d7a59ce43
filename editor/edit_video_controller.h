#pragma once
// The main editor: keeps a current movie, shows it in an embedded player, offers six tools in a
// horizontal tool bar (Ratio, Magic, Music, Filter, Sticker, Trim), slides tool panels up from
// the bottom, hands the current movie to child screens and takes their results back, runs the
// renders, and finally hands the current movie to the result screen.
//
// Input: `editurl` (property "editurl"), set before the screen loads.
// Child screens are reached through the storyboard: transitions "trimcontrol" and
// "stickercontrol", screens "VideoEditController" and "RateShareController". They answer through
// KorObjectProtocol and SenderViewControllerDelegate.
//
// Every render ends in one place (finishRender): the progress indicator comes down; on success
// the output becomes the current movie; on failure the current movie stays and one short alert
// says why. Each current movie of the session is kept for Undo (navigation bar).
//
// The flow of the general Done (navigation bar): a panel's choice is pending only while the
// panel is open and its Apply has not run. Done renders a pending choice once and then leaves;
// with nothing pending it leaves at once. Every way out to the result screen goes through
// handOffToResultScreen(). Done also puts every panel away for good (their bottom constants
// close), so no later layout slides an old panel back up.
#include "ads/interstitial_ad.h"
#include "editor/kor_object_protocol.h"
#include "editor/scroll_view.h"
#include "platform/music/media_picker_controller.h"
#include "platform/trimmer/trimmer_view.h"
#include "platform/view_controller.h"

#include <QColor>
#include <QEasingCurve>
#include <QImage>
#include <QRectF>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFont;
class QLabel;
class QTimer;

namespace vf::media {
class RenderJob;
struct RenderOutcome;
class Asset;
class ExportSession;
}  // namespace vf::media

namespace vf::platform {
class Button;
class CropView;
class PlayerViewController;
class TrimmerView;
class CollectionView;
class ImageView;
class AnimatedImageView;
class NavigationBar;
class StickerView;
class CollectionViewCell;
}  // namespace vf::platform

namespace vf::app {
class AppDelegate;
}

namespace vf::editor {

class MovieHistory;

class EditVideoController : public platform::ViewController,
                            public KorObjectProtocol,
                            public SenderViewControllerDelegate,
                            public platform::TrimmerViewDelegate,
                            public platform::MediaPickerControllerDelegate,
                            public ads::FullScreenContentDelegate {
    Q_OBJECT
    Q_INTERFACES(vf::editor::KorObjectProtocol vf::editor::SenderViewControllerDelegate)
    Q_PROPERTY(QUrl editurl MEMBER editurl)
public:
    // Panel slide and close animations.
    static constexpr int kPanelAnimationMs = 600;
    // Bottom constants of a closed panel (the text panel is taller).
    static constexpr double kPanelClosedConstant = 300;
    static constexpr double kTextPanelClosedConstant = 500;
    // Minimum size of the progress indicator box.
    static constexpr QSize kIndicatorMinSize{150, 100};
    // The done-dispatch tag when no panel has a choice waiting: Done hands off at once.
    static constexpr qint32 kNothingPendingTag = 10;

    explicit EditVideoController(QWidget* parent = nullptr);
    ~EditVideoController() override;

    // ---- Inputs and the current movie
    QUrl editurl;       // the picked movie
    QUrl myurl;         // the current movie
    QUrl demoUrl;       // the effects start movie
    QUrl blurVideoUrl;  // output of the colour filter render

    // ---- State
    qint32 mainbuttontag = 0;  // which render the done dispatch runs
    // The general Done started the running render: its success leaves for the result screen.
    bool leaveWhenRenderEnds = false;
    qint32 tagval = 0;         // last tapped GIF (1-10) or filter (1000-1016) thumbnail
    // First frame of the current movie, taken when a tool opens. (Named apart from the
    // protocol's getimage(), which takes a picture from a child screen.)
    QImage getImage;
    QImage saveimage;          // snapshot of the caption layer
    bool isMagic = false, isFilter = false;
    bool isapplytext = false, isapplyfont = false, isapplycolor = false;
    qint32 currentstickerTag = 0;
    double startTime = 0, stopTime = 0;  // trimmer handle positions (seconds)
    QString pendingText;                  // last caption text from the text entry screen
    std::shared_ptr<media::Asset> asset;  // the movie given to the trimmer set-up
    app::AppDelegate* appdelegate = nullptr;

    QStringList gifarray, ratioarray, editarray, editarray1, editlabelarray, stickertextarray;
    QStringList templatetextarray;

    // ---- Views
    platform::NavigationBar* navigationBar = nullptr;
    platform::Button* backButton = nullptr;
    platform::Button* undoButton = nullptr;
    platform::Button* doneButton = nullptr;

    QWidget* playerview = nullptr;
    QPointer<platform::PlayerViewController> playerViewController;  // the embedded player, replaced on every refresh
    platform::Button* playbutton = nullptr;
    QTimer* playbackTimeCheckerTimer = nullptr;
    platform::TrimmerView* trimmerView = nullptr;
    ScrollView* editscrollview = nullptr;

    platform::CropView* showratioview = nullptr;
    QWidget* showgifview = nullptr;
    platform::ImageView* showgifimageview = nullptr;
    platform::AnimatedImageView* showgifupperimageview = nullptr;
    QWidget* showfilterview = nullptr;
    QWidget* showtextview = nullptr;
    QWidget* mergetextview = nullptr;

    QWidget* ratioview = nullptr;
    ScrollView* ratioscrollview = nullptr;
    LayoutConstraint ratioViewBottomConstraint{kPanelClosedConstant};
    platform::Button* ratioCancelButton = nullptr;  // ratiobackbutton:
    platform::Button* ratioApplyButton = nullptr;   // ratioDoneBtn:

    QWidget* gifview = nullptr;
    ScrollView* gifscrollview = nullptr;
    LayoutConstraint magicViewBottomConstraint{kPanelClosedConstant};
    platform::Button* gifCancelButton = nullptr;  // gifdonebutton:
    platform::Button* gifApplyButton = nullptr;   // doneGifBtn:

    QWidget* filterview = nullptr;
    ScrollView* filterscrollview = nullptr;
    LayoutConstraint filterViewBottomConstraint{kPanelClosedConstant};

    QWidget* Stickertextview = nullptr;
    platform::CollectionView* stickertextcollection = nullptr;
    LayoutConstraint stickerTextViewBottomConstraint{kTextPanelClosedConstant};

    // ---- Life cycle
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void prepareForSegue(platform::StoryboardSegue& segue, QObject* sender) override;

    // ---- Actions
    void applyeditbuttonaction(QObject* sender);  // tool bar tap
    void backBtn(QObject* sender);
    void doneBtn(QObject* sender);
    void donebuttonpress(QObject* sender);  // the done dispatch
    void anotherdonebuttonpress(QObject* sender);
    void undoAction(QObject* sender);
    void applyratioto(QObject* sender);
    void ratiobackbutton(QObject* sender);
    void ratioDoneBtn(QObject* sender);
    void gifdonebutton(QObject* sender);
    void doneGifBtn(QObject* sender);
    void tapOnVideoLayer(QObject* sender);

    // ---- Steps other tools use
    // Replaces the embedded player with a new one playing `url`.
    void playerRefresh(const QUrl& url);
    // The first picture of the current movie, upright (null when it cannot be read). It decodes:
    // never on the main thread (see grabFirstFrame).
    QImage firstFrameGrab() const;
    // Has the current movie's first frame grabbed on a worker; `shown` runs on the main thread
    // with it (then also in getImage) once it is there, at once when it already is. A grab
    // outlived by a new current movie shows nothing.
    void grabFirstFrame(std::function<void(const QImage&)> shown = {});
    // The current movie's upright picture size, read from its video track (nothing decoded).
    QSize uprightPictureSize() const;
    // Points the trimmer at `url` and puts the play button on the player.
    void playitemurl(const QUrl& url);
    // Shows the current movie: the trimmer strip of it, then a player refresh on it that plays
    // within the strip's handles.
    void presentCurrentMovie();
    void playerItemDidReachEnd();
    // The trimmer's handles moved: their positions become startTime and stopTime, the window
    // the embedded player plays in.
    void trimmerViewDidChangeLeftPositionRightPosition(platform::TrimmerView* trimmer, double left,
                                                       double right) override;
    // Slides the panels to their bottom constants over `milliseconds` (0: at once).
    void layoutPanels(int milliseconds, QEasingCurve::Type curve = QEasingCurve::Linear);
    void showProgressIndicator(const QString& key);
    // Shows `job`'s progress, and Cancel, on the indicator now covering the screen.
    void trackRender(const std::shared_ptr<media::RenderJob>& job);
    void hideProgressIndicator();
    bool isProgressIndicatorShown() const;
    // The one place a new current movie is adopted (a render's output or a child screen's
    // result): it becomes the current movie (and the effects start movie when
    // `alsoEffectsStart`: every new movie but the effects editor's own result, so the effects
    // editor keeps every other edit and a second effect replaces the first), is kept for Undo,
    // fills the trimmer strip and plays. No panel choice is pending afterwards.
    void adoptRenderedMovie(const QUrl& url, bool alsoEffectsStart);
    // The one end of every render: indicator down; on success `then` runs with the output
    // (after it became the current movie) and then, when the general Done started the render,
    // the result screen follows; on failure the current movie stays, the editor stays and an
    // alert tells the user `what` failed and why.
    void finishRender(bool success, const QUrl& output, const QString& what, const std::string& reason,
                      bool alsoEffectsStart, const std::function<void()>& then = {});
    // The one way the current movie goes to the result screen: after the full-screen ad when
    // one has loaded (the result screen follows its dismissal or failure to show), else at once.
    void handOffToResultScreen();

    // ---- Full-screen ad: loaded once when the screen loads, never reloaded; nothing until
    // (and unless) the load succeeds.
    std::shared_ptr<ads::InterstitialAd> interstitial;
    void instrilaadsCall();
    void adDidDismissFullScreenContent(ads::InterstitialAd& ad) override;
    void adDidFailToPresentFullScreenContentWithError(ads::InterstitialAd& ad, const ads::AdError& error) override;
    // The crop render of the ratio panel's rectangle into Documents "croppedvideo1.mp4".
    void startCropRender(bool handOffWhenDone);

    // ---- KorObjectProtocol / SenderViewControllerDelegate
    void didfinishObjectViewController(platform::ViewController* controller) override;
    void geturl(const QUrl& url) override;
    void getimage(const QImage& image) override;
    void gettext(const QString& text) override;
    void messageDataWithData(const QUrl& url) override;

    // ---- Music tool (edit_video_controller_music.cpp): the picker, its answers and the audio
    // merge of the picked song into Documents "FinalVideo.mov"
    QUrl selectmusicurl;  // the picked song
    void presentMusicPicker();
    void mediaPickerDidPickMediaItems(platform::MediaPickerController* picker,
                                      const std::vector<platform::MediaItem>& items) override;
    void mediaPickerDidCancel(platform::MediaPickerController* picker) override;
    void mergeAudio(const QUrl& soundURL, const QUrl& videoURL);
    // The alert "Error" / "Please Load a Video Asset First" / "OK", for a render whose source
    // movie can't be opened.
    void presentLoadVideoAssetAlert();

    // ---- Colour filter panel (edit_video_controller_colour.cpp): the "Colour" button beside
    // the player opens it; a thumbnail tap renders the movie as it was when the panel opened
    // through that filter into a preview file (never the current movie) and shows it; only
    // Apply commits the preview, as a new current movie.
    platform::Button* filterCancelButton = nullptr;         // filterdonebuttonaction:
    platform::Button* filterApplyButton = nullptr;          // doneFilterBtn:
    platform::Button* colourButton = nullptr;               // opens the panel
    QList<QPointer<platform::ImageView>> filterThumbnails;  // tags 1000..1016
    bool filterRenderCompleted = false;           // blurVideoUrl holds a render completed since the last tap
    std::shared_ptr<media::RenderJob> filterJob;  // the running colour filter render (null when none)
    QUrl filterPanelMovie;  // the current movie when the panel opened: what every tap renders
    void openFilterPanel();
    void imgGesture1(QObject* sender);             // tap on a filter thumbnail (its view tag)
    void applyFiltersToVideo(qint32 tag);          // the colour filter render; nothing outside 1000..1016
    void filterdonebuttonaction(QObject* sender);  // cancel
    void doneFilterBtn(QObject* sender);           // apply
    // The finished preview becomes Documents "Movie.m4v" and the current movie.
    void commitColourPreview();
    // Forgets the panel's choice and its preview.
    void discardColourPreview();
    // ---- Text tool: the caption panel, free captions and their burn-in
    // (edit_video_controller_captions.cpp). The tool bar's "Text" entry (tag 7) opens the
    // panel; its Done runs the caption burn-in (done dispatch 6).
    static constexpr int kTextToolTag = 7;
    platform::ImageView* showtextimageview = nullptr;  // the first frame under the caption layer
    QPointer<platform::StickerView> userResizableView1;  // the caption being edited
    QPointer<QLabel> tViewhobbies;
    QPointer<platform::ImageView> stickerimageview;
    QStringList fontarray;
    QList<QColor> colors;
    QString imagestr, templatestr, fontstr;
    QRectF gripFrame2;
    QSize captionPictureSize;  // the upright picture the caption layer stands for
    // Where the player showed the picture while captions were placed on it (the Text panel
    // open): the burn-in maps the captions from there, even once the player has grown back.
    QRectF captionPlacementPicture;
    QList<platform::Button*> textPanelButtons;  // tags 100-103 (templates, fonts, colours, apply)
    platform::Button* textDownButton = nullptr;  // downbutton:
    platform::Button* freeTextButton = nullptr;  // "Aa": the text entry screen
    void commontextaction(QObject* sender);
    void downbutton(QObject* sender);
    void getImageTag(QObject* sender);
    void getImageTag1(QObject* sender);
    QSizeF calculateHeightForString(const QString& text) const;
    int textGridNumberOfItems() const;
    platform::CollectionViewCell* textGridCellForItem(int item);
    void textGridDidSelectItem(int item);
    void openTextPanel();
    void presentTextEntry();
    // Hides every handle, snapshots the captions at the movie's picture size into saveimage
    // and burns them in (extraction, video pass, merge) into Documents "FinalVideo.mov".
    // False when there is no caption to burn in.
    bool startCaptionBurnIn();
    QImage captionOverlaySnapshot();
    // Removes every caption not burnt in yet, on the caption layer and on the player.
    void removePlacedCaptions();

    // ---- Magic tool: the GIF strip, its preview and the GIF overlay render
    // (edit_video_controller_magic.cpp)
    qint32 gifNumber = 0;  // the chosen GIF (1-10); tagval is shared with the filter thumbnails
    QUrl fileUrl;          // the GIF of the last overlay render
    QString myPathDocs;    // the output of the last overlay render
    // Starts the GIF overlay render of `source` with the chosen GIF into a new Documents
    // "FinalVideo-N.mov"; exportDidFinish1 ends it.
    void mixVideoAsset(const QUrl& source);
    void exportDidFinish1(const media::RenderOutcome& outcome);

    MovieHistory& history() { return *history_; }
    // The running crop or GIF overlay render (null when none).
    std::shared_ptr<media::RenderJob> exporter;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Presents the result screen ("RateShareController") with the current movie.
    void presentResultScreen();
    bool renderCancelledByUser_ = false;  // Cancel on the indicator: the render ends without an alert
    void buildViews();
    void buildToolBar();
    void addRatioButtons();
    void addGifThumbnails();
    void openRatioPanel();
    void openMagicPanel();
    void closePanel(LayoutConstraint& constraint, double constant);
    // One panel is open at a time: an open panel other than `keep` closes as its Cancel does.
    void closeOtherPanel(const QWidget* keep);
    // Closes the Text panel for another tool; see the captions file for what stays.
    void putAwayTextPanel();
    // The done-dispatch tag of the open panel (kNothingPendingTag when none is open).
    qint32 openPanelTag() const;
    void gifThumbnailTapped(int number);
    void presentEffectsEditor();
    void layoutViews();
    QRect panelFrame(QWidget* panel, const LayoutConstraint& constraint) const;
    int panelHeight(const QWidget* panel) const;
    void layoutStage();
    void updateUndoButton();
    void buildColourFilterPanel();
    // The general Done with the colour panel: commits its choice (rendering it first when its
    // preview is not there) and leaves. False when no filter was chosen.
    bool applyColourChoiceAndLeave();
    void setUpTrimmer(const QUrl& url);
    // The play button on the player view (made once, kept through player refreshes).
    void ensurePlayButton();
    bool isPlaying() const;
    bool playerShowsCurrentMovie() const;
    // The play button shows the player's state ("Play" only while paused) and the position
    // timer runs while it plays.
    void showPlaybackState();
    bool commitColourWhenRendered_ = false;
    void addFilterThumbnails();
    int filterThumbnailGeneration_ = 0;
    // Text tool
    void buildTextPanel();
    void addTextToolButton(int x);
    void layoutTextViews();
    void placeCaption(platform::StickerView* caption);
    // A typed caption on the player: `text` in `colour` and `font`, framed to fit it, at
    // `centre`, moved only as far as needed to stand on the picture the player shows.
    void placeFreeCaption(const QString& text, const QColor& colour, const QFont& font, QPointF centre);
    // Where the player shows the movie's upright picture, in the player view's coordinates.
    QRectF pictureRectInPlayer() const;
    QList<platform::StickerView*> placedCaptions() const;
    void presentNothingToApplyAlert();
    QObject* textGridSource_ = nullptr;

    std::unique_ptr<MovieHistory> history_;
    // The first-frame grab: the movie getImage was grabbed from (empty while none is held), a
    // grab under way for the current movie, and what waits for it.
    QUrl getImageMovie_;
    bool frameGrabRunning_ = false;
    int frameGrabGeneration_ = 0;
    std::vector<std::function<void(const QImage&)>> frameGrabWaiting_;
    bool stickerSegueWaiting_ = false;
    QMetaObject::Connection endObserver_;
};

}  // namespace vf::editor
