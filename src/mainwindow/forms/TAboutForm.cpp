/*
 * A frameless About dialog that paints its own rounded card with a gradient, shows a drawn mark
 * with the product and release labels, and opens the versions and legal dialogs from its buttons.
 * The constructor builds every widget and centres the dialog on the screen. paintEvent provides
 * the only background, because the window is translucent and has no frame.
 */
#include "mainwindow/forms/TAboutForm.h"
#include "common/forms/LoadGuard.h"
#include "common/forms/WindowPlacement.h"

#include "mainwindow/forms/TEULAForm.h"
#include "mainwindow/forms/TMoreForm.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

TAboutForm::TAboutForm(QWidget *owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About"));
    // With a translucent background, the corners outside the rounded path drawn in paintEvent stay
    // see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(480, 300);

    Image1 = new QLabel;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(72, 72);
    // The mark is drawn at run time into a transparent 72x72 pixmap: a near-white circle 64 px
    // across inside a 4 px margin, plus four blue bars at x = 18, 28, 38 and 48.
    QPixmap mark(72, 72);
    mark.fill(Qt::transparent);
    {
        QPainter p(&mark);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawEllipse(4, 4, 64, 64);
        p.setBrush(QColor(0, 92, 160));
        // Odd bars start 8 px lower and are 8 px shorter: y 30 with height 20, against y 22 with
        // height 28. So every bar ends at y 50.
        for (int i = 0; i < 4; ++i)
            p.drawRoundedRect(18 + i * 10, 22 + (i % 2) * 8, 6, 28 - (i % 2) * 8, 2, 2);
    }
    Image1->setPixmap(mark);

    // All text labels are white with a transparent background, so the gradient shows behind them.
    auto label = [](const char *name, const QString &text, int pointSize, bool bold) {
        auto *l = new QLabel(text);
        l->setObjectName(QLatin1String(name));
        QFont f = l->font();
        f.setPointSize(pointSize);
        f.setBold(bold);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        return l;
    };
    lblProduct = label("lblProduct", QStringLiteral("Velmor Duvo Studio"), 20, true);
    lblPurpose = label("lblPurpose", QStringLiteral("Workstation for networked Duvo PCR thermal cyclers"), 10, false);
    lblCopyright = label("lblCopyright", QStringLiteral("Copyright \u00A9 Velmor Lab. All rights reserved."), 9, false);
    lblRelease = label("lblRelease", QStringLiteral("Release 1.0.0.10"), 10, true);

    btnOk = new QPushButton(QStringLiteral("Close"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnMore = new QPushButton(QStringLiteral("Versions..."));
    btnMore->setObjectName(QStringLiteral("btnMore"));
    btnLegal = new QPushButton(QStringLiteral("Legal..."));
    btnLegal->setObjectName(QStringLiteral("btnLegal"));

    auto *top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(lblProduct);
    texts->addWidget(lblPurpose);
    texts->addSpacing(12);
    texts->addWidget(lblRelease);
    texts->addStretch();
    top->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnMore);
    buttons->addWidget(btnLegal);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 22);
    layout->addLayout(top, 1);
    layout->addWidget(lblCopyright);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnMore, &QPushButton::clicked, this, &TAboutForm::btnMoreClick);
    connect(btnLegal, &QPushButton::clicked, this, &TAboutForm::btnLegalClick);

    duvo::CentreOnScreen(this);
}

void TAboutForm::paintEvent(QPaintEvent *)
{
    // The window's shape: a rounded card with a blue gradient.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(0, 70, 130));
    g.setColorAt(1, QColor(0, 130, 190));
    QPainterPath path;
    // The 1 px inset keeps the antialiased edge of the card inside the widget. The gradient runs
    // diagonally from the top-left corner to the bottom-right.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 18, 18);
    p.fillPath(path, g);
}

void TAboutForm::btnMoreClick()
{
    TMoreForm form(this);
    form.exec();
}

// The EULA form loads its text in its constructor and records a failure there. That is why it goes
// through ExecUnlessLoadFailed, not through plain exec as the versions form does.
void TAboutForm::btnLegalClick()
{
    TEULAForm form(this);
    duvo::ExecUnlessLoadFailed(form);
}
