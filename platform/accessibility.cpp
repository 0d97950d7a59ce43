#include "platform/accessibility.h"

#include "platform/button.h"
#include "platform/collection_view_cell.h"
#include "platform/key_commands.h"
#include "platform/progress_indicator.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QLabel>

namespace vf::platform {
namespace {

// The name a control is known by: its accessible name, else its title.
// A control's actions with Press first: what a screen reader offers as its default.
QStringList pressFirst(const QStringList& actions) {
    QStringList names{QAccessibleActionInterface::pressAction()};
    for (const QString& n : actions)
        if (n != names.front()) names << n;
    return names;
}

QString controlName(const QWidget* w) {
    if (!w->accessibleName().isEmpty()) return w->accessibleName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        // "‹ Back" reads as "Back": the arrow is decoration.
        QString text = b->text();
        if (text.startsWith(QChar(0x2039))) text = text.mid(1).trimmed();
        text.remove(QLatin1Char('&'));
        if (!text.isEmpty()) return text;
    }
    // A picture with a caption on it (an effect's thumbnail with its name) is named by it.
    for (const QLabel* label : w->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (!label->isHidden() && !label->text().isEmpty()) return label->text();
    return {};
}

// The app's push button: pressed by the press action; a selected button (the chosen ratio,
// the open tool) reads as checked.
class ButtonAccessible : public QAccessibleWidget {
public:
    explicit ButtonAccessible(Button* button) : QAccessibleWidget(button, QAccessible::Button) {}
    Button* button() const { return static_cast<Button*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return controlName(widget());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const bool toggle = button()->isCheckable() || !button()->property("vfNotAToggle").toBool();
        if (toggle && (button()->isChecked() || button()->isSelected())) {
            s.checkable = true;
            s.checked = true;
        }
        if (button()->isDown()) s.pressed = true;
        return s;
    }
    QStringList actionNames() const override { return pressFirst(QAccessibleWidget::actionNames()); }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            if (button()->isEnabled()) button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

// A view a tap chooses (a filter or GIF thumbnail, a grid cell): a press does what a tap does.
class PressableAccessible : public QAccessibleWidget {
public:
    PressableAccessible(QWidget* view, QAccessible::Role role) : QAccessibleWidget(view, role) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return controlName(widget());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (auto* cell = qobject_cast<const CollectionViewCell*>(widget())) {
            s.selectable = true;
            s.selected = cell->isSelected();
        }
        return s;
    }
    QStringList actionNames() const override { return pressFirst(QAccessibleWidget::actionNames()); }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            pressControl(widget());
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

// The progress indicator: a progress bar named by its label, its value the percentage done
// (none while the work's length is unknown).
class ProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressAccessible(ProgressIndicator* hud) : QAccessibleWidget(hud, QAccessible::ProgressBar) {}
    ProgressIndicator* hud() const { return static_cast<ProgressIndicator*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return hud()->labelText();
        if (t == QAccessible::Value && hud()->isDeterminate())
            return QStringLiteral("%1%").arg(qRound(hud()->progress() * 100));
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override {
        return hud()->isDeterminate() ? QVariant(qRound(hud()->progress() * 100)) : QVariant();
    }
    void setCurrentValue(const QVariant&) override {}  // read only
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

QAccessibleInterface* appInterfaces(const QString& key, QObject* object) {
    // Asked once for each class of the object's chain: answer for its own class only.
    if (!object || !object->isWidgetType() || key != QLatin1String(object->metaObject()->className())) return nullptr;
    auto* w = static_cast<QWidget*>(object);
    if (auto* button = qobject_cast<Button*>(w)) return new ButtonAccessible(button);
    if (auto* hud = qobject_cast<ProgressIndicator*>(w)) return new ProgressAccessible(hud);
    if (qobject_cast<CollectionViewCell*>(w)) return new PressableAccessible(w, QAccessible::ListItem);
    if (w->property("vfPressable").toBool()) return new PressableAccessible(w, QAccessible::Button);
    if (w->inherits("vf::platform::StickerView")) return new QAccessibleWidget(w, QAccessible::Graphic);
    if (w->inherits("vf::platform::CropView")) return new QAccessibleWidget(w, QAccessible::Graphic);
    if (w->inherits("vf::platform::AlertController")) return new QAccessibleWidget(w, QAccessible::AlertMessage);
    return nullptr;
}

}  // namespace

std::function<void(QAccessibleEvent*)>& observer() {
    static std::function<void(QAccessibleEvent*)> o;
    return o;
}

void notifyAccessibility(QAccessibleEvent* event) {
    if (!event) return;
    if (observer()) observer()(event);
    QAccessible::updateAccessibility(event);
}

void setAccessibilityObserver(std::function<void(QAccessibleEvent*)> o) { observer() = std::move(o); }

void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(appInterfaces);
        return true;
    }();
    (void)installed;
}

}  // namespace vf::platform
