#pragma once
// The terminal control of the serial console: a plain TTY screen.
//
// Keys go out as bytes through bytesTyped (Enter sends CR, Backspace BS, Tab HT, Esc ESC,
// Ctrl+letter its control code); nothing is echoed locally. Received bytes are shown as
// Latin-1 characters: CR returns to column 0, LF starts a new line, BS moves one column left,
// HT moves to the next multiple of eight but never past the last column; other control
// characters are not shown. A block cursor blinks every 400 ms.
//
// A line holds at most MaxColumns characters (1024: a console writes 80 or 132, a hex dump a
// few hundred). As on a terminal's right margin, a character written into the last column
// leaves the cursor there, and the next printable character continues on a new line (a CR or
// LF first does not make an empty line). The scroll-back keeps the newest MaxLines lines, so
// the screen holds at most MaxLines x MaxColumns characters (about 10 MB) whatever arrives,
// and the column is always a column of the screen. A line wider than the window scrolls
// sideways, and while the view follows new text the cursor stays in sight.
//
// Feeding is linear in the bytes received (each piece costs no more than its bytes and a look
// at the widths, not at the lines) and only schedules a repaint; painting draws the visible
// part of the visible lines only, so megabytes of console output keep the window responsive.

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QTimer>
#include <array>
#include <deque>

namespace duvo {
class TerminalView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int MaxLines = 5000;
    static constexpr int MaxColumns = 1024;
    static constexpr int BlinkMs = 400;

    explicit TerminalView(QWidget *parent = nullptr);

    // Shows bytes received from the port.
    void feed(const QByteArray &bytes);
    void clearScreen();

    // The screen as text, one line per entry (scroll-back included), for tests and copying.
    QStringList lines() const;
    int cursorRow() const { return static_cast<int>(FLines.size()) - 1; }
    int cursorColumn() const { return FColumn; }  // 0 to MaxColumns - 1
    bool cursorShown() const { return FCursorOn; }

signals:
    void bytesTyped(const QByteArray &bytes);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void newLine();
    void putChar(QChar c);
    void resetWidths();
    void countWidth(qsizetype from, qsizetype to);  // a line's width changes
    void updateScrollBar();
    int lineHeight() const;
    qreal columnWidth() const { return FColumnWidth; }  // the font is fixed-pitch: every character is this wide
    void measureColumns();
    static constexpr int Margin = 2;

    std::deque<QString> FLines;
    int FColumn = 0;
    qreal FColumnWidth = 1;  // measured once per font: each piece of input needs it
    bool FWrapPending = false;  // the last column is written: the next character goes on a new line
    // How many lines have each width (0 to MaxColumns), and the widest of them: the sideways
    // range follows the widest line without looking at every line on each piece of input.
    std::array<int, MaxColumns + 1> FWidthCount{};
    qsizetype FWidest = 0;
    bool FCursorOn = true;
    bool FFollow = true;   // keep the view at the bottom while new text comes
    QTimer FBlink;
};
} // namespace duvo
