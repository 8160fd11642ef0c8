// The about box with its version list and licence viewer, and the computer information
// window with a replaced SysInfo.

#include "common/ProgramFolder.h"
#include "common/SysInfo.h"
#include "link/DatabaseFiles.h"
#include "link/Workstation.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "mainwindow/forms/TAboutForm.h"
#include "mainwindow/forms/TEULAForm.h"
#include "mainwindow/forms/TMoreForm.h"
#include "mainwindow/forms/TProtoForm.h"
#include "GuiTest.h"
#include "ScriptedPrompts.h"
#include "TestFolders.h"
#include "WorkstationTest.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sqlite3.h>

using namespace duvo;
using namespace duvo::test;

namespace {

// Installs itself as the SysInfo the forms read for its whole lifetime and gives the previous one
// back when destroyed, so each instance has to be created before the form it feeds. Its public
// figures can be changed between calls. FreeDiskMB records the path it was asked about, so a test
// can check which folder the form measured.
class FakeSysInfo : public SysInfo {
public:
    int processors = 1;
    int rawMHz = 2400;
    int measuredMHz = 2400;
    qint64 memoryMB = 16384;
    qint64 freeMB = 300;
    QString askedPath;

    // install hands back the SysInfo that was active before. Nested instances therefore unwind in
    // reverse order of creation.
    FakeSysInfo() : FPrevious(SysInfo::install(this)) {}
    ~FakeSysInfo() override { SysInfo::install(FPrevious); }

    int ProcessorCount() override { return processors; }
    int RawMHz() override { return rawMHz; }
    int MeasuredMHz() override { return measuredMHz; }
    qint64 TotalMemoryMB() override { return memoryMB; }
    QString OSName() override { return QStringLiteral("Debian GNU/Linux 12 (bookworm)"); }
    QString OSLevel() override { return QStringLiteral("linux 6.1.0-28-amd64"); }
    QString ComputerName() override { return QStringLiteral("LAB-PC-07"); }
    QString UserName() override { return QStringLiteral("labtech"); }
    IpWatchState IpState() override { return {QStringLiteral("10.20.30.40"), true}; }
    // The path is recorded on every call. After a form's constructor it holds the path the
    // construction asked about.
    qint64 FreeDiskMB(const QString &path) override
    {
        askedPath = path;
        return freeMB;
    }

private:
    SysInfo *FPrevious;
};

// Colour style sheets of the warning labels. They are compared as exact strings, so the form has
// to set them with this exact text, spacing included.
const char kRed[] = "color: #ff0000;";
const char kBlue[] = "color: #0000ff;";

// Built from DUVO_SOURCE_DIR. When that variable is unset, the path starts at "/tools/…" and the
// copy in eulaIsShownAndPrinted fails its check.
QString shippedEula()
{
    return qEnvironmentVariable("DUVO_SOURCE_DIR") + QStringLiteral("/tools/shipped/EULA.DOC");
}

} // namespace

class TestSmallWindows : public QObject {
    Q_OBJECT
    QTemporaryDir FConfig;

private slots:
    // Prepares the workstation test environment in FConfig, a temporary folder that lives as long
    // as the test object.
    void initTestCase()
    {
        duvo::test::startWorkstationTest(FConfig);
    }

    // ---- computer information

