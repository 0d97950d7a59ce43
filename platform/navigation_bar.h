#pragma once
// The bar at the top of a navigation controller: the top screen's title in the middle, a back
// button when there is a screen to go back to, and the top screen's bar buttons.
#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>

class QLabel;

namespace vf::platform {

class Button;
class NavigationItem;

// Text attributes of the title; an unset attribute keeps the bar's default.
struct TitleTextAttributes {
    std::optional<QColor> foregroundColor;
    std::optional<QFont> font;
};

class NavigationBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    // The smallest size a long title is set in to fit between the bar's side items.
    static constexpr int kMinTitlePixelSize = 11;

    explicit NavigationBar(QWidget* parent = nullptr);

    void setTitleTextAttributes(const TitleTextAttributes& attributes);
    const TitleTextAttributes& titleTextAttributes() const { return attributes_; }

    QLabel* titleLabel() const { return title_; }
    Button* backButton() const { return back_; }
    QColor barTintColor() const { return tint_; }
    void setBarTintColor(const QColor& color);

    // Shows `item` (nullptr: an empty bar); `canGoBack` shows the back button.
    void showItem(NavigationItem* item, bool canGoBack);

signals:
    void backTapped();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutItems();
    void applyTitleAttributes();

    QLabel* title_;
    Button* back_;
    NavigationItem* item_ = nullptr;
    TitleTextAttributes attributes_;
    QFont titleFont_;  // the title's full size; layout sets it smaller when it does not fit
    QColor tint_{248, 248, 248};
};

}  // namespace vf::platform
