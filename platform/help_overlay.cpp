/*
 * Shows a dimmed layer over a window with a white card that lists keys and what they do. The
 * constructor builds everything: the rows become one HTML table in a label inside a scroll area,
 * between a title and a closing hint. It then covers the window and shows itself, and the resize
 * event places the card. A mouse release on the layer deletes it.
 */
#include "platform/help_overlay.h"

#include "platform/bundle.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vf::platform {
namespace {

// Both texts are escaped, since a key such as "<" would otherwise be read as markup. The
// two-argument arg() fills both places in one pass, so a "%2" inside the key text is not replaced.
QString rowsHtml(const QList<std::pair<QString, QString>>& rows) {
    QString html;
    for (const auto& [keys, what] : rows)
        html += QStringLiteral("<tr><td style='padding:2px 10px 2px 0'><b>%1</b></td><td style='padding:2px 0'>%2</td></tr>")
                    .arg(keys.toHtmlEscaped(), what.toHtmlEscaped());
    return html;
}

}  // namespace

HelpOverlay::HelpOverlay(QWidget* window, const QString& screenTitle,
                         const QList<std::pair<QString, QString>>& screenKeys,
                         const QList<std::pair<QString, QString>>& sharedKeys)
    : QWidget(window), card_(new QWidget(this)), list_(new QLabel) {
    setObjectName(QStringLiteral("helpOverlay"));
    setAccessibleName(localizedString(QStringLiteral("Keys")));
    setFocusPolicy(Qt::StrongFocus);
    // A plain child widget does not fill its background by default, and the dimmed layer would
    // show through the card. Both colours are set, so the text stays black on white whatever the
    // application's palette.
    card_->setAutoFillBackground(true);
    QPalette pal = card_->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    card_->setPalette(pal);
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(16, 14, 16, 14);
    auto* title = new QLabel(localizedString(QStringLiteral("Keys")));
    QFont big = title->font();
    big.setPixelSize(18);
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title);
    QString html = QStringLiteral("<table>");
    // Without keys of its own the screen gets no heading, and the table starts with the shared
    // keys.
    if (!screenKeys.isEmpty()) {
        html += QStringLiteral("<tr><td colspan=2 style='padding-top:4px'><i>%1</i></td></tr>").arg(screenTitle.toHtmlEscaped());
        html += rowsHtml(screenKeys);
    }
    html += QStringLiteral("<tr><td colspan=2 style='padding-top:8px'><i>%1</i></td></tr>")
                .arg(localizedString(QStringLiteral("Everywhere")).toHtmlEscaped());
    html += rowsHtml(sharedKeys) + QStringLiteral("</table>");
    list_->setText(html);
    list_->setTextFormat(Qt::RichText);
    list_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    list_->setWordWrap(true);
    QFont small = list_->font();
    small.setPixelSize(12);
    list_->setFont(small);
    list_->setObjectName(QStringLiteral("helpKeysList"));
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The label takes the viewport's width, so long rows wrap instead of needing the horizontal
    // bar that is switched off below.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list_);
    // Keeps the keyboard focus from going to the scroll area, which accepts it by default.
    scroll->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(scroll, 1);
    auto* hint = new QLabel(localizedString(QStringLiteral("Press any key to close.")));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    setGeometry(window->rect());
    // A child added to a window that is already visible stays hidden until it is shown.
    show();
    raise();
}

void HelpOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int margin = 16;
    // The top margin is 40, the others 16: a 360x640 layer gives a card at (16, 40) of 328x584.
    card_->setGeometry(rect().adjusted(margin, margin + 24, -margin, -margin));
}

void HelpOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 150));
}

// Deletion waits for the event loop, because the object is still handling its own event here.
void HelpOverlay::mouseReleaseEvent(QMouseEvent*) { deleteLater(); }

}  // namespace vf::platform