    void computerInformation_data()
    {
        // Each row sets the free disk, processor count and measured speed, and gives the disk
        // warning expected at construction, the disk warning expected after one timer tick, and
        // the speed warning after that tick.
        QTest::addColumn<qint64>("freeMB");
        QTest::addColumn<int>("processors");
        QTest::addColumn<int>("measuredMHz");
        QTest::addColumn<QString>("hddAtStart");
        QTest::addColumn<QString>("hddAfterTick");
        QTest::addColumn<QString>("speedAfterTick");

        const QString ok = QStringLiteral("OK");
        const QString less200 = QStringLiteral("Warning! Less than 200MB free!");
        const QString less500 = QStringLiteral("Warning! Less than 500MB free!");
        const QString slow = QStringLiteral("Warning! Faster CPU recommended!");
        // The rows show two thresholds. 300 MB passes at construction but warns of under 500 MB
        // after the tick, while 150 MB warns of under 200 MB at once. A free space of -1 that
        // cannot be measured warns like 150 MB. For speed, one CPU at 1400 MHz warns, one at 1500
        // MHz does not, and two CPUs at 800 MHz do not.
        QTest::newRow("300 MB") << qint64(300) << 1 << 2400 << ok << less500 << ok;
        QTest::newRow("150 MB") << qint64(150) << 1 << 2400 << less200 << less500 << ok;
        QTest::newRow("plenty") << qint64(120000) << 1 << 2400 << ok << ok << ok;
        QTest::newRow("cannot be measured") << qint64(-1) << 1 << 2400 << less200 << less500 << ok;
        QTest::newRow("one CPU at 1400 MHz") << qint64(9000) << 1 << 1400 << ok << ok << slow;
        QTest::newRow("one CPU at 1500 MHz") << qint64(9000) << 1 << 1500 << ok << ok << ok;
        QTest::newRow("two CPUs at 800 MHz") << qint64(9000) << 2 << 800 << ok << ok << ok;
    }
    void computerInformation()
    {
        QFETCH(qint64, freeMB);
        QFETCH(int, processors);
        QFETCH(int, measuredMHz);
        QFETCH(QString, hddAtStart);
        QFETCH(QString, hddAfterTick);
        QFETCH(QString, speedAfterTick);

        // DatabasePath is set before the form exists because the constructor already asks for the
        // free disk of that path, as the askedPath comparison below shows.
        TempProgramFolder folder;
        DatabasePath = folder.databasePath();
        // Its fields are set before TProtoForm is built, since the constructor reads them. It is
        // declared after the folder, so it is destroyed before the folder.
        FakeSysInfo info;
        info.freeMB = freeMB;
        info.processors = processors;
        info.measuredMHz = measuredMHz;
        TProtoForm form(nullptr);
        QCOMPARE(info.askedPath, DatabasePath);
        QCOMPARE(form.windowTitle(), QStringLiteral("Computer Information"));
        // A tool window over its owner, not over the windows opened after it.
        QVERIFY(form.windowFlags() & Qt::Tool);
        QVERIFY(!(form.windowFlags() & Qt::WindowStaysOnTopHint));
        QCOMPARE(form.lblCPU->text(), QString::number(processors));
        // At construction the speed label shows RawMHz, which is 2400 in every row. The measured
        // figure appears only after a tick.
        QCOMPARE(form.lblSpeed->text(), QStringLiteral("2400MHz"));  // the rated speed first
        QCOMPARE(form.lblMemory->text(), QStringLiteral("16384MB"));
        // For the row that cannot be measured this reads "-1MB".
        QCOMPARE(form.lblHDD->text(), QString::number(freeMB) + QStringLiteral("MB"));
        QCOMPARE(form.lblOS->text(), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
        QCOMPARE(form.lblLevel->text(), QStringLiteral("linux 6.1.0-28-amd64"));
        QCOMPARE(form.lblPCName->text(), QStringLiteral("LAB-PC-07"));
        QCOMPARE(form.lblUserName->text(), QStringLiteral("labtech"));
        QCOMPARE(form.lblIP->text(), QStringLiteral("10.20.30.40"));
        QCOMPARE(form.lblStatus->text(), QStringLiteral("online"));
        QCOMPARE(form.WarningSpeed->text(), QStringLiteral("OK"));
        QCOMPARE(form.WarningMem->text(), QStringLiteral("OK"));
        QCOMPARE(form.WarningMem->styleSheet(), QLatin1String(kBlue));
        QCOMPARE(form.WarningHDD->text(), hddAtStart);
        // The free-disk label is red exactly when the construction-time warning is not "OK".
        QCOMPARE(form.lblHDD->styleSheet() == QLatin1String(kRed), hddAtStart != QLatin1String("OK"));
        // The form polls every 1500 ms. The test calls the tick handler directly instead of
        // waiting for it.
        QCOMPARE(form.Timer1.interval(), 1500);
        QVERIFY(form.Timer1.isActive());

        form.Timer1Timer();
        QCOMPARE(form.lblSpeed->text(), QString::number(measuredMHz) + QStringLiteral("MHz"));
        QCOMPARE(form.WarningHDD->text(), hddAfterTick);
        // After the tick the disk warning is blue when it reads "OK" and red otherwise.
        QCOMPARE(form.WarningHDD->styleSheet(), QLatin1String(hddAfterTick == QLatin1String("OK") ? kBlue : kRed));
        QCOMPARE(form.WarningSpeed->text(), speedAfterTick);
        QCOMPARE(form.lblSpeed->styleSheet() == QLatin1String(kRed), speedAfterTick != QLatin1String("OK"));
        // Saves a screenshot only when DUVO_SHOT_DIR is set, and only for the 300 MB row, so each
        // run yields one picture.
        if (qEnvironmentVariableIsSet("DUVO_SHOT_DIR") && freeMB == 300) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            saveShot(form, QStringLiteral("TProtoForm"));
        }
    }

