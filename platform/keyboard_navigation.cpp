#include "platform/keyboard_navigation.h"

#include "platform/accessibility.h"
#include "platform/bundle.h"
#include "platform/button.h"
#include "platform/focus_ring.h"
#include "platform/help_overlay.h"
#include "platform/key_commands.h"
#include "platform/navigation_item.h"
#include "platform/progress_indicator.h"
#include "platform/view_controller.h"
#include "platform/window.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace vf::platform {
namespace {

std::function<void()>& quitAction() {
    static std::function<void()> quit = [] { QCoreApplication::quit(); };
    return quit;
}

bool takesText(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

bool isSpaceOrEnter(int key) { return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter; }

QRect inWindow(const QWidget* w, const QWidget* window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

class Navigation;
QHash<const Window*, Navigation*>& navigations() {
    static QHash<const Window*, Navigation*> all;
    return all;
}

class Navigation : public QObject {
public:
    explicit Navigation(Window* window) : QObject(window), window_(window), ring_(new FocusRing(window)) {
        navigations().insert(window, this);
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
    }
    ~Navigation() override { navigations().remove(window_); }

    QWidget* help() const { return help_; }
    // The window's focused control (also while the window is not the active one).
    QWidget* focused() const { return window_->focusWidget(); }
    QWidget* focusTarget() const { return focused() ? focused() : window_; }

    // The screen keys go to, and the part of it that holds the focus now: a covering
    // progress indicator, else the screen.
    ViewController* topScreen() const { return window_->topViewController(); }
    QWidget* scope() const {
        ViewController* top = topScreen();
        if (!top) return window_;
        const auto huds = top->findChildren<ProgressIndicator*>();
        for (auto it = huds.crbegin(); it != huds.crend(); ++it)
            if ((*it)->isVisible()) return *it;
        return top;
    }

    // The controls of the scope a user can reach now, in reading order.
    QList<QWidget*> controls() const {
        QWidget* within = scope();
        QList<QWidget*> found;
        for (QWidget* w : within->findChildren<QWidget*>()) {
            if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled()) continue;
            if (w->focusProxy()) continue;
            if (!reachable(w)) continue;
            found << w;
        }
        struct Placed {
            QWidget* w;
            QRect r;
        };
        QList<Placed> placed;
        for (QWidget* w : found) placed.append({w, inWindow(w, window_)});
        std::stable_sort(placed.begin(), placed.end(),
                         [](const Placed& a, const Placed& b) { return a.r.center().y() < b.r.center().y(); });
        // Rows: controls whose middles are close read left to right.
        QList<QWidget*> ordered;
        for (int i = 0; i < placed.size();) {
            int j = i + 1;
            while (j < placed.size() && placed[j].r.center().y() - placed[i].r.center().y() <= 12) ++j;
            std::stable_sort(placed.begin() + i, placed.begin() + j,
                             [](const Placed& a, const Placed& b) { return a.r.left() < b.r.left(); });
            for (int k = i; k < j; ++k) ordered << placed[k].w;
            i = j;
        }
        return ordered;
    }

    // Whether a tap could reach `w` now: in the window, not parked off it, not covered; a
    // control scrolled out of its strip counts when the strip itself is in sight.
    bool reachable(QWidget* w) const {
        QRect r = inWindow(w, window_);
        const QWidget* viewport = nullptr;
        for (QWidget* p = w->parentWidget(); p && p != window_; p = p->parentWidget()) {
            if (!inWindow(p, window_).intersects(window_->rect())) return false;
            if (auto* area = qobject_cast<QAbstractScrollArea*>(p); area && !viewport) viewport = area->viewport();
        }
        if (viewport) {
            const QRect port = inWindow(viewport, window_);
            const QRect shown = r.intersected(port);
            if (shown.isEmpty()) return hits(viewport, port.center());
            r = shown;
        }
        r = r.intersected(window_->rect());
        if (r.isEmpty()) return false;
        const QRect inner = r.adjusted(1, 1, -2, -2);
        for (QPoint at : {inner.center(), inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()})
            if (hits(w, at)) return true;
        return false;
    }
    bool hits(const QWidget* w, QPoint at) const {
        const QWidget* hit = window_->childAt(at);
        // A control drags go through (a trimmer's handle) is reached where the view it lies in is.
        return hit && (hit == w || w->isAncestorOf(hit) || (hit->isAncestorOf(w) && w->testAttribute(Qt::WA_TransparentForMouseEvents)));
    }

    void moveFocus(bool forward) {
        const QList<QWidget*> list = controls();
        if (list.isEmpty()) return;
        QWidget* now = focused();
        int at = list.indexOf(now);
        int next = at < 0 ? (forward ? 0 : int(list.size()) - 1) : (at + (forward ? 1 : -1) + int(list.size())) % int(list.size());
        QWidget* target = list[next];
        for (QWidget* p = target->parentWidget(); p && p != window_; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p)) {
                area->ensureWidgetVisible(target, 4, 4);
                break;
            }
        target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        focusMoved(target);
    }

    bool inScope(const QWidget* w) const {
        const QWidget* s = scope();
        return w && w->isVisible() && (w == s || s->isAncestorOf(w));
    }

    // After a screen came or went: the focus goes into the top screen.
    void focusTop() {
        ViewController* top = topScreen();
        if (!top || inScope(focused())) return;
        QWidget* remembered = remembered_.value(top);
        QWidget* within = scope();
        if (remembered && within->isAncestorOf(remembered) && remembered->isVisible() && remembered->isEnabled()) {
            remembered->setFocus(Qt::OtherFocusReason);
        } else {
            within->setFocus(Qt::OtherFocusReason);
        }
        focusMoved(focused());
    }

    void focusMoved(QWidget* now) {
        if (now && now->window() == window_ && now != window_) {
            if (ViewController* top = topScreen(); top && top->isAncestorOf(now)) remembered_[top] = now;
        }
        const bool control = keyed_ && !givenByWindow_ && now && now->window() == window_ && now != window_ && now != help_ &&
                             (now->focusPolicy() & Qt::TabFocus) && !qobject_cast<ViewController*>(now) &&
                             !qobject_cast<ProgressIndicator*>(now);
        ring_->follow(control ? now : nullptr);
    }

    void showHelp() {
        ViewController* top = topScreen();
        QList<std::pair<QString, QString>> rows;
        QStringList seen;
        for (const KeyCommand& c : keyCommands(top)) {
            const QString keys = c.keysText.isEmpty() ? c.keys.toString(QKeySequence::NativeText) : c.keysText;
            const QString row = keys + '\n' + c.description;
            if (c.description.isEmpty() || seen.contains(row)) continue;
            seen << row;
            rows.append({keys, c.description});
        }
        QString title = top ? top->navigationItem()->title() : QString();
        if (title.isEmpty() && top) title = top->accessibleName();
        if (title.isEmpty()) title = localizedString(QStringLiteral("This screen"));
        help_ = new HelpOverlay(window_, title, rows, sharedKeys());
        help_->setFocus(Qt::OtherFocusReason);
        announce(help_);
    }

    void quit() {
        // The lowest open screen that asks before it closes is asked (closing it closes the
        // screens above it); the app quits once it has gone.
        QList<ViewController*> chain;
        for (ViewController* s = topScreen(); s; s = s->presentingViewController()) chain.prepend(s);
        for (ViewController* s : chain) {
            std::function<void()> request = closeRequest(s);
            if (!request) continue;
            if (s->presentedViewController()) s->dismissViewControllerAnimated(false);
            QPointer<ViewController> asked(s);
            QTimer::singleShot(0, this, [this, asked, request] {
                if (!asked) return quit();
                request();
                followClose(asked);
            });
            return;
        }
        if (quitAction()) quitAction()();
    }

    // Quits once `asked` has gone; stays when the screen stayed (the user chose to keep it).
    void followClose(QPointer<ViewController> asked) {
        if (!asked) return quit();
        disconnect(asked, &QObject::destroyed, this, nullptr);
        connect(asked, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { quit(); }); });
        if (ViewController* question = asked->presentedViewController()) {
            // Asked first: when the question goes and the screen is still there, no quitting.
            connect(question, &QObject::destroyed, this, [this, asked] {
                QTimer::singleShot(0, this, [this, asked] {
                    if (asked && !asked->isBeingPresented()) disconnect(asked, &QObject::destroyed, this, nullptr);
                });
            });
        } else if (!asked->isBeingPresented()) {
            disconnect(asked, &QObject::destroyed, this, nullptr);  // it did not close
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window_) {
            // The focus the window gives its first control when it becomes active is no one's
            // choice: no ring, and no key presses that control until the keyboard moves there.
            givenByWindow_ = static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason;
            return false;
        }
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        auto* receiver = static_cast<QWidget*>(watched);
        if (receiver->window() != window_) return false;
        if (!keyed_) {
            keyed_ = true;
            focusMoved(focused());
        }
        auto* key = static_cast<QKeyEvent*>(event);
        // A key is first given to the focused control (the window when none has the focus),
        // then to each view it sits in while they leave it unused.
        if (receiver == focusTarget() && firstDelivery(receiver, key)) return true;
        // The key went up every view from the focused control unused: the screen's commands.
        if (receiver == window_) return runKeyCommand(topScreen(), QKeySequence(key->keyCombination()));
        return false;
    }

