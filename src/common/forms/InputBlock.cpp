/*
 * Blocks user input to one window through an application-wide event filter for as long as the
 * object lives. A per-window count in a static hash, keyed by the raw window pointer, lets
 * active() tell a re-entered handler that an outer block is still alive. The constructor
 * increments the count, and the destructor decrements it and erases it at zero. Each block filters
 * on its own, so nested blocks all swallow the same events.
 */
#include "common/forms/InputBlock.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>

namespace duvo {
namespace {
QHash<const QWidget *, int> &blockCounts()
{
    static QHash<const QWidget *, int> counts;
    return counts;
}
} // namespace

InputBlock::InputBlock(QWidget *window, const QList<QWidget *> &stopControls) : FWindow(window), FKey(window)
{
    // A null window gives an inert block: no count and no filter, and the destructor's
    // removeEventFilter has nothing to remove.
    if (!window)
        return;
    for (QWidget *control : stopControls)
        FStopControls.append(control);
    ++blockCounts()[window];
    qApp->installEventFilter(this);
}

InputBlock::~InputBlock()
{
    // qApp is checked because the application object may already be gone when the block is
    // destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
    if (!FKey)
        return;
    QHash<const QWidget *, int> &counts = blockCounts();
    auto it = counts.find(FKey);
    // The entry is erased at zero, so active() reads the default 0 and the hash keeps no keys of
    // windows that are gone.
    if (it != counts.end() && --it.value() <= 0)
        counts.erase(it);
}

bool InputBlock::active(const QWidget *window)
{
    return window && blockCounts().value(window) > 0;
}

bool InputBlock::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
        break;
    default:
        return false;
    }
    if (!FWindow || !watched->isWidgetType())
        return false;
    const QWidget *w = static_cast<QWidget *>(watched);
    // Returning true swallows the event. Events on child controls count because their window() is
    // FWindow, while boxes and dialogs are separate windows and pass. For example, a press inside
    // a stop control passes, and a press on any other button of the window is dropped.
    return w->window() == FWindow.data() && !stopInput(w, event);
}

bool InputBlock::stopInput(const QWidget *target, const QEvent *event) const
{
    // Without stop controls nothing passes, Escape included.
    if (FStopControls.isEmpty())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        const auto *key = static_cast<const QKeyEvent *>(event);
        // Only a bare Escape passes, so Shift+Escape or Ctrl+Escape stays blocked. The press, the
        // release and the shortcut override all pass alike.
        return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // A click passes on a stop control or any widget inside it; controls already destroyed
        // read as null through the QPointer and are skipped. Wheel and context-menu events never
        // pass, even over a stop control.
        for (const QPointer<QWidget> &control : FStopControls)
            if (control && (target == control || control->isAncestorOf(target)))
                return true;
        return false;
    default:
        return false;
    }
}

} // namespace duvo
