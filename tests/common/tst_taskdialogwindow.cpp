// The task dialog window of the real prompt service: Return presses the default button the
// question states (never the note's toggle), Escape answers No or Cancel, and the window is
// big enough for its texts whether its note is open or not.

#include "common/Questions.h"
#include "common/forms/TaskDialogWindow.h"
#include "GuiTest.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace duvo;
using namespace duvo::test;

namespace {

PromptRequest createDatabaseQuestion(int buttons, int defaultButton)
{
    PromptRequest request;
    request.kind = PromptKind::Task;
    request.title = QStringLiteral("Velmor Lab Duvo Studio");
    request.instruction = QStringLiteral("Create new database file");
    request.text = QStringLiteral("No database file was found. Create new?");
    request.expandedText = QStringLiteral("The application needs a database file to function correctly.");
    request.expandControlText = QStringLiteral("Click to hide");
    request.collapseControlText = QStringLiteral("Click to see more");
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return request;
}

// Shows the window modally as the prompt service does, runs what on it once it is up and
// returns the answer; the window is closed after 3 s whatever happens.
int runWith(TaskDialogWindow &window, const std::function<void()> &what)
{
    QTimer::singleShot(50, &window, what);
    QTimer::singleShot(3000, &window, [&] { window.reject(); });
    return window.run();
}

// The key goes where a user's key goes: to the widget that has the window's focus.
void pressKey(QWidget &window, Qt::Key key)
{
    QWidget *target = window.focusWidget() ? window.focusWidget() : &window;
    QTest::keyClick(target, key);
}

// Texts of the labels that are cut: a label shorter than its wrapped text needs, or narrower
// than its longest word.
QStringList cutLabels(QWidget &window)
{
    QStringList cut;
    for (QLabel *label : window.findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        const bool tooLow = label->height() < label->heightForWidth(label->width());
        const bool tooNarrow = label->width() < label->minimumSizeHint().width();
        if (tooLow || tooNarrow)
            cut << QStringLiteral("%1 (%2x%3, needs height %4)")
                       .arg(label->objectName())
                       .arg(label->width())
                       .arg(label->height())
                       .arg(label->heightForWidth(label->width()));
    }
    return cut;
}

} // namespace

class TestTaskDialogWindow : public QObject {
    Q_OBJECT
private slots:
    void returnPressesTheDefaultButtonNotTheNoteToggle_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<int>("pressed");
        QTest::newRow("yes no, No the default") << int(Yes | No) << int(No) << int(No);
        QTest::newRow("yes no, Yes the default") << int(Yes | No) << int(Yes) << int(Yes);
        QTest::newRow("ok cancel, Cancel the default") << int(Ok | Cancel) << int(Cancel) << int(Cancel);
        QTest::newRow("ok cancel, OK the default") << int(Ok | Cancel) << int(Ok) << int(Ok);
        // A question that states nothing never confirms on Enter.
        QTest::newRow("yes no, none stated") << int(Yes | No) << int(NoButton) << int(No);
        QTest::newRow("ok cancel, none stated") << int(Ok | Cancel) << int(NoButton) << int(Cancel);
    }
    void returnPressesTheDefaultButtonNotTheNoteToggle()
    {
        QFETCH(int, buttons);
        QFETCH(int, defaultButton);
        QFETCH(int, pressed);
        TaskDialogWindow window(createDatabaseQuestion(buttons, defaultButton));
        bool wasExpanded = true;
        const int answer = runWith(window, [&] {
            wasExpanded = window.isExpanded();
            pressKey(window, Qt::Key_Return);
        });
        QCOMPARE(answer, pressed);
        QVERIFY(!wasExpanded);
        QVERIFY(!window.isExpanded());
    }

    // A user who opens the note to read it and then presses Return still gets the default.
    void returnAfterOpeningTheNotePressesTheDefault()
    {
        TaskDialogWindow window(QuestionRequest(Question::FormatDrive));
        bool opened = false;
        const int answer = runWith(window, [&] {
            QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("expandToggle")), Qt::LeftButton);
            opened = window.isExpanded();
            pressKey(window, Qt::Key_Return);
        });
        QVERIFY(opened);
        QCOMPARE(answer, int(No));
    }

    void escapeAndTheCloseBoxAnswerNoOrCancel_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<bool>("closeBox");
        QTest::addColumn<int>("answer");
        QTest::newRow("yes no, Escape") << int(Yes | No) << int(Yes) << false << int(No);
        QTest::newRow("yes no, close box") << int(Yes | No) << int(Yes) << true << int(No);
        QTest::newRow("ok cancel, Escape") << int(Ok | Cancel) << int(Ok) << false << int(Cancel);
        QTest::newRow("ok only, Escape") << int(Ok) << int(NoButton) << false << int(Ok);
    }
    void escapeAndTheCloseBoxAnswerNoOrCancel()
    {
        QFETCH(int, buttons);
        QFETCH(int, defaultButton);
        QFETCH(bool, closeBox);
        QFETCH(int, answer);
        TaskDialogWindow window(createDatabaseQuestion(buttons, defaultButton));
        QCOMPARE(runWith(window, [&] {
                     if (closeBox)
                         window.close();
                     else
                         pressKey(window, Qt::Key_Escape);
                 }),
                 answer);
    }

    // The Factory Default question opens with its note closed; its texts are whole at once,
    // not only after "Click to see more" was clicked, and again after the note is closed.
    void textsAreWholeWithTheNoteClosedAndOpen()
    {
        TaskDialogWindow window(QuestionRequest(Question::FormatDrive));
        QStringList closedAtStart, open, closedAgain;
        runWith(window, [&] {
            QVERIFY(!window.isExpanded());
            closedAtStart = cutLabels(window);
            saveShot(window, QStringLiteral("TaskDialog1-FactoryDefault"));
            auto *toggle = window.findChild<QPushButton *>(QStringLiteral("expandToggle"));
            QTest::mouseClick(toggle, Qt::LeftButton);
            QVERIFY(window.isExpanded());
            open = cutLabels(window);
            saveShot(window, QStringLiteral("TaskDialog1-FactoryDefault-open"));
            QTest::mouseClick(toggle, Qt::LeftButton);
            closedAgain = cutLabels(window);
            window.reject();
        });
        QVERIFY2(closedAtStart.isEmpty(), qPrintable(closedAtStart.join(QStringLiteral("; "))));
        QVERIFY2(open.isEmpty(), qPrintable(open.join(QStringLiteral("; "))));
        QVERIFY2(closedAgain.isEmpty(), qPrintable(closedAgain.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestTaskDialogWindow)
#include "tst_taskdialogwindow.moc"