private:
    // Keys every screen shares, seen before any control gets them. True when used.
    bool firstDelivery(QWidget* receiver, QKeyEvent* key) {
        const int k = key->key();
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        QWidget* focus = focused();
        const bool typing = takesText(focus);
        if (help_) {
            if (k != Qt::Key_Shift && k != Qt::Key_Control && k != Qt::Key_Alt && k != Qt::Key_Meta) help_->deleteLater();
            return true;
        }
        if (k == Qt::Key_Q && mods == Qt::ControlModifier) {
            quit();
            return true;
        }
        if (k == Qt::Key_F1 || (k == Qt::Key_Question && !typing)) {
            showHelp();
            return true;
        }
        // The focus belongs to the top screen: a control left under a screen that came over
        // it gets nothing, nor one the window focused by itself.
        if (givenByWindow_ && focus && !typing && isPressable(focus)) {
            givenByWindow_ = false;
            scope()->setFocus(Qt::OtherFocusReason);
            focus = focused();
            if (k == Qt::Key_Tab || k == Qt::Key_Backtab) {
                moveFocus(k == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
                return true;
            }
            if (focus && focus != receiver) {
                QKeyEvent copy(key->type(), k, key->modifiers(), key->text(), key->isAutoRepeat(), ushort(key->count()));
                QCoreApplication::sendEvent(focus, &copy);
                return true;
            }
        }
        if (!inScope(focus)) {
            focusTop();
            QWidget* now = focused();
            if (k == Qt::Key_Tab || k == Qt::Key_Backtab) {
                if (!isPressable(now) || !inScope(now)) moveFocus(k == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
                return true;
            }
            if (now && now != receiver) {
                QKeyEvent copy(key->type(), k, key->modifiers(), key->text(), key->isAutoRepeat(), ushort(key->count()));
                QCoreApplication::sendEvent(now, &copy);
                return true;
            }
            focus = now;
        }
        if ((k == Qt::Key_Tab || k == Qt::Key_Backtab) && !(mods & Qt::ControlModifier)) {
            moveFocus(k == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        if (auto* hud = qobject_cast<ProgressIndicator*>(scope())) {
            // Under a render's indicator Escape is its Cancel; nothing else reaches the screen.
            if (k == Qt::Key_Escape) {
                if (hud->isCancelButtonShown() && hud->cancelButton()->isEnabled()) pressControl(hud->cancelButton());
                return true;
            }
            if (focus && focus != hud && isPressable(focus) && isSpaceOrEnter(k)) {
                if (!key->isAutoRepeat()) pressControl(focus);
            }
            return true;
        }
        if (typing) {
            // Ctrl+Enter is the screen's (Done), not a new line.
            if ((k == Qt::Key_Return || k == Qt::Key_Enter) && mods == Qt::ControlModifier)
                return runKeyCommand(topScreen(), QKeySequence(key->keyCombination()));
            return false;
        }
        if (focus && isPressable(focus) && focus != scope()) {
            // On a choice already made (the chosen ratio, a thumbnail) Enter is the screen's
            // (the open panel's Apply); Space presses the control again.
            if ((k == Qt::Key_Return || k == Qt::Key_Enter) && mods == Qt::NoModifier && isChoice(focus) &&
                runKeyCommand(topScreen(), QKeySequence(key->keyCombination())))
                return true;
            if (isSpaceOrEnter(k) && mods == Qt::NoModifier) {
                if (!key->isAutoRepeat()) pressControl(focus);
                return true;
            }
            // A button takes no other key: the screen's command runs (a scrolling strip the
            // button sits in would take the arrows otherwise).
            if (!focus->inherits("vf::platform::CollectionViewCell"))
                return runKeyCommand(topScreen(), QKeySequence(key->keyCombination()));
        }
        return false;
    }

    Window* window_;
    FocusRing* ring_;
    QPointer<HelpOverlay> help_;
    QHash<ViewController*, QPointer<QWidget>> remembered_;
    bool keyed_ = false;          // a key was pressed in the window: the ring shows from then on
    bool givenByWindow_ = false;  // the focus came with the window's activation
};

}  // namespace

QList<std::pair<QString, QString>> sharedKeys() {
    return {
        {QStringLiteral("Tab / Shift+Tab"), localizedString(QStringLiteral("Next / previous control"))},
        {QStringLiteral("Space / Enter"), localizedString(QStringLiteral("Press the focused control"))},
        {QStringLiteral("Esc"), localizedString(QStringLiteral("Back or Cancel"))},
        {QStringLiteral("F1 / ?"), localizedString(QStringLiteral("These keys"))},
        {QStringLiteral("Ctrl+Q"), localizedString(QStringLiteral("Quit"))},
    };
}

void setQuitAction(std::function<void()> quit) {
    quitAction() = quit ? std::move(quit) : [] { QCoreApplication::quit(); };
}

QWidget* helpOverlay(const Window* window) {
    Navigation* n = navigations().value(window);
    return n ? n->help() : nullptr;
}

void installKeyboardNavigation(Window* window) {
    installAccessibility();
    if (window && !navigations().contains(window)) new Navigation(window);
}

void focusTopScreen(Window* window) {
    if (Navigation* n = navigations().value(window)) n->focusTop();
}

}  // namespace vf::platform
