// Every question the workstation and the address tool can ask, shown through the real prompt
// service (real message boxes and task dialogs): Return presses the default button stated for
// it, and Escape answers No or Cancel.

#include "common/Questions.h"
#include "common/TaskDialog.h"
#include "common/forms/QtPrompts.h"
#include "GuiTest.h"
#include "ModalWindow.h"

#include <QDialog>
#include <QMessageBox>
#include <QTest>

#include <map>

using namespace duvo;
using namespace duvo::test;

namespace {

// The button Return must press for each question. Where a Yes/OK deletes, overwrites, formats,
// restores, flashes or clones, it is No/Cancel.
const std::map<Question, int> &expectedDefaults()
{
    static const std::map<Question, int> table = {
        {Question::CreateMissingDatabase, Yes},
        {Question::ExitProgram, Yes},
        {Question::ExitProgramLosingAlerts, No},
        {Question::RescanDevices, Yes},
        {Question::RescanDevicesLosingAlerts, No},
        {Question::FormatDrive, No},
        {Question::FormatDriveSure, Cancel},
        {Question::FirmwarePowerCycle, Ok},
        {Question::SoftwareUpdates, Ok},
        {Question::DownloadOverwrite, Cancel},
        {Question::ContinueAfterError, Cancel},
        {Question::CreateNewDatabase, Cancel},
        {Question::BackupDatabase, Cancel},
        {Question::RestoreDatabase, Cancel},
        {Question::DeleteFile, Cancel},
        {Question::DeleteFolder, Cancel},
        {Question::CopyMode, Ok},
        {Question::DeleteAllSteps, Cancel},
        {Question::DiscardProtocolChanges, Cancel},
        {Question::PlotToDisk, No},
        {Question::CloseWhilePlotting, No},
        {Question::DeleteRunRecords, Cancel},
        {Question::FormatSourceSure, Cancel},
        {Question::FormatTargetSure, Cancel},
        {Question::StartCloning, Cancel},
        {Question::FirmwareUpdate, No},
        {Question::BatchFirmwareUpdate, No},
        {Question::ContinueBatchUpdate, Cancel},
        {Question::BootDelayZero, No},
        {Question::UseDhcp, Cancel},
    };
    return table;
}

// Asks the question as the program does (a task dialog through the window's TaskDialog, a
// message box through Ask) while the next modal box gets the key; returns the answer.
int askAndPress(const QuestionEntry &entry, Qt::Key key, QString *shownTitle)
{
    const QString shot = QStringLiteral("question-") + QLatin1String(entry.key);
    auto watch = onNextModal<QDialog>([key, shownTitle, shot](QDialog *box) {
        *shownTitle = box->windowTitle();
        if (key == Qt::Key_Return)
            saveShot(*box, shot);
        // The key goes where a user's key goes: to the widget with the box's focus.
        QWidget *target = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(target, key);
    });
    const QStringList args{QStringLiteral("DATA/PCR1")};
    int answer;
    if (entry.kind == PromptKind::Task) {
        TaskDialog dialog;
        answer = dialog.Ask(entry.id, args);
    } else {
        answer = Ask(entry.id, args);
    }
    if (!watch->acted())
        return -1;
    return answer;
}

} // namespace

class TestQuestions : public QObject {
    Q_OBJECT
private:
    QtPrompts FPrompts;
    Prompts *FPrevious = nullptr;

private slots:
    void initTestCase() { FPrevious = Prompts::install(&FPrompts); }
    void cleanupTestCase() { Prompts::install(FPrevious); }

    void everyQuestionHasItsExpectedDefault()
    {
        for (const QuestionEntry &s : Questions()) {
            QVERIFY2(expectedDefaults().count(s.id), s.key);
            QCOMPARE(s.defaultButton, expectedDefaults().at(s.id));
            QVERIFY2(promptIsQuestion(QuestionRequest(s.id)), s.key);
        }
        QCOMPARE(expectedDefaults().size(), size_t(Questions().size()));
    }

    void returnAnswersWithTheDefault_data()
    {
        QTest::addColumn<int>("question");
        for (const QuestionEntry &s : Questions())
            QTest::newRow(s.key) << int(s.id);
    }
    void returnAnswersWithTheDefault()
    {
        QFETCH(int, question);
        const QuestionEntry &entry = QuestionEntryOf(Question(question));
        QString title;
        QCOMPARE(askAndPress(entry, Qt::Key_Return, &title), expectedDefaults().at(entry.id));
        QCOMPARE(title, entry.title);
    }

    void escapeAnswersNoOrCancel_data() { returnAnswersWithTheDefault_data(); }
    void escapeAnswersNoOrCancel()
    {
        QFETCH(int, question);
        const QuestionEntry &entry = QuestionEntryOf(Question(question));
        const int expected = (entry.buttons & No) ? No : Cancel;
        QVERIFY(entry.buttons & expected);
        QString title;
        QCOMPARE(askAndPress(entry, Qt::Key_Escape, &title), expected);
    }

    // The table knows each request made from it, with any argument, and nothing else.
    void requestsAreMatchedToTheirQuestion()
    {
        const PromptRequest deleteFile = QuestionRequest(Question::DeleteFile, {QStringLiteral("DATA/%2 *?")});
        QCOMPARE(deleteFile.text, QStringLiteral("Do you want to delete DATA/%2 *??"));
        QVERIFY(MatchQuestion(deleteFile));
        QCOMPARE(MatchQuestion(deleteFile)->id, Question::DeleteFile);

        PromptRequest otherDefault = deleteFile;
        otherDefault.defaultButton = Ok;
        QVERIFY(!MatchQuestion(otherDefault));

        PromptRequest otherText = deleteFile;
        otherText.text = QStringLiteral("Do you want to remove DATA/PCR1?");
        QVERIFY(!MatchQuestion(otherText));

        // The exit question with its note is another question than the one without.
        PromptRequest exitWithoutNote = QuestionRequest(Question::ExitProgramLosingAlerts);
        exitWithoutNote.expandedText.clear();
        QVERIFY(!MatchQuestion(exitWithoutNote));
    }
};

QTEST_MAIN(TestQuestions)
#include "tst_questions.moc"
