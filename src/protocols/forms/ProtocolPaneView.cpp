/*
 * A single-selection, read-only list view that mirrors a pane model's selected row and turns
 * clicks, keyboard moves, double-clicks and four keys into its own signals. bind connects the
 * model to the view through showSelected, and the view to the model through FSelect in
 * currentMoved. FSyncing blocks each direction while the other runs, so a change never echoes
 * back. The default delegate draws plain names, and useItemMarkup replaces it with the markup
 * delegate.
 */
#include "protocols/forms/ProtocolPaneView.h"

#include "common/forms/ItemMarkupDelegate.h"
#include "protocols/ProtocolPane.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace duvo {

namespace {

// Draws a disk file's name as it is (names are not markup).
class PlainItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // When the model gives a plain-text value, it replaces the display text; otherwise the
        // default text is drawn.
        const QVariant plain = index.data(duvo::ProtocolPaneModel::PlainTextRole);
        if (plain.isValid())
            option->text = plain.toString();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // At least 20 pixels, the same item height that useItemMarkup gives the markup delegate.
        s.setHeight(qMax(s.height(), 20));
        return s;
    }
};

} // namespace

ProtocolPaneView::ProtocolPaneView(QWidget *parent) : QListView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setItemDelegate(new PlainItemDelegate(this));
    // The clicked index is dropped; listeners read the selection from the model.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &) { emit itemClicked(); });
}

void ProtocolPaneView::useItemMarkup()
{
    auto *delegate = new duvo::ItemMarkupDelegate(this);
    delegate->setItemHeight(20);
    QAbstractItemDelegate *old = itemDelegate();
    setItemDelegate(delegate);
    // The view does not delete a replaced delegate, so the old one is freed here.
    delete old;
}

void ProtocolPaneView::showSelected(int row)
{
    if (!model() || FSyncing)
        return;
    FSyncing = true;
    // The dynamic property marks a selection model that already has the currentChanged connection,
    // so each selection model is connected once, even after setModel replaces it.
    if (!selectionModel()->property("duvoBound").toBool()) {
        selectionModel()->setProperty("duvoBound", true);
        connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex &current) { currentMoved(current); });
    }
    // A negative row clears the selection.
    const QModelIndex at = row >= 0 ? model()->index(row, 0) : QModelIndex();
    if (at.isValid())
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    else
        selectionModel()->clear();
    FSyncing = false;
}

void ProtocolPaneView::currentMoved(const QModelIndex &current)
{
    if (FSyncing)
        return;
    FSyncing = true;
    if (FSelect)
        FSelect(current.isValid() ? current.row() : -1);
    FSyncing = false;
    // The original list runs its click handler on keyboard moves too.
    emit itemClicked();
}

void ProtocolPaneView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    // These keys are accepted and reported without reaching QListView, so they neither toggle nor
    // move anything here and do not travel on to the dialog.
    case Qt::Key_Delete:
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit keyDown(event->key());
        event->accept();
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

void ProtocolPaneView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListView::mouseDoubleClickEvent(event);
    // Only a double-click on an item is reported; one on empty space still goes to the base class
    // but emits nothing.
    if (indexAt(event->position().toPoint()).isValid())
        emit itemDoubleClicked();
}

} // namespace duvo