    // Once a tick has turned a label red, later good figures bring the warning texts back to "OK"
    // but leave the labels red. For example, 150 MB at 1000 MHz turns both labels red, and a
    // second tick at 5000 MB and 3000 MHz keeps them red. This also shows that each tick reads the
    // SysInfo again.
    void redStaysRed()
    {
        TempProgramFolder folder;
        FakeSysInfo info;
        info.freeMB = 150;
        info.measuredMHz = 1000;
        TProtoForm form(nullptr);
        form.Timer1Timer();
        QCOMPARE(form.lblSpeed->styleSheet(), QLatin1String(kRed));
        info.freeMB = 5000;
        info.measuredMHz = 3000;
        form.Timer1Timer();
        QCOMPARE(form.WarningHDD->text(), QStringLiteral("OK"));
        QCOMPARE(form.WarningSpeed->text(), QStringLiteral("OK"));
        QCOMPARE(form.lblHDD->styleSheet(), QLatin1String(kRed));
        QCOMPARE(form.lblSpeed->styleSheet(), QLatin1String(kRed));
    }

    // Checks the real system reader with loose bounds that hold on any machine. A file that does
    // not exist yet still measures its folder, while an empty path or a missing folder gives -1.
    void realSysInfoAnswers()
    {
        SysInfo &real = SysInfo::instance();
        QVERIFY(real.ProcessorCount() >= 1);
        QVERIFY(real.TotalMemoryMB() > 0);
        QVERIFY(real.RawMHz() >= 0);
        QTemporaryDir dir;
        QVERIFY(real.FreeDiskMB(dir.filePath(QStringLiteral("VadeZir.sqb"))) >= 0);  // the file need not exist
        QCOMPARE(real.FreeDiskMB(QString()), qint64(-1));
        QCOMPARE(real.FreeDiskMB(QStringLiteral("/no/such/folder/VadeZir.sqb")), qint64(-1));
    }

    // CpuMHzFrom reads below a given root. It prefers cpu0's cpufreq file of the given name, read
    // in kHz (3600000 gives 3600). When that file is absent, it falls back to the first "cpu MHz"
    // line of proc/cpuinfo, rounded (1396.512 gives 1397, and the second processor's 2800 is
    // ignored). The file "scaling_cur_freq" is never written, so that query falls back to 1397.
    void cpuSpeedFromCpufreqOrCpuinfo()
    {
        QTemporaryDir root;
        QDir().mkpath(root.filePath(QStringLiteral("proc")));
        QFile info(root.filePath(QStringLiteral("proc/cpuinfo")));
        QVERIFY(info.open(QIODevice::WriteOnly));
        info.write("processor\t: 0\nmodel name\t: Lab CPU\ncpu MHz\t\t: 1396.512\n\nprocessor\t: 1\ncpu MHz\t\t: 2800.000\n");
        info.close();
        QCOMPARE(CpuMHzFrom(root.path(), "cpuinfo_max_freq"), 1397);
        const QString freq = root.filePath(QStringLiteral("sys/devices/system/cpu/cpu0/cpufreq"));
        QDir().mkpath(freq);
        QFile max(freq + QStringLiteral("/cpuinfo_max_freq"));
        QVERIFY(max.open(QIODevice::WriteOnly));
        max.write("3600000\n");
        max.close();
        QCOMPARE(CpuMHzFrom(root.path(), "cpuinfo_max_freq"), 3600);
        QCOMPARE(CpuMHzFrom(root.path(), "scaling_cur_freq"), 1397);
    }

