/*
 * Holds the table of the workstation's fixed questions, each entry with its id, a key spelled like
 * the id, its wording, buttons, icon and the button Enter presses. QuestionRequest() and Ask()
 * turn an entry plus arguments into a PromptRequest with %1..%9 filled in. MatchQuestion() works
 * the other way: it finds the entry a request was built from by comparing every fixed field, then
 * matching the text against the pattern with its placeholders as wildcards. The table is built
 * once, on first use, and is shared read-only afterwards.
 */
#include "common/Questions.h"

#include <QRegularExpression>

namespace duvo {

namespace {

// Positional aggregate initialisation, so the argument order follows the field order of
// QuestionEntry; a message entry has no instruction, expanded text or radio buttons.
QuestionEntry message(Question id, const char *key, const QString &title, const QString &text, int buttons,
                     PromptIcon icon, int defaultButton)
{
    return QuestionEntry{id, key, PromptKind::Message, title, {}, text, {}, false, {}, buttons, icon, defaultButton};
}

// The content goes into the entry's text field, the one QuestionRequest() fills and
// MatchQuestion() matches with placeholders.
QuestionEntry task(Question id, const char *key, const QString &title, const QString &instruction,
                  const QString &content, const QString &expandedText, bool expanded, int buttons, PromptIcon icon,
                  int defaultButton, const QStringList &radios = {})
{
    return QuestionEntry{id,      key,    PromptKind::Task, title, instruction,  content,
                        expandedText, expanded, radios, buttons, icon, defaultButton};
}

// Expands to the enum value and its name as a string literal, so an entry's key always spells its
// id.
#define QUESTION(name) Question::name, #name

// QuestionEntryOf() searches this list in order and returns the first entry with a matching id,
// and MatchQuestion() also returns the first fitting entry, so an id listed twice only ever
// resolves to its first entry.
QList<QuestionEntry> buildTable()
{
    // Titles used by several entries.
    const QString studio = QStringLiteral("Velmor Lab Duvo Studio");
    const QString formatDuvo = QStringLiteral("Format Duvo");
    const QString databaseWarning = QStringLiteral("Warning");
    return {
        // The program cannot work without its database; none exists, so nothing is replaced.
        task(QUESTION(CreateMissingDatabase), studio, QStringLiteral("Create new database file"),
             QStringLiteral("No database file was found. Create new?"),
             QStringLiteral("The application needs a database file to function correctly.  Select Yes to create a "
                            "database now."),
             false, Yes | No, PromptIcon::None, Yes),
        // Leaving loses nothing: Enter confirms the close the user asked for ...
        task(QUESTION(ExitProgram), QStringLiteral("Exit"), QStringLiteral("Exit Duvo Studio?"),
             QStringLiteral("Select No to continue. Yes to exit."), {}, false, Yes | No, PromptIcon::Question, Yes),
        // ... unless armed alerts or run session IDs would go with it.
        task(QUESTION(ExitProgramLosingAlerts), QStringLiteral("Exit"), QStringLiteral("Exit Duvo Studio?"),
             QStringLiteral("Select No to continue. Yes to exit."),
             QStringLiteral("Duvo Studio e-mail alerts and session IDs will be cleared on exit!"), true, Yes | No,
             PromptIcon::Question, No),
        // The same for a new scan: it replaces every device record.
        task(QUESTION(RescanDevices), QStringLiteral("Device List"), QStringLiteral("Scan network to build new device list?"),
             QStringLiteral("Select Yes to continue. No to cancel."), {}, false, Yes | No, PromptIcon::Question, Yes),
        task(QUESTION(RescanDevicesLosingAlerts), QStringLiteral("Device List"),
             QStringLiteral("Scan network to build new device list?"), QStringLiteral("Select Yes to continue. No to cancel."),
             QStringLiteral("Duvo Studio e-mail alerts and session IDs will be cleared!"), true, Yes | No,
             PromptIcon::Question, No),

        task(QUESTION(FormatDrive), studio, QStringLiteral("Format Duvo Flash Drive"),
             QStringLiteral("Warning! This will format the Duvo flash drive. Do you want to continue?"),
             QStringLiteral("This action will format the flash drive. All data will be lost.  Select No to Cancel."),
             false, Yes | No, PromptIcon::Warning, No),
        message(QUESTION(FormatDriveSure), formatDuvo,
                QStringLiteral("Are you sure you want to Proceed and Format the Duvo Flash Drive?"), Ok | Cancel,
                PromptIcon::Warning, Cancel),
        // OK only opens the firmware manager, which asks again before it flashes.
        message(QUESTION(FirmwarePowerCycle), QStringLiteral("Information"),
                QStringLiteral("Power OFF and ON all Duvo devices you want to flash.  Hold the red C button during "
                               "power ON on Duvos with firmware greater than 1.40 and restart Duvo Studio!"),
                Ok | Cancel, PromptIcon::Information, Ok),

        task(QUESTION(SoftwareUpdates), QStringLiteral("Software Updates"),
             QStringLiteral("Verify your version or select to go to the update site."),
             QStringLiteral("Select one of the actions below:"), {}, false, Ok | Cancel, PromptIcon::Information, Ok,
             {QStringLiteral("Check for updates"), QStringLiteral("Software update site")}),
        message(QUESTION(DownloadOverwrite), QStringLiteral("Confirmation"),
                QStringLiteral("The file %1exsists already.  Do you want to overwrite?"), Ok | Cancel,
                PromptIcon::Question, Cancel),

        // After a failure the job waits for a deliberate OK: going on would delete, overwrite
        // or load the next items without a look at what went wrong.
        message(QUESTION(ContinueAfterError), QStringLiteral("Error"), QStringLiteral("%1.  Do you want to continue?"),
                Ok | Cancel, PromptIcon::Error, Cancel),

        message(QUESTION(CreateNewDatabase), databaseWarning,
                QStringLiteral("This operation creates a blank new database and deletes any previous database files!  "
                               "\n\nPlease confirm if you want to continue!"),
                Ok | Cancel, PromptIcon::Warning, Cancel),
        message(QUESTION(BackupDatabase), databaseWarning,
                QStringLiteral("This operation makes a backup of the database file.  You may need Admin rights to "
                               "execute this option successfully.\n\nPlease confirm if you want to continue!"),
                Ok | Cancel, PromptIcon::Warning, Cancel),
        message(QUESTION(RestoreDatabase), databaseWarning,
                QStringLiteral("This operation restores the database file.  You may need Admin rights to execute "
                               "this option successfully.\n\nPlease confirm if you want to continue!"),
                Ok | Cancel, PromptIcon::Warning, Cancel),

        message(QUESTION(DeleteFile), QStringLiteral("Delete File"), QStringLiteral("Do you want to delete %1?"),
                Ok | Cancel, PromptIcon::Question, Cancel),
        message(QUESTION(DeleteFolder), QStringLiteral("Delete Folder"),
                QStringLiteral("Do you want to delete %1 and all its contents?"), Ok | Cancel, PromptIcon::Question,
                Cancel),
        // The preselected mode skips same-named files, so Enter starts a copy that replaces
        // nothing; overwriting takes a choice of its own.
        task(QUESTION(CopyMode), QStringLiteral("Copy Manager"), QStringLiteral("About to start copying..."),
             QStringLiteral("Please select the copy mode below:"), {}, false, Ok | Cancel, PromptIcon::Information, Ok,
             {QStringLiteral("Skip same named files"), QStringLiteral("Overwrite same named files")}),
        message(QUESTION(DeleteAllSteps), QStringLiteral("Deleting Steps"), QStringLiteral("Deleting all steps. Are you sure?"),
                Ok | Cancel, PromptIcon::Question, Cancel),
        // Closing the editor, or opening or starting another protocol in it, drops the edits not
        // saved to a file or sent to the instrument; %1 names what the user asked for.
        message(QUESTION(DiscardProtocolChanges), QStringLiteral("Protocol Editor"),
                QStringLiteral("The protocol has changed since it was opened or saved.  Do you want to %1 and lose "
                               "the changes?"),
                Ok | Cancel, PromptIcon::Question, Cancel),

        message(QUESTION(PlotToDisk), QStringLiteral("Plot to Disk"),
                QStringLiteral("Would you like to save time/temperature data to disk?"), Yes | No,
                PromptIcon::Question, No),
        message(QUESTION(CloseWhilePlotting), QStringLiteral("Status"),
                QStringLiteral("Closing this dialog will interrupt plotting to disk.  Do you want to close?"), Yes | No,
                PromptIcon::Question, No),
        message(QUESTION(DeleteRunRecords), QStringLiteral("Alert"),
                QStringLiteral("Do you want to delete selected Log records?"), Ok | Cancel, PromptIcon::Warning, Cancel),

        message(QUESTION(FormatSourceSure), formatDuvo,
                QStringLiteral("Are you sure you want to Proceed and Format the Source Duvo Flash Drive?"),
                Ok | Cancel, PromptIcon::Warning, Cancel),
        message(QUESTION(FormatTargetSure), formatDuvo,
                QStringLiteral("Are you sure you want to Proceed and Format the Target Duvo Flash Drive?"),
                Ok | Cancel, PromptIcon::Warning, Cancel),
        // Cloning replaces the protocols of every instrument picked next.
        message(QUESTION(StartCloning), QStringLiteral("vDuvo"), QStringLiteral("Are you sure you want to start cloning?"),
                Ok | Cancel, PromptIcon::Question, Cancel),
        task(QUESTION(FirmwareUpdate), QStringLiteral("Firmware Update"), QStringLiteral("Do you want to update the firmware?"),
             QStringLiteral("Updating Device: %1"), {}, false, Yes | No, PromptIcon::Question, No),
        task(QUESTION(BatchFirmwareUpdate), QStringLiteral("Batch Firmware Update"),
             QStringLiteral("Do you want to update the firmware?"),
             QStringLiteral("All available devices of the same type will be updated"), {}, false, Yes | No,
             PromptIcon::Question, No),
        message(QUESTION(ContinueBatchUpdate), QStringLiteral("Firmware Update"), QStringLiteral("Continue with Batch Update?"),
                Ok | Cancel, PromptIcon::Question, Cancel),

        message(QUESTION(BootDelayZero), QStringLiteral("IPDuvo"),
                QStringLiteral(" It is recommend that the Boot Delay value not be set to zero\n"
                               "It can create an unrecoverable situation in the event of an application failure\n"
                               "Continue anyway?"),
                Yes | No, PromptIcon::None, No),
        // OK clears the module's address fields and writes them to the module.
        message(QUESTION(UseDhcp), QStringLiteral("DHCP Setup"),
                QStringLiteral("This will clear all Network fields and set the device for DHCP.  Do you want to continue?"),
                Ok | Cancel, PromptIcon::Information, Cancel),
    };
}

#undef QUESTION

// Replaces %1..%9 by the arguments in one pass; a placeholder without an argument stays.
QString fill(const QString &pattern, const QStringList &args)
{
    // For example, "Do you want to delete %1?" with {"a.txt"} gives "Do you want to delete
    // a.txt?"; %0, or %3 with two arguments, stays as written.
    QString out;
    out.reserve(pattern.size());
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // A '%' as the last character has no digit after it and is copied as is.
        if (c == QLatin1Char('%') && i + 1 < pattern.size()) {
            // digitValue() is -1 for a non-digit, so "%x" is copied unchanged.
            const int n = pattern.at(i + 1).digitValue();
            if (n >= 1 && n <= args.size()) {
                // The argument is appended and never scanned again, so an argument that contains
                // "%2" stays literal.
                out += args.at(n - 1);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool textMatches(const QString &pattern, const QString &text)
{
    // A text with no placeholder must be equal, character for character.
    static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    if (!pattern.contains(placeholder))
        return pattern == text;
    QString expression;
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(pattern); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        expression += QRegularExpression::escape(pattern.mid(from, m.capturedStart() - from));
        // Each placeholder becomes a capture that takes any text, including none.
        expression += QStringLiteral("(.*)");
        from = m.capturedEnd();
    }
    expression += QRegularExpression::escape(pattern.mid(from));
    // Anchored at both ends, and '.' also matches line breaks, so an argument with several lines
    // still fits. For example, "%1.  Do you want to continue?" matches "Disk full.  Do you want to
    // continue?".
    const QRegularExpression re(QRegularExpression::anchoredPattern(expression),
                                QRegularExpression::DotMatchesEverythingOption);
    return re.match(text).hasMatch();
}

} // namespace

const QList<QuestionEntry> &Questions()
{
    // Function-local static: built once, on the first call, and kept for the program.
    static const QList<QuestionEntry> table = buildTable();
    return table;
}

const QuestionEntry &QuestionEntryOf(Question question)
{
    const QList<QuestionEntry> &table = Questions();
    for (const QuestionEntry &s : table)
        if (s.id == question)
            return s;
    // Precondition: every Question value has an entry in buildTable(); the return only satisfies
    // the compiler.
    Q_UNREACHABLE();
    return table.constFirst();
}

PromptRequest QuestionRequest(Question question, const QStringList &args)
{
    const QuestionEntry &s = QuestionEntryOf(question);
    PromptRequest r;
    r.kind = s.kind;
    r.title = s.title;
    r.instruction = s.instruction;
    r.text = fill(s.text, args);
    r.expandedText = s.expandedText;
    // The captions and the expanded flag are set only when there is expanded text; otherwise they
    // keep the request's defaults. MatchQuestion() mirrors this by comparing expanded only for
    // such entries.
    if (!s.expandedText.isEmpty()) {
        r.expandControlText = QStringLiteral("Click to hide");
        r.collapseControlText = QStringLiteral("Click to see more");
        r.expanded = s.expanded;
    }
    r.radioButtons = s.radioButtons;
    r.icon = s.icon;
    r.buttons = s.buttons;
    r.defaultButton = s.defaultButton;
    return r;
}

// Only the pressed button is returned; a caller that needs the chosen radio index must call ask()
// with QuestionRequest() itself.
int Ask(Question question, const QStringList &args)
{
    return Prompts::instance().ask(QuestionRequest(question, args)).button;
}

// Returns null for a request that no entry produces. For example, Prompts::error() asks with Ok
// alone and no default button, so it fits no entry, not even the Ok|Cancel error question.
const QuestionEntry *MatchQuestion(const PromptRequest &r)
{
    for (const QuestionEntry &s : Questions()) {
        // The fixed fields are compared first; only a request that matches all of them reaches the
        // regular expression in textMatches().
        if (s.kind != r.kind || s.title != r.title || s.instruction != r.instruction || s.buttons != r.buttons
            || s.icon != r.icon || s.defaultButton != r.defaultButton || s.radioButtons != r.radioButtons
            || s.expandedText != r.expandedText || (!s.expandedText.isEmpty() && s.expanded != r.expanded))
            continue;
        if (textMatches(s.text, r.text))
            return &s;
    }
    return nullptr;
}

} // namespace duvo
