#pragma once
// What keeps a ribbon button from being used as the main window places it: a part outside its
// page's visible area (inside the window), a caption line wider than the button draws it, a
// caption drawn other than it is, or a press near one of its edges, sent to the window at that
// point as the user's click comes, that does not press it. Empty when there is nothing.

#include "mainwindow/forms/RibbonPage.h"
#include "GuiTest.h"

#include <QSignalSpy>
#include <QStringList>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

namespace duvo::test {

// Shows page p of the ribbon as a click on its tab does and waits until the page has laid
// out its buttons: each shown, at least as large as it asks to be (bounded wait; false when
// that never came).
inline bool showRibbonPage(QTabWidget &pager, int p)
{
    pager.setCurrentIndex(p);
    QWidget *page = pager.widget(p);
    return page && waitFor([page] {
        if (!page->isVisible())
            return false;
        for (const RibbonButton *b : page->findChildren<RibbonButton *>())
            if (!b->isVisible() || b->width() < b->sizeHint().width() || b->height() < b->sizeHint().height())
                return false;
        return true;
    });
}

inline QStringList ribbonButtonFaults(QWidget &window, RibbonPage &page, RibbonButton &b)
{
    QStringList faults;
    const QString name = b.objectName();
    QWidget *area = page.visibleArea();
    const QRect visible = QRect(area->mapTo(&window, QPoint(0, 0)), area->size()) & window.rect();
    const QRect placed(b.mapTo(&window, QPoint(0, 0)), b.size());
    if (!visible.contains(placed))
        faults << QStringLiteral("%1 at %2,%3 %4 x %5 is not wholly in the visible %6,%7 %8 x %9")
                      .arg(name).arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())
                      .arg(visible.x()).arg(visible.y()).arg(visible.width()).arg(visible.height());

    // The caption: its lines as drawn give it back whole, and each fits the button's frame as
    // the style draws it (a wider line the style cuts with "...").
    const QString drawn = b.shownText();
    if (QString(drawn).replace(QLatin1Char('\n'), QLatin1Char(' ')) != b.text())
        faults << QStringLiteral("%1 draws \"%2\" for \"%3\"").arg(name, drawn, b.text());
    const int frame = b.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &b);
    const QSize room = b.rect().adjusted(frame, frame, -frame, -frame).size();
    const QSize text = b.fontMetrics().size(Qt::TextShowMnemonic, drawn);
    if (text.width() > room.width() || text.height() > room.height())
        faults << QStringLiteral("%1: caption %2 x %3 in %4 x %5")
                      .arg(name).arg(text.width()).arg(text.height()).arg(room.width()).arg(room.height());

    // Presses 2 pixels inside each edge, through the window; let go away from the button, so
    // no command runs.
    const QPoint away(2, window.height() - 2);
    const QRect r = b.rect();
    const QPoint nearEdges[] = {{r.left() + 2, r.center().y()}, {r.right() - 2, r.center().y()},
                                {r.center().x(), r.top() + 2}, {r.center().x(), r.bottom() - 2}};
    QSignalSpy clicked(&b, &QAbstractButton::clicked);
    for (const QPoint &point : nearEdges) {
        const QPoint at = b.mapTo(&window, point);
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, at);
        const bool pressed = b.isDown();
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, away);
        if (!pressed)
            faults << QStringLiteral("%1: a press at %2,%3 of the window (%4,%5 of the button) does not press it")
                          .arg(name).arg(at.x()).arg(at.y()).arg(point.x()).arg(point.y());
    }
    if (!clicked.isEmpty())
        faults << QStringLiteral("%1 clicked by a press let go elsewhere").arg(name);
    return faults;
}

} // namespace duvo::test
