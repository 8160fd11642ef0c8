/*
 * Builds the About box: the program's icon, drawn at 32 by 32 pixels, sits beside the name and
 * version text, above one OK button.
 */
#include "iptool/forms/CAboutDlg.h"

#include "common/forms/DuvoPictures.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace duvo::iptool {

CAboutDlg::CAboutDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CAboutDlg"));
    setWindowTitle(QStringLiteral("About"));
    setWindowIcon(IPDuvoIcon());
    auto *layout = new QVBoxLayout(this);
    // The row gets no parent here; addLayout below gives it to the dialog's layout.
    auto *row = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("labelIcon"));
    icon->setPixmap(IPDuvoIcon().pixmap(32, 32));
    row->addWidget(icon);
    row->addWidget(new QLabel(QStringLiteral("Duvo IP Tool 1.0"), this));
    layout->addLayout(row);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // OK's accepted signal calls accept(), which ends the dialog's exec().
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

} // namespace duvo::iptool
