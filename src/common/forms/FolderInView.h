#pragma once
// Keeps the folder a folder tree was sent to in view while the tree is still being read.
//
// A file-system model reads folders in the background: the tree opens with only the path to
// the folder known, and the folders around it arrive (and are sorted) afterwards, each batch
// pushing the chosen folder further down. Scrolling once, when the folder is chosen, leaves
// the tree at its top ("/") with the folder out of view. This helper scrolls again whenever
// rows arrive or the tree is shown, until the user takes over the tree (a click, the wheel,
// a key or the scroll bar).
//
//   FFolderInView = new duvo::FolderInView(DirectoryList1, FDirModel);
//   FFolderInView->show(startFolder);   // selects it, opens its parents, scrolls to it

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QFileSystemModel;
class QTreeView;

namespace duvo {

class FolderInView : public QObject {
public:
    FolderInView(QTreeView *view, QFileSystemModel *model);

    // Makes folder the tree's current folder and keeps it in view.
    void show(const QString &folder);
    // Whether rows that arrive still bring the folder back into view.
    bool following() const { return FFollowing; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scroll();

    QPointer<QTreeView> FView;
    QFileSystemModel *FModel;
    QString FFolder;
    bool FFollowing = false;
    QTimer FLater;  // one scroll after a burst of rows, once the view has laid them out
};

} // namespace duvo
