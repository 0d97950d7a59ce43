#pragma once
// Stands in for the main editor until its module is part of the app: shows which movie was
// picked and goes back with Back.
#include "platform/view_controller.h"

#include <QUrl>

class QLabel;

namespace vf::platform {
class Button;
}

namespace vf::app {

class PlaceholderEditorController : public platform::ViewController {
    Q_OBJECT
    Q_PROPERTY(QUrl editurl MEMBER editurl)
public:
    explicit PlaceholderEditorController(QWidget* parent = nullptr);

    QUrl editurl;
    QLabel* fileLabel = nullptr;
    platform::Button* backButton = nullptr;

    void viewDidLoad() override;
    void backClick(QObject* sender);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace vf::app
