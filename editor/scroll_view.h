#pragma once
// A scroll view with an explicit content size: subviews go into contentView() at absolute
// positions, and the content size says how far it scrolls (the strips of the editor's tool bar
// and panels). It scrolls with the wheel and by pressing and dragging its content. An edge
// that has more content beyond it fades out (the strip's own background colour over its last
// points), so a strip that scrolls says so with its indicator hidden; the fades take no taps.
#include <QScrollArea>
#include <QSize>

namespace vf::editor {

class ScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollView(QWidget* parent = nullptr);

    QWidget* contentView() const { return content_; }
    QSize contentSize() const { return contentSize_; }
    void setContentSize(QSize size);
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool shows);
    // The fades over the leading and the trailing edge (shown while content lies beyond them).
    QWidget* leadingFade() const { return leadingFade_; }
    QWidget* trailingFade() const { return trailingFade_; }
    static constexpr int kFadeWidth = 28;

protected:
    // A vertical wheel turn scrolls a horizontal strip sideways.
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeFades();
    QWidget* content_;
    QWidget* leadingFade_;
    QWidget* trailingFade_;
    QSize contentSize_;
    bool showsHorizontal_ = true;
};

// A panel's bottom constraint: how far below the bottom of its screen the panel's bottom edge
// sits (0: fully shown). Changing the constant moves nothing until the screen lays out.
struct LayoutConstraint {
    double constant = 0;
};

}  // namespace vf::editor
