/*
 * Shows a searchable list of songs and reports the chosen one, or a cancel, to a delegate. The
 * songs come from a background scan or straight from the caller, and both ways go through
 * setItems, which stores them and calls refill. A change of the search text calls refill too,
 * which rebuilds the rows together with the list of indices that leads from a row back to its
 * song. Clicks and calls from code both pick through pickRow, which uses those indices.
 */
#include "platform/music/media_picker_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vf::platform {

namespace {

QString durationText(double seconds) {
    // Rounded before it is split, so the seconds never show as 60: 59.6 gives "1:00", 125.4 gives
    // "2:05".
    const int s = int(seconds + 0.5);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

MediaPickerController::MediaPickerController(MediaType types, QWidget* parent) : ViewController(parent) {
    (void)types;
    build();
    // The scan can't be cancelled and may end after the picker is deleted; the pointer is then
    // null and the result is dropped.
    QPointer<MediaPickerController> self(this);
    MusicLibrary::scanInBackground(MusicLibrary::defaultFolders(), [self](std::vector<MediaItem> items) {
        if (self) self->setItems(std::move(items));
    });
}

MediaPickerController::MediaPickerController(std::vector<MediaItem> items, QWidget* parent) : ViewController(parent) {
    // The widgets must exist first, as setItems reads the search field and fills the list.
    build();
    setItems(std::move(items));
}

void MediaPickerController::build() {
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    promptLabel_ = new QLabel(this);
    promptLabel_->setWordWrap(true);
    promptLabel_->setObjectName(QStringLiteral("prompt"));
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    top->addWidget(promptLabel_, 1);
    top->addWidget(cancelButton_);
    layout->addLayout(top);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setClearButtonEnabled(true);
    layout->addWidget(search_);
    list_ = new QListWidget(this);
    list_->setIconSize(QSize(40, 40));
    layout->addWidget(list_, 1);
    emptyLabel_ = new QLabel(QStringLiteral("No songs"), this);
    emptyLabel_->setAlignment(Qt::AlignCenter);
    layout->addWidget(emptyLabel_);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(search_, &QLineEdit::textChanged, this, [this] { refill(); });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { pickRow(list_->row(item)); });
    // With no songs yet, this shows the "No songs" label until setItems brings some.
    refill();
}

void MediaPickerController::setPrompt(const QString& prompt) {
    promptLabel_->setText(prompt);
    promptLabel_->setVisible(!prompt.isEmpty());
}

QString MediaPickerController::prompt() const { return promptLabel_->text(); }

void MediaPickerController::setItems(std::vector<MediaItem> items) {
    items_ = std::move(items);
    // The search text stays, so new songs are filtered by what the user has already typed.
    refill();
}

void MediaPickerController::setSearchText(const QString& text) { search_->setText(text); }

void MediaPickerController::refill() {
    const QString query = search_->text().trimmed();
    list_->clear();
    // Cleared and filled in step with the rows: if only the third song matches, `visible_` is {2}
    // and row 0 leads to items_[2].
    visible_.clear();
    for (int i = 0; i < int(items_.size()); ++i) {
        const MediaItem& song = items_[size_t(i)];
        if (!query.isEmpty() && !song.title.contains(query, Qt::CaseInsensitive) &&
            !song.artist.contains(query, Qt::CaseInsensitive)) {
            continue;
        }
        QString text = song.title;
        // Artist and album are joined by a dash only when both are there; with one missing the
        // other stands alone, and with neither the line holds just the duration.
        const QString by = song.albumTitle.isEmpty() ? song.artist
                                                     : (song.artist.isEmpty() ? song.albumTitle
                                                                              : song.artist + QStringLiteral(" — ") +
                                                                                    song.albumTitle);
        text += QStringLiteral("\n") + (by.isEmpty() ? QString() : by + QStringLiteral("  ")) +
                durationText(song.playbackDuration);
        auto* row = new QListWidgetItem(text, list_);
        if (!song.artwork.isNull()) row->setIcon(QIcon(QPixmap::fromImage(song.artwork)));
        if (song.assetURL.isEmpty()) {
            row->setFlags(row->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            row->setToolTip(QStringLiteral("This song can't be played."));
        }
        visible_.push_back(i);
    }
    emptyLabel_->setVisible(visible_.empty());
}

std::vector<MediaItem> MediaPickerController::visibleItems() const {
    std::vector<MediaItem> out;
    for (int i : visible_) out.push_back(items_[size_t(i)]);
    return out;
}

bool MediaPickerController::pickRow(int row) {
    if (row < 0 || row >= int(visible_.size())) return false;
    const MediaItem song = items_[size_t(visible_[size_t(row)])];
    // Checked here as well as in the row's flags, because code can call pickRow without a click.
    if (song.assetURL.isEmpty()) return false;
    if (delegate_) delegate_->mediaPickerDidPickMediaItems(this, {song});
    return true;
}

void MediaPickerController::cancel() {
    if (delegate_) delegate_->mediaPickerDidCancel(this);
}

}  // namespace vf::platform