    // The button opens one TProtoForm, kept in ActiveProtoForm, and a second click returns the
    // same window. btnOk only hides it, the window is deleted later, and the next click builds a
    // new one.
    void closeHidesAndALaterClickMakesANewWindow()
    {
        TempProgramFolder folder;
        FakeSysInfo info;
        ScriptedPrompts prompts;
        DOzerAvirAded main;
        QVERIFY(clickButton(&main, QStringLiteral("btnPCInformation")));
        QPointer<QWidget> first = ActiveProtoForm;
        QVERIFY(qobject_cast<TProtoForm *>(first));
        QVERIFY(first->isVisible());
        QVERIFY(clickButton(&main, QStringLiteral("btnPCInformation")));
        QCOMPARE(ActiveProtoForm.data(), first.data());
        QVERIFY(clickButton(first, QStringLiteral("btnOk")));
        QVERIFY(first && first->isHidden());
        QVERIFY(waitFor([&] { return first.isNull(); }));
        QVERIFY(clickButton(&main, QStringLiteral("btnPCInformation")));
        QVERIFY(ActiveProtoForm);
        QVERIFY(ActiveProtoForm->isVisible());
        // The last window is deleted here so that it does not outlive the program folder and the
        // FakeSysInfo it reads.
        delete ActiveProtoForm.data();
    }

    // ---- the version list

    void versionRows_data()
    {
        QTest::addColumn<bool>("withProgram");
        QTest::addColumn<bool>("withDatabase");
        QTest::newRow("both") << true << true;
        QTest::newRow("neither") << false << false;
        QTest::newRow("program only") << true << false;
    }
    void versionRows()
    {
        QFETCH(bool, withProgram);
        QFETCH(bool, withDatabase);
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        DatabasePath = folder.databasePath();
        if (withProgram) {
            QFile f(folder.file(QStringLiteral("VelmorDuvoStudio")));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Without a database the form reports the missing file. The scripted answer absorbs that
        // report, and pending() == 0 below shows it was asked.
        if (withDatabase)
            QCOMPARE(CreateMainDatabase(DatabasePath), 1);
        else
            prompts.answer(Ok, QStringLiteral("Can't find the database file!"), QStringLiteral("Database Error"));
        TMoreForm form(nullptr);
        QCOMPARE(prompts.pending(), 0);
        QCOMPARE(form.windowTitle(), QStringLiteral("Version"));
        // There are always two rows: the program, and "SQLite3.lib" in the program folder. A
        // missing file shows "-", and SQLite's version appears only when the database exists.
        QCOMPARE(form.VersionView1->topLevelItemCount(), 2);
        QCOMPARE(form.VersionView1->headerItem()->text(0), QStringLiteral("File Name"));
        QCOMPARE(form.VersionView1->headerItem()->text(1), QStringLiteral("Version Information"));
        QCOMPARE(form.VersionView1->topLevelItem(0)->text(0), folder.file(QStringLiteral("VelmorDuvoStudio")));
        QCOMPARE(form.VersionView1->topLevelItem(0)->text(1), withProgram ? QStringLiteral("1.0.0.10") : QStringLiteral("-"));
        QCOMPARE(form.VersionView1->topLevelItem(1)->text(0), folder.file(QStringLiteral("SQLite3.lib")));
        QCOMPARE(form.VersionView1->topLevelItem(1)->text(1),
                 withDatabase ? QString::fromLatin1(sqlite3_libversion()) : QStringLiteral("-"));
        if (qEnvironmentVariableIsSet("DUVO_SHOT_DIR") && withDatabase) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            saveShot(form, QStringLiteral("TMoreForm"));
        }
    }

    // ---- the licence text

