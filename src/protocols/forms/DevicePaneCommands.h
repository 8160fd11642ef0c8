#pragma once
// The file commands of an instrument pane, shared by the copy manager and the load-from-disk
// manager: fetch a protocol (for the viewer or a save), delete a file, delete a folder with
// its files, make a folder, and the double-click and key rules that open and leave a folder.
// The window supplies what differs between the two: how it lists a pane's root and a folder,
// how it marks a command under way, its status line and its check rule.

#include "common/WholeInstrumentJob.h"
#include "common/forms/ExchangeClose.h"
#include "link/NetExchange.h"
#include "protocols/DeviceFileOperations.h"
#include "protocols/forms/DevicePaneControls.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

// The hourglass for the length of a scope, restored also after an exception.
class QDialog;
class QPushButton;

namespace duvo {
class PaneWaitCursor {
public:
    PaneWaitCursor();
    ~PaneWaitCursor();
    PaneWaitCursor(const PaneWaitCursor &) = delete;
    PaneWaitCursor &operator=(const PaneWaitCursor &) = delete;
};

class DevicePaneCommands {
public:
    struct Hooks {
        // Lists the pane's root folders / opens the selected folder / shows one folder.
        std::function<void(DevicePaneControls &)> listRoot;
        std::function<bool(DevicePaneControls &)> openFolder;
        std::function<void(DevicePaneControls &, const QString &folder)> showFolder;
        // Around a command that changes the instrument's files (the window is disabled).
        std::function<void()> commandStarted, commandEnded;
        std::function<void(const QString &)> status;
        // After the space key toggled a check (none: nothing to do).
        std::function<void(DevicePaneControls &)> checkRule;
    };

    DevicePaneCommands(QWidget *owner, duvo::DeviceFileOperations &ops, duvo::WholeInstrumentJob &job)
        : FOwner(owner), FOps(ops), FJob(job)
    {
    }

    Hooks hooks;

    // Fetches the protocol name of folder from the pane's instrument; on a failure that is not
    // an ended exchange, tells the user so.
    bool fetchProtocol(const DevicePaneControls &pane, const QString &folder, const QString &name);
    // Deletes the selected file of folder after asking, then shows the folder again.
    void deleteFile(DevicePaneControls &pane, const QString &folder);
    // Deletes the selected folder with all its files after asking, then lists the root again.
    void deleteFolder(DevicePaneControls &pane);
    // Asks for a new folder's name and password and makes it, then lists the root again.
    void newFolder(DevicePaneControls &pane);
    // A double click: ".." goes back to the root, a folder opens.
    void doubleClick(DevicePaneControls &pane);
    // Delete deletes (file or folder), space toggles the check, Enter on ".." goes back.
    void keyDown(DevicePaneControls &pane, int key);

private:
    QWidget *FOwner;
    duvo::DeviceFileOperations &FOps;
    duvo::WholeInstrumentJob &FJob;
};
// The close rules of the copy and load managers: during a run the first close is the run's
// cancel request (the Cancel button turns to "Close", the status says "Cancelling..."), a later
// one ends the exchange in flight and the window closes once the run's end steps are done;
// during a pane command a close ends the exchange and the window closes when the command ends.
// The button is read when a close comes, so it may still be unset when the rules are made.
ExchangeClose::Rules ManagerCloseRules(QDialog &window, TcpClient &client, WholeInstrumentJob &job,
                                       std::function<bool()> running, QPushButton *const &cancelButton,
                                       std::function<void(const QString &)> status);

// The managers' listing of the instruments they open with. The window shows at once; its first
// show starts a timer that runs the listing inside the window, with the hourglass and the wait
// text "Retrieving folder information...  Please wait" in the status line. Meanwhile the
// window takes no input but its Close button, Escape and the close box: the listing is a
// command under the window's close rules, so a close ends the exchange that waits and the
// window goes once the listing has unwound, without a box.
class ManagerOpening : public QObject {
public:
    // The button and the close rules are read when the listing runs.
    ManagerOpening(QDialog &window, ExchangeClose &closing, QPushButton *const &closeButton,
                   std::function<void(const QString &)> status);

    // What the window lists once it is on screen (not set: nothing; the window just opens).
    void setListing(std::function<void()> listing) { FListing = std::move(listing); }
    // The listing is due or under way.
    bool busy() const { return FTimer.isActive() || FRunning; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void run();

    QDialog &FWindow;
    ExchangeClose &FClosing;
    QPushButton *const &FCloseButton;
    std::function<void(const QString &)> FStatus;
    std::function<void()> FListing;
    QTimer FTimer;
    bool FRunning = false;
};

} // namespace duvo
