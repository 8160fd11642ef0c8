/*
 * A modal list of a data file's folder and protocol pairs, read once in the constructor. View
 * Protocol, or a double-click, reads the selected row's protocol text from the same file and hands
 * it to ViewProtocol. FPath is set only when the listing succeeded, so after a failed listing
 * viewing does nothing.
 */
#include "maintenance/forms/TVDUBrowseForm.h"

#include "common/Prompts.h"
#include "common/forms/LoadGuard.h"
#include "maintenance/VduReader.h"
#include "mainwindow/forms/AreaWindows.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TVDUBrowseForm::TVDUBrowseForm(QWidget *owner, const QString &path) : QDialog(owner)
{
    setObjectName(QStringLiteral("VDUBrowseForm"));
    setWindowTitle(QStringLiteral("Browse virtual Protocols"));
    setModal(true);
    auto *group = new QGroupBox(QStringLiteral("virtual Duvo"), this);
    ResultView1 = new QTreeWidget(group);
    ResultView1->setObjectName(QStringLiteral("ResultView1"));
    ResultView1->setRootIsDecorated(false);
    ResultView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ResultView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ResultView1->setHeaderLabels({QStringLiteral("Folder"), QStringLiteral("Protocol")});
    ResultView1->setColumnWidth(0, 85);
    ResultView1->setColumnWidth(1, 180);
    auto *gl = new QVBoxLayout(group);
    gl->addWidget(ResultView1);
    btnViewProtocol = new QPushButton(QStringLiteral("View Protocol"), this);
    btnViewProtocol->setObjectName(QStringLiteral("btnViewProtocol"));
    btnViewProtocol->setToolTip(QStringLiteral("View Protocol File"));
    btnViewProtocol->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Close"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnViewProtocol, &QPushButton::clicked, this, &TVDUBrowseForm::btnViewProtocolClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ResultView1, &QTreeWidget::itemDoubleClicked, this, [this] { btnViewProtocolClick(); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnViewProtocol);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    resize(330, 380);

    // A listing failure both shows the error box and sets FLoadFailed.
    duvo::LoadGuarded<duvo::LoadCatch::Any>(&FLoadFailed, [&] {
        std::vector<duvo::PackageFileRow> rows;
        if (duvo::ListPackageFiles(path, rows)) {
            for (const auto &r : rows)
                new QTreeWidgetItem(ResultView1,
                                    {QString::fromStdString(r.foldername), QString::fromStdString(r.filename)});
            // An empty listing leaves View Protocol disabled and nothing selected.
            if (ResultView1->topLevelItemCount() > 0) {
                ResultView1->setCurrentItem(ResultView1->topLevelItem(0));
                ResultView1->setFocus();
                // Even with rows, viewing is only enabled when ProtocolViewing() holds.
                btnViewProtocol->setEnabled(static_cast<bool>(duvo::ProtocolViewing()));
            }
            FPath = path;
        } else {
            FLoadFailed = true;
            duvo::Prompts::message(QStringLiteral("Error during database operation!"), QStringLiteral("Error"),
                                   duvo::Ok, duvo::PromptIcon::Warning);
        }
    });
}

void TVDUBrowseForm::btnViewProtocolClick()
{
    QTreeWidgetItem *item = ResultView1->currentItem();
    // Without a current row, or after a failed listing, the click does nothing.
    if (!item || FPath.isEmpty())
        return;
    const std::string folder = item->text(0).toStdString(), file = item->text(1).toStdString();
    std::string protocol;
    if (!duvo::ReadPackageProtocol(FPath, protocol, folder, file)) {
        duvo::Prompts::message(QStringLiteral("Error during database operation!"), QStringLiteral("Error"), duvo::Ok,
                               duvo::PromptIcon::Warning);
        return;
    }
    // A protocol that reads back empty is silently not shown.
    if (protocol.empty())
        return;
    // For viewing: not from a device, no file, no folder, no address.
    duvo::ViewProtocol(this, {QString::fromStdString(protocol), false, QString(), item->text(1), QString(), QString()});
}