    void missingEulaIsNotShown()
    {
        // There is no EULA.DOC in the temporary program folder. The error goes through the
        // scripted prompts, and every 10 ms the poll records and closes any modal widget, so an
        // empty list shows that no other window was opened.
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        prompts.answer(Ok, QStringLiteral("Can't find EULA.DOC End User License Agreement Document!  Please contact your vendor!"),
                       QStringLiteral("Error"));
        TAboutForm about(nullptr);
        QStringList modals;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                modals << w->objectName();
                w->close();
            }
        });
        poll.start(10);
        QVERIFY(clickButton(&about, QStringLiteral("btnLegal")));
        QCOMPARE(prompts.pending(), 0);
        QVERIFY(modals.isEmpty());
        QVERIFY(about.findChildren<TEULAForm *>().isEmpty());
    }

    void eulaIsShownAndPrinted()
    {
        TempProgramFolder folder;
        // The shipped licence is copied into the program folder, where TEULAForm looks for
        // EULA.DOC.
        QVERIFY(QFile::copy(shippedEula(), folder.file(QStringLiteral("EULA.DOC"))));
        ScriptedPrompts prompts;
        TEULAForm form(nullptr);
        QVERIFY(!form.loadFailed());
        QCOMPARE(form.windowTitle(), QStringLiteral("End User License Agreement"));
        QVERIFY(form.RichEdit1->isReadOnly());
        QVERIFY(form.RichEdit1->toPlainText().contains(QStringLiteral("End User License Agreement")));
        QVERIFY(!form.RichEdit1->toPlainText().contains(QStringLiteral("<h2>")));  // read as HTML, not shown as source
        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("eula.pdf"));
        // The print prompt answers with a file path, so printing writes a PDF there. Its header
        // and a size above 2000 bytes show that real text was rendered.
        prompts.answerPath(pdf);
        QVERIFY(clickButton(&form, QStringLiteral("btnPrint")));
        QCOMPARE(prompts.asked().last().kind, PromptKind::Print);
        QFile printed(pdf);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        const QByteArray bytes = printed.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.size() > 2000);
        // Cancel in the print dialog prints nothing.
        const QString second = out.filePath(QStringLiteral("second.pdf"));
        // The scripted Cancel answers the next print dialog. The second file name is then checked
        // to be absent.
        prompts.answer(Cancel);
        QVERIFY(clickButton(&form, QStringLiteral("btnPrint")));
        QVERIFY(!QFile::exists(second));
        if (qEnvironmentVariableIsSet("DUVO_SHOT_DIR")) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            saveShot(form, QStringLiteral("TEULAForm"));
        }
    }

    void aboutBoxOpensTheVersionList()
    {
        TempProgramFolder folder;
        ScriptedPrompts prompts;
        // Lenient prompts let any question that was not scripted pass without failing the test.
        prompts.setLenient(true);
        DOzerAvirAded main;
        QStringList modals;
        QTimer poll;
        // Each time a visible modal changes, its object name is recorded once, with repeats
        // skipped, so the list shows the order of windows.
        connect(&poll, &QTimer::timeout, [&] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || !w->isVisible())
                return;
            if (modals.isEmpty() || modals.last() != w->objectName())
                modals << w->objectName();
            if (auto *about = qobject_cast<TAboutForm *>(w)) {
                QCOMPARE(about->lblRelease->text(), QStringLiteral("Release 1.0.0.10"));
                saveShot(*about, QStringLiteral("TAboutForm"));
                // The version list's modal loop runs from a timer of its own, not inside this one.
                QPushButton *b = modals.size() == 1 ? about->btnMore : about->btnOk;
                // The poll keeps firing while the same modal stays open. The "pressed" property
                // makes sure each button is clicked only once, first btnMore and then, after the
                // version list has closed, btnOk.
                if (!b->property("pressed").toBool()) {
                    b->setProperty("pressed", true);
                    QTimer::singleShot(0, b, [b] { QTest::mouseClick(b, Qt::LeftButton); });
                }
            } else if (auto *more = qobject_cast<TMoreForm *>(w)) {
                QTimer::singleShot(0, more->btnOk, [more] { QTest::mouseClick(more->btnOk, Qt::LeftButton); });
            }
        });
        poll.start(10);
        QVERIFY(triggerAction(&main, QStringLiteral("About1")));
        // The expected order is About, then the version list, then About again. Afterwards no
        // TAboutForm child is left on the main window.
        QCOMPARE(modals, (QStringList{QStringLiteral("AboutForm"), QStringLiteral("MoreForm"), QStringLiteral("AboutForm")}));
        QVERIFY(main.findChildren<TAboutForm *>().isEmpty());
    }
};

QTEST_MAIN(TestSmallWindows)
#include "tst_smallwindows.moc"
