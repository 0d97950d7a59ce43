#pragma once
// The editing engine's small shared pieces: the catalogue of cell identifiers, icon names and
// user messages of the editing flows, the default render size, and strict number reading.
#include <QSize>
#include <QString>

#include <optional>

namespace vf::engine {

// Fixed texts of the editing flows. Every instance holds the same values.
struct ReelConstant {
    // Reuse identifiers of collection-view cells.
    const QString CMenuCell = QStringLiteral("CollectionViewMenuCell");
    const QString CEffectCell = QStringLiteral("EffectCollectionCell");
    const QString CSpeedCell = QStringLiteral("SpeedCollectionCell");
    // Image names of tool icons (the trim entry names the crop icon).
    const QString Ifilter = QStringLiteral("filterW");
    const QString Itrim = QStringLiteral("cropW");
    const QString Imerge = QStringLiteral("mergeW");
    const QString Ispeed = QStringLiteral("speedW");
    const QString Itext = QStringLiteral("textW");
    const QString Isticker = QStringLiteral("stickerW");
    // Messages to the user.
    const QString cameranotavailable = QStringLiteral("Camera not available for this device");
    const QString select2video = QStringLiteral("Select 2 videos which you want to merge");
    const QString addtext = QStringLiteral("Add the text which you want to show inside the video");
    const QString slctpositionfrtxt = QStringLiteral("Select the position where you want to show the text");
    const QString slcttsticker = QStringLiteral("Select the sticker which you want to show inside the video");
    const QString slctpositonfrsticker =
        QStringLiteral("Select the position where you want to show the sticker");
    const QString cropaudioduration =
        QStringLiteral("Please crop audio duration with in your selected video duration");
    const QString slctvideofilter = QStringLiteral("Select the video which you want to add filter animation");
    const QString slctvideocrop = QStringLiteral("Select the video which you want to add crop");
    const QString slctvideomergeaudio = QStringLiteral("Select the video which you want to merge the audio");
    const QString slctvideospeed = QStringLiteral("Select the video which you want to add speed animation");
    const QString slctvideoaddtxt =
        QStringLiteral("Select the video which you want to add text inside video");
    const QString slctvideosticker =
        QStringLiteral("Select the video which you want to add sticker inside video");
    const QString slctvideomerge = QStringLiteral("Select the video which you want to merge");
    const QString slctvideotransition =
        QStringLiteral("Select the video which you want to add transition animation");
    const QString videosaved = QStringLiteral("Your video was successfully saved");
    const QString savevideo = QStringLiteral("Would you like to save your edited video?");
    const QString anotheraction = QStringLiteral(
        "Another video editor action is processing so it can't be process new action, please wait");
    const QString withinthree = QStringLiteral("Please select video duration within 4 minits");
};

// The render size used when a movie gives none: 1920 wide, 1080 high.
QSize defaultSize();

// A global running total of seconds, initially 0 (kept for callers of the engine).
extern double totalSEC;

// The whole string read as a number in the C locale ("1.5", "-2", "1e3"); nothing when any
// part of it is not the number ("1.5s", " 1.5", "", "1,5") or it does not fit the type.
std::optional<float> toFloat(const QString& text);
std::optional<double> toDouble(const QString& text);

}  // namespace vf::engine
