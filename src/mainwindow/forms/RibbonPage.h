#pragma once
// One page of the main window's ribbon: its toolbars side by side, every button as wide as
// its caption, which goes on two lines where one line would make the button wider than a
// square one, as on the large buttons of a ribbon. When the toolbars are still wider than the
// window (a large font), the page scrolls sideways as ribbons do: an arrow button at each end
// (enabled while that side has more to show), and the mouse wheel.

#include <QToolButton>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;

namespace duvo {

class RibbonButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;
    // The lines a caption may take: two on the ribbon (the default), one for a button of the
    // same look elsewhere.
    void setLineCount(int lines);
    // The caption as the button draws it: text() on one line when that fits a square button
    // (or only one line is allowed), else broken at the blank that leaves the narrower longer
    // line.
    QString shownText() const;
    // Wide enough for the whole caption as drawn, never narrower than a square ribbon button,
    // and as high as its lines may take, so the buttons of a page line up.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize sizeFor(const QString &shown) const;

    int FLines = 2;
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
    // The part of the page that shows the toolbars (between the arrows).
    QWidget *visibleArea() const;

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
