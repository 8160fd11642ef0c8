/*
 * Loads the compiled-in pictures by resource path. The named, numbered and icon lookups each build
 * a path and go through loadPicture(), which registers the resource once and keeps every loaded
 * pixmap in QPixmapCache under its path.
 */
#include "common/forms/DuvoPictures.h"

#include <QHash>
#include <QPixmapCache>
#include <mutex>

// Q_INIT_RESOURCE cannot be used inside a namespace, so the registration lives in this function
// outside duvo.
static void initDuvoPictures()
{
    Q_INIT_RESOURCE(DuvoPictures);
}

namespace duvo {
namespace {

QPixmap loadPicture(const QString &path)
{
    // std::call_once runs the registration once, even when several threads ask for their first
    // picture at the same time.
    static std::once_flag once;
    std::call_once(once, initDuvoPictures);
    QPixmap pixmap;
    if (!QPixmapCache::find(path, &pixmap) && pixmap.load(path))
        QPixmapCache::insert(path, pixmap);
    return pixmap;
}

} // namespace

QPixmap PictureContainer2(const QString &name)
{
    static const char *const Names[] = {"DuvoQ24", "Duvo2424", "Duvo9624", "folder_ico",
                                        "folder_information_ico", "document_ico", "edit_cut", "edit_paste", "print"};
    for (const char *known : Names)
        if (name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return loadPicture(QStringLiteral(":/PictureContainer2/%1.png").arg(QLatin1String(known)));
    return {};
}

QPixmap DirImageList2(int index)
{
    if (index < 0 || index >= DirImageCount)
        return {};
    return loadPicture(QStringLiteral(":/DirImageList2/%1.png").arg(index));
}

QIcon DirImageList2Icon(int index) { return QIcon(DirImageList2(index)); }

QPixmap MarkupPicture(const QString &source)
{
    if (source.startsWith(QLatin1String("idx:"), Qt::CaseInsensitive)) {
        bool ok = false;
        const int index = source.mid(4).trimmed().toInt(&ok);
        return ok ? DirImageList2(index) : QPixmap();
    }
    return PictureContainer2(source);
}

QIcon IPDuvoIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64})
        icon.addPixmap(loadPicture(QStringLiteral(":/Icons/IPDuvo_%1.png").arg(size)));
    return icon;
}

} // namespace duvo
