/*
 * Drives the folder security dialog for one instrument. The constructor builds the widgets and
 * starts Timer1, which fires once after 500 ms. Timer1Timer then lists the device's folders
 * through FOps into ListBox1 and selects the first one. A click or a row move runs ListBox1Click,
 * which shows the folder and enables Set Password unless the folder is reserved. btnSetPWClick
 * checks the current password, asks for the new one and sends it. Each exchange runs under an
 * InputBlock, and stopping() is checked again after every wait, because closing through FClose
 * calls stopExchanges, which sets FClosing and aborts TCPClient1.
 */
#include "protocols/forms/TChangePWForm.h"
#include "common/Prompts.h"
#include "common/forms/DuvoPictures.h"
#include "common/forms/ElidedLabel.h"
#include "common/forms/InputBlock.h"
#include "common/forms/ItemMarkupDelegate.h"
#include "common/forms/LoadGuard.h"
#include "protocols/BrowseItems.h"
#include "protocols/forms/TFolderNameForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <exception>

using namespace duvo;

TChangePWForm::TChangePWForm(QWidget *owner, const QString &ip, const QString &id)
    : QDialog(owner), FIP(ip), FID(id)
{
    // LoadGuarded receives FLoadFailed, which loadFailed() reports. The timer below is set up
    // after it.
    duvo::LoadGuarded(&FLoadFailed, [&] {
        build();
        lblFolder->setToolTip(QStringLiteral("Selected Folder"));
        btnSetPW->setEnabled(false);
    });
    // Timer1Timer stops the timer first, so the listing runs once, half a second after
    // construction.
    Timer1.setInterval(500);
    connect(&Timer1, &QTimer::timeout, this, &TChangePWForm::Timer1Timer);
    Timer1.start();
}

TChangePWForm::~TChangePWForm()
{
    // Stopping the timer here means no timeout reaches a window that is being destroyed.
    Timer1.stop();
}

