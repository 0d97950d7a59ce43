#pragma once
// The keys of the screen on top, listed over the window (F1 or ?). Any key or tap closes it.
#include <QList>
#include <QString>
#include <QWidget>

#include <utility>

class QLabel;

namespace vf::platform {

class HelpOverlay : public QWidget {
    Q_OBJECT
public:
    // `rows`: (keys, what they do); `screenKeys` first under the screen's title, then the keys
    // every screen shares.
    HelpOverlay(QWidget* window, const QString& screenTitle, const QList<std::pair<QString, QString>>& screenKeys,
                const QList<std::pair<QString, QString>>& sharedKeys);
    QLabel* listLabel() const { return list_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* card_;
    QLabel* list_;
};

}  // namespace vf::platform
