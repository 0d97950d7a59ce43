// drag_source FILE: a small window that drags FILE (as a file address, the way a file manager
// does) when pressed, so that dropping a movie on the app can be driven with xdotool on a
// virtual display (xdotool moves the pointer and presses buttons, but has no files to drag).
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>

#include <cstdio>

namespace {

class DragSource : public QLabel {
public:
    explicit DragSource(const QString& file) : file_(QFileInfo(file).absoluteFilePath()) {
        setText(QStringLiteral("Drag me:\n") + QFileInfo(file).fileName());
        setAlignment(Qt::AlignCenter);
        setStyleSheet(QStringLiteral("background: #ffe9f6; border: 2px dashed #b2028e; font-size: 16px;"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(file_)});
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        // What the pointer carries: a picture of the file's name, as file managers show.
        QPixmap picture(grab().scaled(160, 88, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        drag->setPixmap(picture);
        drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        std::printf("drop %s\n", done == Qt::CopyAction ? "accepted" : "refused");
        std::fflush(stdout);
    }

private:
    QString file_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: drag_source FILE\n");
        return 2;
    }
    DragSource window(QString::fromLocal8Bit(argv[1]));
    window.setWindowTitle(QStringLiteral("drag source"));
    window.resize(220, 120);
    window.show();
    return QApplication::exec();
}
