/*
 * Builds the markup items of an instrument pane and keeps them in a list model that views draw.
 * The free functions turn names into markup: they escape the name and put a folder, secure folder,
 * ".." or document icon in front of it. The model stores each item's markup beside its plain text
 * from ListItemPlainText, with header and check flags, and serves them through the roles. The
 * listing routines ask DeviceFileOperations for names, build one item per name with yield called
 * in between, and fill the model: the root through addItems, a folder through showItems.
 * OpenPaneFolder takes the selected row's plain text as the folder name.
 */
#include "protocols/ProtocolPane.h"

#include "protocols/DeviceFileOperations.h"

#include <vector>

namespace duvo {

// Works one character at a time, so "A&B<1" becomes "A&amp;B&lt;1"; a single quote and every other
// character pass through unchanged.
QString EscapeItemText(const QString &text)
{
    QString out;
    // Only a lower bound, since each escape adds characters.
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

QString InstrumentText(const std::string &text)
{
    // The length is given, so fromUtf8 reads exactly text.size() bytes and an embedded zero byte
    // does not cut the name short.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString RootFolderItem(const QString &name)
{
    // The ind tag moves the name past the icon; escaping makes a "<" in a folder name show as it
    // is instead of opening a tag.
    return QStringLiteral("<IMG src=\"folder_ico\" align=\"bottom\"><ind x=\"24\">") + EscapeItemText(name);
}

QString SecureRootFolderItem(const QString &listedName)
{
    // Only the first "!" counts: "LAB!X!Y" shows "LAB". Called with no "!", the whole name is
    // shown.
    const qsizetype mark = listedName.indexOf(QLatin1Char('!'));
    return QStringLiteral("<IMG src=\"folder_information_ico\" align=\"bottom\"><ind x=\"24\">")
           + EscapeItemText(mark < 0 ? listedName : listedName.left(mark));
}

QString FolderItemFor(const QString &listedName)
{
    // "A!B" gives a secure item showing "A"; "PLAIN" gives a plain folder item.
    return listedName.contains(QLatin1Char('!')) ? SecureRootFolderItem(listedName) : RootFolderItem(listedName);
}

QString ParentFolderItem()
{
    // Neither indented nor escaped; its plain text ".." is what OpenPaneFolder and
    // DevicePaneCommands compare against.
    return QStringLiteral("<IMG src=\"folder_ico\" align=\"bottom\">..");
}

QString ProtocolFileItem(const QString &name)
{
    return QStringLiteral("<IMG src=\"document_ico\" align=\"bottom\"><ind x=\"24\">") + EscapeItemText(name);
}

// ---- ProtocolPaneModel --------------------------------------------------------------------

ProtocolPaneModel::ProtocolPaneModel(QObject *parent) : QAbstractListModel(parent) {}

QString ProtocolPaneModel::itemMarkup(int i) const
{
    // An index out of range gives an empty string instead of failing.
    return (i >= 0 && i < count()) ? FItems.at(i).markup : QString();
}

QString ProtocolPaneModel::itemText(int i) const
{
    return (i >= 0 && i < count()) ? FItems.at(i).text : QString();
}

QStringList ProtocolPaneModel::markups() const
{
    QStringList out;
    out.reserve(count());
    for (const Item &item : FItems)
        out << item.markup;
    return out;
}

bool ProtocolPaneModel::isHeader(int i) const
{
    return i >= 0 && i < count() && FItems.at(i).header;
}

bool ProtocolPaneModel::isChecked(int i) const
{
    return i >= 0 && i < count() && FItems.at(i).checked;
}

void ProtocolPaneModel::setChecked(int i, bool on)
{
    // Returning early on an unchanged mark means no dataChanged goes out for a change that did
    // nothing.
    if (i < 0 || i >= count() || FItems[i].checked == on)
        return;
    FItems[i].checked = on;
    const QModelIndex at = index(i);
    // Only the check state role is named, so views redraw just the box.
    emit dataChanged(at, at, {Qt::CheckStateRole});
}

void ProtocolPaneModel::toggleCheck(int i)
{
    if (i < 0 || i >= count())
        return;
    // setChecked goes first so dataChanged precedes checkClicked, which marks the change as the
    // user's.
    setChecked(i, !FItems.at(i).checked);
    emit checkClicked(i);
}

bool ProtocolPaneModel::anyChecked() const
{
    for (const Item &item : FItems)
        if (item.checked)
            return true;
    return false;
}

bool ProtocolPaneModel::present(const QString &name) const
{
    // The ".." entry of a folder listing stands for the root, not for a file of the folder.
    static const QString parent = ParentFolderItem();
    // A file item whose text is also ".." still counts, because its document-icon markup differs
    // from the parent entry's.
    for (const Item &item : FItems)
        if (item.text == name && item.markup != parent)
            return true;
    return false;
}

void ProtocolPaneModel::clear()
{
    // A reset tells views to drop every row at once instead of row by row.
    beginResetModel();
    FItems.clear();
    endResetModel();
    // Done after the reset; selectedChanged fires only when something was selected.
    if (FSelected != -1) {
        FSelected = -1;
        emit selectedChanged(-1);
    }
}

void ProtocolPaneModel::addItem(const QString &markup, bool header)
{
    beginInsertRows({}, count(), count());
    // With FAllHeaders set, every item is stored as a header whatever the caller passes. The plain
    // text is worked out once here, so later comparisons need not parse markup.
    FItems.append(Item{markup, ListItemPlainText(markup), header || FAllHeaders, false});
    endInsertRows();
}

void ProtocolPaneModel::addItems(const QStringList &markups)
{
    // Returning on an empty list keeps beginInsertRows from being given a last row before its
    // first.
    if (markups.isEmpty())
        return;
    // With 3 rows and 2 markups the new rows are 3 to 4.
    beginInsertRows({}, count(), count() + int(markups.size()) - 1);
    FItems.reserve(FItems.size() + markups.size());
    for (const QString &markup : markups)
        FItems.append(Item{markup, ListItemPlainText(markup), FAllHeaders, false});
    endInsertRows();
}

void ProtocolPaneModel::showItems(const QString &header, const QStringList &markups)
{
    const auto same = [this](const Item &item, const QString &markup, bool isHeader) {
        // The header flag is compared as it would be stored, since FAllHeaders forces every row to
        // be a header.
        return item.markup == markup && item.header == (isHeader || FAllHeaders);
    };
    // An empty model or a different first item means another kind of listing, so the pane is
    // rebuilt in full.
    if (FItems.isEmpty() || !same(FItems.front(), header, true)) {
        if (!FItems.isEmpty())
            clear();
        addItem(header, true);
        addItems(markups);
        setSelected(0);
        return;
    }
    // Rows alike at the front (the first among them) and at the back stay.
    const qsizetype oldCount = FItems.size();
    const qsizetype newCount = markups.size() + 1;
    // Row 0 (the header) already matched; old row i pairs with markups[i-1].
    qsizetype front = 1;
    while (front < oldCount && front < newCount && same(FItems.at(front), markups.at(front - 1), false))
        ++front;
    // Example: old rows [.., a, b, c], new markups [a, x, c]. front stops at 2 (b differs from x)
    // and back counts c, so back is 1. Row 2 is removed and x is inserted at row 2, giving [.., a,
    // x, c].
    qsizetype back = 0;
    while (back < oldCount - front && back < newCount - front
           && same(FItems.at(oldCount - 1 - back), markups.at(newCount - 2 - back), false))
        ++back;
    // A selection below the header may point at a row about to be removed or moved, so it is
    // dropped first; row 0 stays valid.
    if (FSelected != 0 && FSelected != -1) {
        FSelected = -1;
        emit selectedChanged(-1);
    }
    if (oldCount - back > front) {
        beginRemoveRows({}, int(front), int(oldCount - back - 1));
        FItems.remove(front, oldCount - back - front);
        endRemoveRows();
    }
    // The loop starts at front and reads markups[i-1], because markups has no header.
    if (newCount - back > front) {
        beginInsertRows({}, int(front), int(newCount - back - 1));
        for (qsizetype i = front; i < newCount - back; ++i) {
            const QString &markup = markups.at(i - 1);
            FItems.insert(i, Item{markup, ListItemPlainText(markup), FAllHeaders, false});
        }
        endInsertRows();
    }
    // Clears every mark, as a fresh listing would; setChecked signals only for rows that were
    // checked.
    for (int i = 0; i < count(); ++i)
        setChecked(i, false);
    setSelected(0);
}

void ProtocolPaneModel::setSelected(int index)
{
    // Any index out of range becomes -1, so setSelected(0) on an empty pane selects nothing.
    if (index < -1 || index >= count())
        index = -1;
    if (index == FSelected)
        return;
    FSelected = index;
    emit selectedChanged(index);
}

void ProtocolPaneModel::setFolderText(const QString &text)
{
    if (text == FFolder)
        return;
    FFolder = text;
    emit folderTextChanged(text);
}

int ProtocolPaneModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : count();
}

QVariant ProtocolPaneModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Item &item = FItems.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return item.markup;
    case Qt::CheckStateRole:
        // Headers return no check state, so views draw no box for them.
        if (item.header)
            return {};
        return item.checked ? Qt::Checked : Qt::Unchecked;
    case HeaderRole:
        return item.header;
    case PlainTextRole:
    // Both roles give the plain text, so an accessibility reader gets the name without markup.
    case Qt::AccessibleTextRole:
        return item.text;
    default:
        return {};
    }
}

