/*
 * Keeps one folder of a QFileSystemModel tree in view while the model is still adding rows. show()
 * records the folder, selects it and scrolls at once. After that, every rowsInserted,
 * layoutChanged, directoryLoaded, Show or Resize restarts a zero-interval single-shot timer whose
 * timeout calls scroll(). FFollowing gates all of this: a scroll-bar action, or a mouse press,
 * wheel or key on the tree or its viewport, clears it, and only a later show() sets it again.
 */
#include "common/forms/FolderInView.h"

#include <QEvent>
#include <QFileSystemModel>
#include <QScrollBar>
#include <QTreeView>

namespace duvo {

FolderInView::FolderInView(QTreeView *view, QFileSystemModel *model) : QObject(view), FView(view), FModel(model)
{
    // With a single shot and a zero interval, a burst of model signals in one event-loop pass
    // collapses into one scroll, run once control returns to the event loop.
    FLater.setSingleShot(true);
    FLater.setInterval(0);
    connect(&FLater, &QTimer::timeout, this, &FolderInView::scroll);
    const auto again = [this] {
        if (FFollowing)
            FLater.start();
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, again);
    connect(model, &QAbstractItemModel::layoutChanged, this, again);
    connect(model, &QFileSystemModel::directoryLoaded, this, again);
    // The user moves the tree: from then on it stays where the user put it.
    connect(view->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { FFollowing = false; });
    connect(view->horizontalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { FFollowing = false; });
    // Both the tree and its viewport are watched, because mouse and wheel events land on the
    // viewport while keys go to the tree.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

void FolderInView::show(const QString &folder)
{
    FFolder = folder;
    FFollowing = true;
    const QModelIndex at = FModel->index(folder);
    if (at.isValid() && FView)
        FView->setCurrentIndex(at);
    // The scroll runs now as well as on the timer: the folder may already be loaded, and the timer
    // covers the rows the model adds afterwards.
    scroll();
    FLater.start();
}

void FolderInView::scroll()
{
    // FView is a QPointer and may be null once the tree is destroyed; an empty FFolder means
    // show() has not been called yet.
    if (!FView || FFolder.isEmpty())
        return;
    const QModelIndex at = FModel->index(FFolder);
    if (!at.isValid())
        return;
    // Already whole in view (a folder the user just clicked): the tree stays as it is.
    const QRect where = FView->visualRect(at);
    if (where.isValid() && FView->viewport()->rect().contains(where))
        return;
    FView->scrollTo(at, QAbstractItemView::PositionAtCenter);
}

bool FolderInView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Resize:
        if (FFollowing)
            FLater.start();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::KeyPress:
        FFollowing = false;
        break;
    default:
        break;
    }
    // Events are only observed and never swallowed, so the tree still gets the click, wheel or key
    // that ended following.
    return QObject::eventFilter(watched, event);
}

} // namespace duvo
