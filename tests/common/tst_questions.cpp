// Every question the workstation and the address tool can ask, shown through the real prompt
// service (real message boxes and task dialogs): Return presses the default button stated for
// it, and Escape answers No or Cancel. Every box, the questions and the usual error and input
// boxes, is wide enough for its whole title, and one that quotes a text of 5000 characters
// cuts it and stays on the screen.

#include "common/Questions.h"
#include "common/TaskDialog.h"
#include "common/forms/QtPrompts.h"
#include "GuiTest.h"
#include "ModalWindow.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include <functional>
#include <map>

using namespace duvo;
using namespace duvo::test;

using AskBox = std::function<void()>;
Q_DECLARE_METATYPE(AskBox)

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

// What a box shows: its title, its place and the texts of its labels (as drawn).
struct BoxLook {
    QString title;
    QRect geometry;
    QRect screen;
    QStringList texts;
};

// Runs ask(), which shows one box through the prompt service, looks at the box and closes it
// with Escape.
BoxLook lookAtBox(const AskBox &ask, const QString &shot)
{
    BoxLook look;
    auto watch = onNextModal<QDialog>([&](QDialog *box) {
        look.title = box->windowTitle();
        look.geometry = box->geometry();
        look.screen = box->screen()->availableGeometry();
        for (const QLabel *label : box->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty())
                look.texts << label->text();
        saveShot(*box, shot);
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
    });
    ask();
    if (!watch->acted())
        look.title = QStringLiteral("(no box)");
    return look;
}

// A question asked as the program asks it.
AskBox asking(const QuestionEntry &entry, const QStringList &args)
{
    return [&entry, args] {
        if (entry.kind == PromptKind::Task) {
            TaskDialog dialog;
            dialog.Ask(entry.id, args);
        } else {
            Ask(entry.id, args);
        }
    };
}

// The width a title bar needs for the whole title: the title in bold beside the window's
// picture and three buttons.
int titleBarNeeds(const QString &title)
{
    QFont bold;
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + 100;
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

    // Each box is at least as wide as a title bar needs for its whole title: every question,
    // the error boxes of an instrument's status and of the administration, an input box.
    void boxesAreWideEnoughForTheirTitles_data()
    {
        QTest::addColumn<AskBox>("ask");
        QTest::addColumn<QString>("title");
        for (const QuestionEntry &s : Questions())
            QTest::newRow(s.key) << asking(s, {QStringLiteral("DATA/PCR1")}) << s.title;
        const struct {
            const char *tag;
            const char *title;
            const char *text;
        } boxes[] = {
            {"status error", "Error DirFolders XML parsing", "Simulated error"},
            {"log status error", "Error GetProtocolLog XML parsing", "OK"},
            {"net error", "Error", "Error during DirFolders net command"},
            {"creation error", "Creation Error", "Error during database creation! Please try again or contact your Admin."},
            {"database created", "Database Administration", "Database created!"},
            {"update information", "Update Information", "Your current version: 1.0.0.10.  Available update version: 2.0."},
        };
        for (const auto &b : boxes) {
            const QString title = QString::fromUtf8(b.title), text = QString::fromUtf8(b.text);
            QTest::newRow(b.tag) << AskBox([title, text] { Prompts::error(text, title); }) << title;
        }
        QTest::newRow("input box") << AskBox([] {
            Prompts::input(QStringLiteral("Test e-mail configuration"), QStringLiteral("Enter a destination e-mail address:"));
        }) << QStringLiteral("Test e-mail configuration");
    }
    void boxesAreWideEnoughForTheirTitles()
    {
        QFETCH(AskBox, ask);
        QFETCH(QString, title);
        const BoxLook look = lookAtBox(ask, QStringLiteral("box-") + QString(QTest::currentDataTag()).replace(u' ', u'-'));
        QCOMPARE(look.title, title);
        QVERIFY2(look.geometry.width() >= titleBarNeeds(title),
                 qPrintable(QStringLiteral("%1 wide for a title that needs %2").arg(look.geometry.width()).arg(titleBarNeeds(title))));
    }

    // A question that quotes a name of 5000 characters (a protocol name from a file), and an
    // error box with an instrument's message of 5000 characters, stay on the screen and cut
    // the text with "…".
    void longTextsAreCutOnTheScreen_data()
    {
        QTest::addColumn<AskBox>("ask");
        QTest::addColumn<bool>("quotes");
        const QString name = QStringLiteral("DATA/") + QString(5000, QLatin1Char('P'));
        for (const QuestionEntry &s : Questions()) {
            const bool quotes = (s.text + s.instruction + s.expandedText).contains(QLatin1String("%1"));
            QTest::newRow(s.key) << asking(s, {name}) << quotes;
        }
        QString message;
        while (message.size() < 5000)
            message += QStringLiteral("Block heater 3 did not reach its set point within the allowed time. ");
        QTest::newRow("instrument message") << AskBox([message] {
            Prompts::error(message, QStringLiteral("Error DirFolders XML parsing"));
        }) << true;
        QTest::newRow("input label") << AskBox([name] {
            Prompts::input(QStringLiteral("Rename"), name);
        }) << true;
    }
    void longTextsAreCutOnTheScreen()
    {
        QFETCH(AskBox, ask);
        QFETCH(bool, quotes);
        const BoxLook look = lookAtBox(ask, QStringLiteral("long-") + QString(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY(look.title != QLatin1String("(no box)"));
        QVERIFY2(look.screen.contains(look.geometry),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 on a screen of %5x%6").arg(look.geometry.x()).arg(look.geometry.y())
                                .arg(look.geometry.width()).arg(look.geometry.height())
                                .arg(look.screen.width()).arg(look.screen.height())));
        if (!quotes)
            return;
        const QString shown = look.texts.join(QLatin1Char('\n'));
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown.left(300)));
        QVERIFY2(shown.size() < 4000, qPrintable(QString::number(shown.size())));
    }

    // A text a box quotes stands on one line whatever breaks it holds, and a long one keeps
    // its start and its end around "…", never half of a character made of two.
    void boxQuoteKeepsOneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("CR LF and a tab") << QStringLiteral("DATA\r\nPCR\t1") << QStringLiteral("DATA  PCR 1");
        QTest::newRow("line separator") << QStringLiteral(u"Run\u2028Plate") << QStringLiteral("Run Plate");
        QTest::newRow("paragraph separator") << QStringLiteral(u"Run\u2029Plate") << QStringLiteral("Run Plate");
        QTest::newRow("fits") << QString(BoxQuoteChars, QLatin1Char('p')) << QString(BoxQuoteChars, QLatin1Char('p'));
        const QString emoji = QStringLiteral(u"\U0001F600");
        const QString pairs = emoji.repeated(BoxQuoteChars);
        // 31 units before "…" and 32 after: the first half ends before the pair it would split.
        const QString shown = emoji.repeated(15) + QChar(0x2026) + emoji.repeated(16);
        QTest::newRow("pairs cut whole") << pairs << shown;
    }
    void boxQuoteKeepsOneLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(BoxQuote(text), quoted);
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