bool ProtocolPaneModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Returning false tells the view that the edit was refused for other roles and for headers.
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= count() || FItems.at(index.row()).header)
        return false;
    // Only Qt::Checked sets the mark; PartiallyChecked counts as off.
    const bool on = value.toInt() == Qt::Checked;
    if (FItems.at(index.row()).checked != on) {
        setChecked(index.row(), on);
        // The signal fires only on a real change, because the edit came from a view and so from
        // the user.
        emit checkClicked(index.row());
    }
    return true;
}

Qt::ItemFlags ProtocolPaneModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!isHeader(index.row()))
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// ---- Listing routines ---------------------------------------------------------------------

void ListPaneRoot(ProtocolPaneModel &pane, DeviceFileOperations &ops, const QString &ip, const PaneYield &yield)
{
    // The pane is cleared before the request, so a failed listing leaves it empty.
    pane.clear();
    std::vector<std::string> names;
    int n = 0;
    ops.ListDeviceFolders(ip.toStdString(), n, names, FolderListing::WithoutRecent);
    if (!names.empty()) {
        QStringList items;
        items.reserve(qsizetype(names.size()));
        for (const std::string &name : names) {
            items << FolderItemFor(InstrumentText(name));
            // Events run once per name while the items are built.
            if (yield)
                yield();
        }
        pane.addItems(items);
        // Selection happens only when names came back; an empty root keeps -1.
        pane.setSelected(0);
    }
    // Set even when the listing failed or was empty.
    pane.setFolderText(QStringLiteral("/"));
}

