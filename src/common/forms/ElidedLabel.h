#pragma once
// The label of every text that comes from a file or an instrument (protocol, folder and file
// names, aliases, locations, messages, notes, descriptions, versions): it draws its text as
// plain text, never as markup, cut with "…" where it does not fit, and asks for a size that
// does not follow the text, so a window keeps its size whatever the data. text() stays the
// whole text.
//
// One line by default (line breaks and tabs are drawn as blanks). With wordWrap set, the text
// wraps at blanks (anywhere inside a word longer than the line), as many lines as the label's
// height holds; the last one ends in "…" when text is left over. Its context menu copies the
// whole text.

#include <QLabel>

namespace duvo {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);

    // Where a one-line text is cut: at the end (the default) or in the middle (paths).
    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const { return FElideMode; }
    // The width the label asks for, in average character widths (20 by default), and the
    // number of lines it asks for when it wraps (3 by default).
    void setPreferredChars(int chars);
    void setPreferredLines(int lines);

    // The lines as they are drawn at the label's present size.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }
    int heightForWidth(int) const override { return -1; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QRect textRect() const;
    QStringList linesFor(const QRect &rect) const;

    Qt::TextElideMode FElideMode = Qt::ElideRight;
    int FPreferredChars = 20;
    int FPreferredLines = 3;
};

} // namespace duvo
