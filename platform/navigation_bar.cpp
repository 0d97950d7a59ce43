#include "platform/navigation_bar.h"

#include "platform/button.h"
#include "platform/navigation_item.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

namespace vf::platform {

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), back_(new Button(this)) {
    title_->setAlignment(Qt::AlignCenter);
    QFont font = title_->font();
    font.setPixelSize(17);
    font.setWeight(QFont::DemiBold);
    title_->setFont(font);
    titleFont_ = font;
    back_->setTitle(QStringLiteral("\u2039 Back"));
    back_->setAccessibleName(QStringLiteral("Back"));
    QFont backFont = back_->font();
    backFont.setPixelSize(17);
    back_->setFont(backFont);
    back_->hide();
    connect(back_, &QAbstractButton::clicked, this, &NavigationBar::backTapped);
    applyTitleAttributes();
}

void NavigationBar::setTitleTextAttributes(const TitleTextAttributes& attributes) {
    attributes_ = attributes;
    applyTitleAttributes();
}

void NavigationBar::setBarTintColor(const QColor& color) {
    tint_ = color;
    update();
}

void NavigationBar::applyTitleAttributes() {
    QPalette pal = title_->palette();
    pal.setColor(QPalette::WindowText, attributes_.foregroundColor.value_or(QColor(Qt::black)));
    title_->setPalette(pal);
    if (attributes_.font) titleFont_ = *attributes_.font;
    title_->setFont(titleFont_);
    layoutItems();
}

void NavigationBar::showItem(NavigationItem* item, bool canGoBack) {
    // Bar buttons of the previous item go back to being hidden children of the bar.
    if (item_ && item_ != item) {
        if (QWidget* l = item_->leftBarButtonItem()) l->hide();
        if (QWidget* r = item_->rightBarButtonItem()) r->hide();
    }
    item_ = item;
    title_->setText(item ? item->title() : QString());
    back_->setVisible(canGoBack && item && !item->hidesBackButton() && !item->leftBarButtonItem());
    if (item) {
        for (QWidget* w : {item->leftBarButtonItem(), item->rightBarButtonItem()}) {
            if (!w) continue;
            w->setParent(this);
            w->show();
        }
    }
    layoutItems();
}

namespace {
// A bar item's size: its fixed size when it has one, else its preferred size within the bar.
QSize itemSize(const QWidget* w, QSize bound) {
    const QSize size = w->minimumSize() == w->maximumSize() ? w->minimumSize() : w->sizeHint();
    return size.boundedTo(bound);
}
}  // namespace

void NavigationBar::layoutItems() {
    const int h = height();
    const int side = 12;
    int leftEdge = side, rightEdge = width() - side;
    if (back_->isVisible()) {
        back_->setGeometry(side, 0, back_->sizeHint().width(), h);
        leftEdge = back_->geometry().right() + side;
    }
    if (item_) {
        // Each side may take up to 40 % of the bar, so two bar buttons fit on a narrow screen.
        const int sideBound = width() * 2 / 5;
        if (QWidget* l = item_->leftBarButtonItem()) {
            const QSize s = itemSize(l, QSize(sideBound, h));
            l->setGeometry(side, (h - s.height()) / 2, s.width(), s.height());
            leftEdge = l->geometry().right() + side;
        }
        if (QWidget* r = item_->rightBarButtonItem()) {
            const QSize s = itemSize(r, QSize(sideBound, h));
            r->setGeometry(width() - side - s.width(), (h - s.height()) / 2, s.width(), s.height());
            rightEdge = r->geometry().left() - side;
        }
    }
    // The title stays centred on the bar when it fits there; a title too wide for that moves
    // into the space between the side items instead of being cut by the wider side.
    const int half = qMax(0, qMin(width() / 2 - leftEdge, rightEdge - width() / 2));
    // A title wider than the room between the side items is set smaller (down to a floor)
    // rather than cut, as on a narrow phone.
    const int room = qMax(0, rightEdge - leftEdge);
    QFont font = titleFont_;
    const int fullSize = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    font.setPixelSize(fullSize);
    for (int size = fullSize; size > kMinTitlePixelSize; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(title_->text()) + 4 <= room) break;
    }
    title_->setFont(font);
    const int needed = title_->fontMetrics().horizontalAdvance(title_->text()) + 4;
    if (needed <= 2 * half) {
        title_->setGeometry(width() / 2 - half, 0, 2 * half, h);
    } else {
        const int free = qMax(0, rightEdge - leftEdge);
        const int w = qMin(needed, free);
        const int x = qBound(leftEdge, width() / 2 - w / 2, rightEdge - w);
        title_->setGeometry(x, 0, w, h);
    }
}

void NavigationBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutItems();
}

void NavigationBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tint_);
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor(0, 0, 0, 40));
}

}  // namespace vf::platform
