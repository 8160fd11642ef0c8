/*
 * Tests how the main window's Device Log and Database commands open their windows: each test sets
 * up a temporary program folder and a main window, adds a main database with log rows where the
 * case needs one, and then runs the command. Three tests answer prompts from a script, while the
 * delete test uses real message boxes. Checks cover which modal windows appeared, that none is
 * left as a child afterwards, which prompts were asked, and the rows and plot files that remain.
 */
#include "common/Prompts.h"
#include "common/forms/QtPrompts.h"
#include "link/CppSQLite3.h"
#include "link/DatabaseFiles.h"
#include "link/Workstation.h"
#include "link/forms/TDatabaseForm.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "runs/RunHistory.h"
#include "runs/forms/HistoryModel.h"
#include "runs/forms/THistoryForm.h"
#include "GuiTest.h"
#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "TestFolders.h"
#include "WorkstationTest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace duvo;
using namespace duvo::test;

class TestHistoryCommands : public QObject {
    Q_OBJECT
private:
    // Settings folder shared by every test in the class, handed to startWorkstationTest once
    // before the first test.
    QTemporaryDir FConfig;

private slots:
    void initTestCase() { duvo::test::startWorkstationTest(FConfig); }

    void deviceLogWithoutDatabaseShowsNoWindow()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        DOzerAvirAded form;
        QVERIFY(form.button("btnDeviceLog"));
        // No database exists in this folder, so the command should report these two errors in this
        // order and show no window; pending() being zero proves both were asked.
        prompts.answer(Ok, "Can't find the database file!").answer(Ok, "Error during database operation!");
        const QStringList shown = modalWindowsDuring([&] { form.btnDeviceLogClick(); });
        QVERIFY(shown.isEmpty());
        QCOMPARE(prompts.pending(), 0);
        QVERIFY(form.findChildren<THistoryForm *>().isEmpty());
    }

    void deviceLogOpensTheHistoryModallyAndFreesIt()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        DOzerAvirAded form;
        QCOMPARE(CreateMainDatabase(DatabasePath), 1);
        {
            CppSQLite3DB db;
            db.OpenFile(DatabasePath);
            db.RunCommand("insert into log_tbl (sessionid, file) values ('S1', 'PCR1');");
        }
        const QStringList shown = modalWindowsDuring([&] { form.btnDeviceLogClick(); });
        QCOMPARE(shown, QStringList{"HistoryForm"});
        // The history window was freed once it closed, and opening it asked nothing.
        QVERIFY(form.findChildren<THistoryForm *>().isEmpty());
        QVERIFY(prompts.asked().isEmpty());
    }

    // The user ticks two runs in the Device Log, clicks Delete and presses Enter on the real
    // question: Cancel is its default, so both runs and their plot files stay.
    void enterOnTheDeleteQuestionKeepsTheRuns()
    {
        TempProgramFolder folder;
        QtPrompts realBoxes;
        // Real boxes are used so that the box's own default button, not a scripted answer, decides
        // what Enter does.
        PromptsScope scope(&realBoxes);
        DOzerAvirAded form;
        QCOMPARE(CreateMainDatabase(DatabasePath), 1);
        const QStringList sessions{"S1", "S2"};
        {
            CppSQLite3DB db;
            db.OpenFile(DatabasePath);
            db.RunCommand("insert into log_tbl (sessionid, file, folder) values ('S1', 'PCR1', 'DATA');");
            db.RunCommand("insert into log_tbl (sessionid, file, folder) values ('S2', 'PCR2', 'DATA');");
        }
        for (const QString &s : sessions) {
            // One plot file per session, checked at the end to prove the answer left them on disk.
            QFile plot(RunPlotPath(s));
            QVERIFY(plot.open(QIODevice::WriteOnly));
            plot.write("40512.500000 95.0\r\n");
        }

        int listed = -1, ticked = -1, listedAfter = -1;
        QString question;
        bool answered = false;
        auto history = onNextModal<THistoryForm>([&](THistoryForm *h) {
            listed = h->model()->rowCount();
            for (int row = 0; row < listed; ++row)
                h->model()->setData(h->model()->index(row, 0), Qt::Checked, Qt::CheckStateRole);
            ticked = h->model()->checkedCount();
            // Armed before Delete is clicked, because the question opens inside the click and its
            // handler must already be waiting.
            auto box = onNextModal<QMessageBox>([&](QMessageBox *b) {
                question = b->text();
                // Falls back to the box itself when no child has focus, so Enter always reaches
                // the box.
                QWidget *target = b->focusWidget() ? b->focusWidget() : b;
                QTest::keyClick(target, Qt::Key_Return);
            });
            QTest::mouseClick(h->btnDelete, Qt::LeftButton);
            // True only when the box handler ran, not when waiting for it timed out.
            answered = box->acted() && !box->timedOut();
            listedAfter = h->model()->rowCount();
            h->close();
        });
        form.btnDeviceLogClick();
        QVERIFY(history->acted());
        QCOMPARE(listed, 2);
        QCOMPARE(ticked, 2);
        QVERIFY(answered);
        QCOMPARE(question, QStringLiteral("Do you want to delete selected Log records?"));
        // Both rows are still listed and stored (2 of 2) and both plot files exist, so Enter chose
        // Cancel.
        QCOMPARE(listedAfter, 2);
        CppSQLite3DB db;
        db.OpenFile(DatabasePath);
        QCOMPARE(db.RunScalar("select count(*) from log_tbl;"), 2);
        for (const QString &s : sessions)
            QVERIFY2(QFileInfo::exists(RunPlotPath(s)), qPrintable(s));
    }

    void databaseAdministrationOpensModallyAndIsFreed()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        DOzerAvirAded form;
        QToolButton *button = form.button("btnDataBase");
        // The button must exist and be enabled, or click() would not open the form.
        QVERIFY(button && button->isEnabled());
        const QStringList shown = modalWindowsDuring([&] { button->click(); });
        QCOMPARE(shown, QStringList{"DatabaseForm"});
        QVERIFY(form.findChildren<TDatabaseForm *>().isEmpty());
    }
};

QTEST_MAIN(TestHistoryCommands)
#include "tst_historycommands.moc"
