#pragma once
// The music picker: a single-choice list of the library's songs under a prompt, with a
// search field (title or artist) and Cancel. A song whose sound can't be decoded is listed
// greyed out and can't be picked.
#include <QPointer>
#include <QString>

#include <vector>

#include "platform/music/music_library.h"
#include "platform/view_controller.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vf::platform {

class MediaPickerController;

enum class MediaType : unsigned { Music = 1 };

class MediaPickerControllerDelegate {
public:
    virtual ~MediaPickerControllerDelegate() = default;
    // The picker stays presented: the delegate dismisses it.
    virtual void mediaPickerDidPickMediaItems(MediaPickerController* picker, const std::vector<MediaItem>& items) = 0;
    virtual void mediaPickerDidCancel(MediaPickerController* picker) = 0;
};

class MediaPickerController : public ViewController {
    Q_OBJECT
public:
    // Lists the songs of MusicLibrary::defaultFolders(), read in the background.
    explicit MediaPickerController(MediaType types = MediaType::Music, QWidget* parent = nullptr);
    // Lists `items` as given (no scan).
    MediaPickerController(std::vector<MediaItem> items, QWidget* parent = nullptr);

    void setDelegate(MediaPickerControllerDelegate* delegate) { delegate_ = delegate; }
    void setAllowsPickingMultipleItems(bool allows) { allowsMultiple_ = allows; }
    bool allowsPickingMultipleItems() const { return allowsMultiple_; }
    void setPrompt(const QString& prompt);
    QString prompt() const;

    // The songs shown, in list order, after the search filter.
    std::vector<MediaItem> visibleItems() const;
    void setSearchText(const QString& text);
    // Picks the visible song at `row`; false (nothing reported) when it can't be picked.
    bool pickRow(int row);
    void cancel();

    // Replaces the list (the background scan calls this).
    void setItems(std::vector<MediaItem> items);

private:
    void build();
    void refill();

    MediaPickerControllerDelegate* delegate_ = nullptr;
    bool allowsMultiple_ = false;
    std::vector<MediaItem> items_;
    std::vector<int> visible_;  // indices into items_
    QLabel* promptLabel_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
};

}  // namespace vf::platform