void TChangePWForm::build()
{
    setObjectName(QStringLiteral("ChangePWForm"));
    setWindowTitle(QStringLiteral("Folder Security"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    grpDuvoFolder = new QGroupBox(QStringLiteral("Folders"), this);
    grpDuvoFolder->setObjectName(QStringLiteral("grpDuvoFolder"));
    ListBox1 = new QListWidget(grpDuvoFolder);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    auto *delegate = new ItemMarkupDelegate(ListBox1);
    delegate->setItemHeight(18);
    // The list items carry markup drawn 18 pixels high, and ListItemPlainText recovers the plain
    // folder name from an item's text.
    ListBox1->setItemDelegate(delegate);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setMinimumSize(240, 220);
    (new QVBoxLayout(grpDuvoFolder))->addWidget(ListBox1);

    Label1 = new QLabel(QStringLiteral("Folder: "), this);
    lblFolder = new duvo::ElidedLabel(QStringLiteral("-"), this);
    lblFolder->setObjectName(QStringLiteral("lblFolder"));
    QFont bold = lblFolder->font();
    bold.setBold(true);
    lblFolder->setFont(bold);
    btnSetPW = new QPushButton(QStringLiteral("Set Password"), this);
    btnSetPW->setObjectName(QStringLiteral("btnSetPW"));
    btnSetPW->setIcon(DirImageList2Icon(8));
    btnSetPW->setToolTip(QStringLiteral("Set or change the passwords for your Duvo folders"));
    btnCancel = new QPushButton(QStringLiteral("Close"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter in the folder list closes the window: a password change starts only from a
    // click on "Set Password" (two Enters there would send an empty password, which removes
    // the folder's protection).
    btnSetPW->setAutoDefault(false);
    btnCancel->setDefault(true);

    auto *panel = new QHBoxLayout;
    panel->addWidget(Label1);
    panel->addWidget(lblFolder, 1);
    panel->addWidget(btnSetPW);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(grpDuvoFolder, 1);
    main->addLayout(panel);
    main->addLayout(buttons);

    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    // currentRowChanged also covers keyboard moves. FLoading keeps it quiet while Timer1Timer
    // fills the list and selects row 0.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] {
        if (!FLoading)
            ListBox1Click();
    });
    connect(btnSetPW, &QPushButton::clicked, this, &TChangePWForm::btnSetPWClick);
    connect(btnCancel, &QPushButton::clicked, this, &TChangePWForm::reject);
    resize(320, 360);
}

void TChangePWForm::Timer1Timer()
{
    Timer1.stop();
    // It also skips when another exchange already holds the window's InputBlock.
    if (stopping() || InputBlock::active(this))
        return;
    InputBlock block(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the cursor on every return below, including the early returns.
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    int count = 0;
    std::vector<std::string> names;
    FOps.ListDeviceFolders(FIP.toStdString(), count, names);
    // With no folders reported, the list stays empty and Set Password stays disabled.
    if (count <= 0)
        return;
    FLoading = true;
    for (const std::string &listed : names) {
        // Events are processed between items so a close request can arrive; stopping() is checked
        // right after, so a closing window adds no more items.
        QCoreApplication::processEvents();
        if (stopping()) {
            FLoading = false;
            return;
        }
        const ListedFolder folder = SplitListedFolder(listed);
        // Entries whose split name is empty are left out.
        if (!folder.name.empty())
            ListBox1->addItem(FolderListItem(folder));
    }
    if (ListBox1->count() > 0) {
        // This selection happens while FLoading is set, so it runs no click rule; the label is set
        // here directly instead.
        ListBox1->setCurrentRow(0);
        lblFolder->setText(ListItemPlainText(ListBox1->item(0)->text()));
        lblFolder->setToolTip(lblFolder->text());
    }
    FLoading = false;
}

void TChangePWForm::ListBox1Click()
{
    QListWidgetItem *item = ListBox1->currentItem();
    // An empty list or no current item shows "-" and keeps Set Password disabled.
    if (ListBox1->count() == 0 || !item) {
        lblFolder->setText(QStringLiteral("-"));
        btnSetPW->setEnabled(false);
        return;
    }
    const QString folder = ListItemPlainText(item->text());
    lblFolder->setText(folder);
    // Reserved folders keep the button disabled.
    btnSetPW->setEnabled(!IsReservedFolder(folder.toStdString()));
}

void TChangePWForm::btnSetPWClick()
{
    if (stopping() || InputBlock::active(this))
        return;
    // The folder comes from the label, which holds the plain name of the current item.
    const std::string folder = lblFolder->text().toStdString();
    {
        // The block covers only the password check, so it is released before the modal dialog
        // opens. A failed check ends the command.
        InputBlock block(this);
        if (!FOps.CheckFolderPassword(FIP.toStdString(), folder))
            return;
    }
    // Checked again because a close may have been asked during the exchange.
    if (stopping())
        return;
    QString password;
    int result = QDialog::Rejected;
    {
        // The dialog lives only in this scope and is gone before the send. Only edtPW1 is read
        // from it.
        TFolderNameForm dialog(this);
        dialog.setFolderSecurityMode(QString::fromStdString(folder));
        result = dialog.exec();
        if (result == QDialog::Accepted)
            password = dialog.edtPW1->text();
    }
    // An empty password is passed on as it is; the header notes that this clears the protection.
    if (result != QDialog::Accepted || stopping())
        return;
    InputBlock block(this);
    FOps.SetFolderPassword(FIP.toStdString(), folder, password.toStdString());
}

void TChangePWForm::stopExchanges()
{
    // From here on stopping() is true. Stopping the timer prevents a listing that has not started
    // yet, and abort ends an exchange in flight.
    FClosing = true;
    Timer1.stop();
    TCPClient1.abort();
}

void TChangePWForm::closeEvent(QCloseEvent *event)
{
    // FClose decides. A refused request leaves the window open while the exchange is stopped.
    if (FClose.request())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void TChangePWForm::reject()
{
    // Escape and the Close button go through the same request as the title-bar close.
    if (FClose.request())
        QDialog::reject();
}
