#include "mainwindow/forms/TPersonalDuvoForm.h"
#include "common/forms/ElidedLabel.h"
#include "common/forms/WindowPlacement.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPersonalDuvoForm::TPersonalDuvoForm(QWidget *owner, const QString &ip, QString *alias, QString *location)
    : QDialog(owner), FAlias(alias), FLocation(location)
{
    setObjectName(QStringLiteral("PersonalDuvoForm"));
    setWindowTitle(QStringLiteral("Personalize Duvo: ") + ip);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *current = new QGroupBox(QStringLiteral("Current Alias Name && Location"));
    auto *currentForm = new QFormLayout(current);
    // The instrument's texts can be of any length: the labels cut them, the window keeps its size.
    lblName = new duvo::ElidedLabel(alias && !alias->isEmpty() ? *alias : QStringLiteral("-"));
    lblName->setObjectName(QStringLiteral("lblName"));
    lblLocation = new duvo::ElidedLabel(location && !location->isEmpty() ? *location : QStringLiteral("-"));
    lblLocation->setObjectName(QStringLiteral("lblLocation"));
    currentForm->addRow(QStringLiteral("Name:"), lblName);
    currentForm->addRow(QStringLiteral("Location:"), lblLocation);

    auto *enter = new QGroupBox(QStringLiteral("Enter Alias Name && Location"));
    auto *enterForm = new QFormLayout(enter);
    edtName = new QLineEdit;
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(63);
    edtName->setToolTip(QStringLiteral("Give your Duvo a name"));
    edtLocation = new QLineEdit;
    edtLocation->setObjectName(QStringLiteral("edtLocation"));
    edtLocation->setMaxLength(63);
    edtLocation->setToolTip(QStringLiteral("Indicate the location of your Duvo"));
    edtName->setMinimumWidth(260);
    // The edits open holding what the instrument has: OK on an untouched dialog writes the
    // alias and location back as they are, and only a field the user clears is sent empty.
    if (alias)
        edtName->setText(*alias);
    if (location)
        edtLocation->setText(*location);
    enterForm->addRow(QStringLiteral("Alias Name"), edtName);
    enterForm->addRow(QStringLiteral("Location"), edtLocation);

    btnOk = new QPushButton(QStringLiteral("OK"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, &TPersonalDuvoForm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(current);
    layout->addWidget(enter);
    layout->addLayout(buttons);
    if (owner) {
        adjustSize();
        duvo::CentreOnOwner(this, owner);
    }
}

void TPersonalDuvoForm::btnOkClick()
{
    // An edit the user did not touch leaves the caller's text as it came, also one longer
    // than the edit holds.
    if (FAlias && edtName->isModified())
        *FAlias = edtName->text();
    if (FLocation && edtLocation->isModified())
        *FLocation = edtLocation->text();
    accept();
}