void ShowPaneFolder(ProtocolPaneModel &pane, DeviceFileOperations &ops, const QString &ip, const QString &folder,
                    const PaneYield &yield, bool keepRows)
{
    if (!keepRows)
        pane.clear();
    std::vector<std::string> names;
    int n = 0;
    ops.ListDeviceFiles(ip.toStdString(), folder.toStdString(), n, names);
    QStringList items;
    items.reserve(qsizetype(names.size()));
    for (const std::string &name : names) {
        items << ProtocolFileItem(InstrumentText(name));
        if (yield)
            yield();
    }
    // After a clear, or when the pane showed the root, showItems rebuilds everything; when it
    // already showed a folder, only the rows that differ change.
    pane.showItems(ParentFolderItem(), items);
    // "SUB" becomes "/SUB"; "A/B" is kept as given.
    pane.setFolderText(folder.contains(QLatin1Char('/')) ? folder : QStringLiteral("/") + folder);
}

bool OpenPaneFolder(ProtocolPaneModel &pane, DeviceFileOperations &ops, const QString &ip, const PaneYield &yield)
{
    // Item 0 being ".." means a folder is open, so the selected row is a file and not a folder to
    // open.
    if (pane.isEmpty() || pane.itemText(0) == QLatin1String("..") || !pane.hasSelection())
        return false;
    ShowPaneFolder(pane, ops, ip, pane.itemText(pane.selected()), yield);
    return true;
}

} // namespace duvo
