#pragma once
// Every question the workstation and the address tool ask: each message box or task dialog
// with more than one button is one row of this table, with its title, texts, buttons, icon
// and the button that Enter presses. The windows ask through Ask() (message boxes) or
// TaskDialog::Ask() (the main window's and the copy windows' task dialogs), so no question
// exists without a stated default.
//
// Enter never deletes, overwrites, formats, restores, flashes or clones: where Yes/OK does one
// of those, the default is No/Cancel. Escape (and the close box) always answers No or
// Cancel; see promptEscapeButton().
//
// Texts may hold %1, %2, ...: the caller's arguments, filled in once, in one pass (an
// argument that itself holds "%2" stays as it is).

#include "common/Prompts.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace duvo {

enum class Question {
    // start-up, exit and the device list
    CreateMissingDatabase,
    ExitProgram,
    ExitProgramLosingAlerts,
    RescanDevices,
    RescanDevicesLosingAlerts,
    // device commands of the main window
    FormatDrive,
    FormatDriveSure,
    FirmwarePowerCycle,
    // downloads and updates
    SoftwareUpdates,
    DownloadOverwrite,
    // any step of a job over many items that failed (copy, load, clone, virtual data
    // files, downloads)
    ContinueAfterError,
    // database administration
    CreateNewDatabase,
    BackupDatabase,
    RestoreDatabase,
    // protocols
    DeleteFile,
    DeleteFolder,
    CopyMode,
    DeleteAllSteps,
    DiscardProtocolChanges,
    // runs
    PlotToDisk,
    CloseWhilePlotting,
    DeleteRunRecords,
    // maintenance
    FormatSourceSure,
    FormatTargetSure,
    StartCloning,
    FirmwareUpdate,
    BatchFirmwareUpdate,
    ContinueBatchUpdate,
    // the network address tool
    BootDelayZero,
    UseDhcp,
};

struct QuestionEntry {
    Question id;
    const char *key;          // the enumerator's name, for reports
    PromptKind kind;          // Message or Task
    QString title;
    QString instruction;      // task dialog
    QString text;             // message text or task content (%1, %2, ... from the caller)
    QString expandedText;     // task dialog note behind "Click to see more"
    bool expanded;            // the note opens shown
    QStringList radioButtons; // task dialog; the first is preselected
    int buttons;
    PromptIcon icon;
    int defaultButton;        // what Enter answers
};

// The whole table, in the order of the enumeration.
const QList<QuestionEntry> &Questions();
const QuestionEntry &QuestionEntryOf(Question question);

// The request of one question with the caller's arguments filled in.
PromptRequest QuestionRequest(Question question, const QStringList &args = {});
// Asks a question through the prompt service; returns the button pressed.
int Ask(Question question, const QStringList &args = {});
inline int Ask(Question question, const QString &arg) { return Ask(question, QStringList{arg}); }

// The row a request was made from (every field equal, the texts matching with any arguments),
// or nullptr for a request that is no question of the table.
const QuestionEntry *MatchQuestion(const PromptRequest &request);

} // namespace duvo
