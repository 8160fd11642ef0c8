#pragma once
// One page of the main window's ribbon: its toolbars side by side, every button as wide as
// its caption. When the toolbars are wider than the window, the page scrolls sideways as
// ribbons do: an arrow button at each end (enabled while that side has more to show), and
// the mouse wheel.

#include <QToolButton>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;

namespace duvo {

class RibbonButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;
    // Wide enough for the whole caption, and never narrower than a square ribbon button.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
};

class RibbonPage : public QWidget {
    Q_OBJECT
public:
    explicit RibbonPage(QWidget *parent = nullptr);

    // The toolbar (a titled group) that the next buttons go into, added after the others.
    QWidget *addToolbar(const QString &caption);
    // Closes the row of toolbars: the space left over stays at the right end.
    void finish();

    // The page scrolled so far to the right, in pixels; the most it can scroll.
    int scrollPosition() const;
    int scrollRange() const;
    void scrollBy(int pixels);
    // The arrow buttons at the two ends (shown only while the page scrolls).
    QToolButton *leftArrow() const { return FLeft; }
    QToolButton *rightArrow() const { return FRight; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeArrows();

    QScrollArea *FArea = nullptr;
    QWidget *FRow = nullptr;
    QHBoxLayout *FRowLayout = nullptr;
    QToolButton *FLeft = nullptr;
    QToolButton *FRight = nullptr;
};

} // namespace duvo
