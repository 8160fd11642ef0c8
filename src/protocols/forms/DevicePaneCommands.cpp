/*
 * Runs the instrument pane commands and the managers' close and opening rules. Each command that
 * changes files calls hooks.commandStarted before asking the user and hooks.commandEnded at the
 * end. While it works it shows the hourglass, and it relists through the hooks. A failure is
 * reported in a box unless the client reports the exchange as aborted, so a close during a command
 * adds no box. ManagerOpening holds the first listing back until the window has shown, using an
 * event filter and a zero-interval timer.
 */
#include "protocols/forms/DevicePaneCommands.h"

#include "common/Prompts.h"
#include "common/Questions.h"
#include "common/forms/InputBlock.h"
#include "protocols/forms/PaneDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPushButton>
#include <QScopedValueRollback>

namespace duvo {

PaneWaitCursor::PaneWaitCursor()
{
    // Qt stacks override cursors; each destructor pops one, so nested wait cursors stay balanced.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

PaneWaitCursor::~PaneWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

bool DevicePaneCommands::fetchProtocol(const DevicePaneControls &pane, const QString &folder, const QString &name)
{
    if (FOps.FetchProtocol(pane.ip.toStdString(), folder.toStdString(), name.toStdString()))
        return true;
    // An aborted exchange returns false without a box.
    if (!FOps.client().aborted())
        Prompts::message(QStringLiteral("There was an error retrieving ") + BoxQuote(folder + QLatin1Char('/') + name)
                             + QLatin1Char('.'),
                         QStringLiteral("Error"), Ok, PromptIcon::Error);
    return false;
}

void DevicePaneCommands::deleteFile(DevicePaneControls &pane, const QString &folder)
{
    // Without a selected item there is nothing to delete: no command goes out.
    if (pane.model.isEmpty() || !pane.model.hasSelection())
        return;
    // The plain text, with escapes removed, is what goes to the instrument.
    const QString name = pane.model.itemText(pane.model.selected());
    hooks.commandStarted();
    if (Ask(Question::DeleteFile, BoxQuote(name)) == Ok) {
        // The hourglass lasts to the end of the block, relisting included.
        PaneWaitCursor wait;
        hooks.status(QStringLiteral("Deleting file ") + name);
        if (!FOps.DeleteDeviceProtocol(pane.ip.toStdString(), folder.toStdString(), name.toStdString())) {
            if (!FOps.client().aborted())
                Prompts::message(QStringLiteral("There was an error deleting file ") + BoxQuote(name) + QLatin1Char('!'),
                                 QStringLiteral("Error"), Ok, PromptIcon::Error);
        } else {
            // The folder is shown again only after a successful delete.
            hooks.showFolder(pane, folder);
        }
    }
    hooks.commandEnded();
}

void DevicePaneCommands::deleteFolder(DevicePaneControls &pane)
{
    if (pane.model.isEmpty() || !pane.model.hasSelection())
        return;
    const QString name = pane.model.itemText(pane.model.selected());
    hooks.commandStarted();
    if (Ask(Question::DeleteFolder, BoxQuote(name)) == Ok) {
        PaneWaitCursor wait;
        hooks.status(QStringLiteral("Deleting folder ") + name);
        std::vector<std::string> files;
        int n = 0;
        const std::string ip = pane.ip.toStdString();
        // The files are listed first, because the folder is removed only once its files are gone.
        FOps.ListDeviceFiles(ip, name.toStdString(), n, files);
        bool failed = false;
        for (const std::string &file : files) {
            // Events, a close among them, get through between deletions.
            FJob.yield();
            if (!FOps.DeleteDeviceProtocol(ip, name.toStdString(), file)) {
                if (!FOps.client().aborted())
                    Prompts::message(QStringLiteral("There was an error deleting file ") + BoxQuote(InstrumentText(file))
                                         + QLatin1Char('!'),
                                     QStringLiteral("Error"), Ok, PromptIcon::Error);
                failed = true;
                // The first failure stops the loop; the folder is not removed and the root is not
                // listed again.
                break;
            }
        }
        if (!failed) {
            if (!FOps.RemoveDeviceFolder(ip, name.toStdString()) && !FOps.client().aborted())
                Prompts::message(QStringLiteral("There was an error deleting folder ") + BoxQuote(name) + QLatin1Char('!'),
                                 QStringLiteral("Error"), Ok, PromptIcon::Error);
            // The root is listed again even when removing the folder failed.
            hooks.listRoot(pane);
        }
    }
    hooks.commandEnded();
}

void DevicePaneCommands::newFolder(DevicePaneControls &pane)
{
    QString name, password;
    // A cancelled dialog returns before commandStarted, so no commandEnded is owed.
    if (!AskNewFolder(FOwner, name, password))
        return;
    hooks.commandStarted();
    // The match is exact, so a name differing only in case goes on to the instrument.
    if (pane.model.present(name)) {
        Prompts::message(QStringLiteral("Folder ") + name + QStringLiteral(" exsits already.  Please select a different folder name!"),
                         QStringLiteral("Information"), Ok, PromptIcon::Warning);
    } else {
        PaneWaitCursor wait;
        hooks.status(QStringLiteral("Making folder ") + name);
        if (!FOps.MakeDeviceFolder(pane.ip.toStdString(), name.toStdString(), true, password.toStdString())
            && !FOps.client().aborted())
            Prompts::message(QStringLiteral("There was an error making folder ") + name + QLatin1Char('!'),
                             QStringLiteral("Error"), Ok, PromptIcon::Error);
        // The root is relisted and the status cleared whether or not the folder was made.
        hooks.listRoot(pane);
        hooks.status(QString());
    }
    hooks.commandEnded();
}

void DevicePaneCommands::doubleClick(DevicePaneControls &pane)
{
    if (pane.model.isEmpty() || !pane.model.hasSelection())
        return;
    const int former = pane.model.selected();
    if (pane.model.itemText(former) == QLatin1String("..")) {
        hooks.listRoot(pane);
        pane.setFileButtons(false);
        pane.btnNewDir->setEnabled(true);
        // As for a click on the item now at the former index; none there: nothing to delete.
        const QString now = pane.model.itemText(former);
        // After the root listing, the row at the former index decides the button. With an empty
        // root (former 0, count 0) delete stays disabled, as it does when that row is SHARED or
        // SYSTEM.
        pane.btnDelDir->setEnabled(former < pane.model.count() && now != QLatin1String("SHARED")
                                   && now != QLatin1String("SYSTEM"));
        return;
    }
    // The result is not checked; the buttons are set for a folder view either way.
    hooks.openFolder(pane);
    pane.setFileButtons(false);
    pane.btnNewDir->setEnabled(false);
    pane.btnDelDir->setEnabled(false);
    pane.clickRule();
}

void DevicePaneCommands::keyDown(DevicePaneControls &pane, int key)
{
    // Keys count only while the list has focus.
    if (pane.model.isEmpty() || !pane.list->hasFocus())
        return;
    const bool root = pane.atRoot();
    switch (key) {
    case Qt::Key_Delete:
        // Delete follows the buttons' enabled state, so the keyboard cannot do what the buttons do
        // not allow.
        if (root && pane.btnDelDir->isEnabled())
            deleteFolder(pane);
        else if (!root && pane.btnDelFile->isEnabled())
            deleteFile(pane, pane.folderText());
        break;
    case Qt::Key_Space: {
        const int i = pane.model.selected();
        // In a folder, row 0 is ".." and keeps no mark; at the root any row toggles. checkRule
        // runs even when nothing was toggled.
        if (i >= 0 && (root || i > 0))
            pane.model.setChecked(i, !pane.model.isChecked(i));
        if (hooks.checkRule)
            hooks.checkRule(pane);
        break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter acts only on ".." at row 0; Enter on a file or a folder does nothing.
        if (!root && pane.model.selected() == 0 && pane.model.itemText(0) == QLatin1String(".."))
            doubleClick(pane);
        break;
    default:
        break;
    }
}

ExchangeClose::Rules ManagerCloseRules(QDialog &window, TcpClient &client, WholeInstrumentJob &job,
                                       std::function<bool()> running, QPushButton *const &cancelButton,
                                       std::function<void(const QString &)> status)
{
    // The lambdas hold references, so window, client, job and the button pointer must outlive the
    // rules. The pointer is read through a reference, so a later assignment is seen.
    return {
        .stop =
            [&client, &job, running] {
                // The run is cancelled only while it runs; the exchange in flight is always
                // aborted.
                if (running())
                    job.cancel();
                client.abort();
            },
        .running = running,
        .duringRun = CloseDuringRun::CancelFirst,
        .cancel =
            [&job, &cancelButton, status] {
                cancelButton->setText(QStringLiteral("Close"));
                job.cancel();
                status(QStringLiteral("Cancelling..."));
            },
        .close = [&window] { window.QDialog::reject(); },
        .stopWhenIdle = false,
    };
}

ManagerOpening::ManagerOpening(QDialog &window, ExchangeClose &closing, QPushButton *const &closeButton,
                               std::function<void(const QString &)> status)
    : FWindow(window), FClosing(closing), FCloseButton(closeButton), FStatus(std::move(status))
{
    // A timer, not a posted call: the listing waits with the window's paints going on.
    FTimer.setSingleShot(true);
    // A zero interval fires once pending events, the show's paint among them, have been handled.
    FTimer.setInterval(0);
    connect(&FTimer, &QTimer::timeout, this, [this] { run(); });
    FWindow.installEventFilter(this);
}

bool ManagerOpening::eventFilter(QObject *watched, QEvent *event)
{
    // The timer starts only while a listing is pending and none is running.
    if (watched == &FWindow && event->type() == QEvent::Show && FListing && !FRunning)
        FTimer.start();
    // Returning false lets the show event go on to the window.
    return false;
}

void ManagerOpening::run()
{
    // Taking the listing out first means a second show, during or after the run, cannot run it
    // again.
    const std::function<void()> listing = std::exchange(FListing, {});
    // If the window was hidden before the timer fired, the listing is dropped.
    if (!listing || !FWindow.isVisible())
        return;
    // The command ends last: a close asked meanwhile closes the window once all is put back.
    const ExchangeClose::Command command(FClosing);
    // busy() and the event filter read FRunning; the rollback puts it back to false on any exit.
    const QScopedValueRollback running(FRunning, true);
    const InputBlock block(&FWindow, {FCloseButton});
    FStatus(QStringLiteral("Retrieving folder information...  Please wait"));
    listing();
    // Destructors then run in reverse order: the input block, then FRunning, then the command,
    // which is last so a pending close happens with everything put back.
    FStatus(QString());
}

} // namespace duvo
