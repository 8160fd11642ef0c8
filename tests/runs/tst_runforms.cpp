// The run details dialog and the run monitor window, driven like a user against a simulated
// instrument; each window is also rendered for a look at its layout.

#include "link/DatabaseFiles.h"
#include "link/Workstation.h"
#include "runs/forms/TDeviceStatusForm.h"
#include "runs/forms/TVolumeTypeForm.h"
#include "mainwindow/forms/AreaWindows.h"
#include "mainwindow/shell/ShellWindows.h"
#include "GuiTest.h"
#include "ModalWindow.h"
#include "RunLabCase.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "TestFolders.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateTimeAxis>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

using namespace duvo;
using namespace duvo::test;

namespace {

// The live chart's time labels as the axis draws them: its tick count spread evenly from the
// start of its range to the end, each in the axis's format.
QStringList timeLabels(TDeviceStatusForm &form)
{
    const auto axes = form.Chart1->chart()->axes(Qt::Horizontal);
    auto *axis = axes.isEmpty() ? nullptr : qobject_cast<QDateTimeAxis *>(axes.first());
    if (!axis)
        return {};
    const qint64 from = axis->min().toMSecsSinceEpoch();
    const qint64 to = axis->max().toMSecsSinceEpoch();
    const int ticks = axis->tickCount();
    QStringList labels;
    for (int i = 0; i < ticks; ++i)
        labels << QDateTime::fromMSecsSinceEpoch(from + (to - from) * i / std::max(1, ticks - 1)).toString(axis->format());
    return labels;
}

bool labelsDiffer(const QStringList &labels)
{
    QStringList once = labels;
    once.removeDuplicates();
    return labels.size() >= 2 && once.size() == labels.size();
}

// The live chart's ticks lie on round times of day: evenly spread, a step of 1, 2, 5, 10, 15
// or 30 seconds or of 1, 2 or 5 minutes between them, and the first one a whole multiple of
// the step. Empty when they do; otherwise what is wrong.
QString ticksOffRound(TDeviceStatusForm &form)
{
    const auto axes = form.Chart1->chart()->axes(Qt::Horizontal);
    auto *axis = axes.isEmpty() ? nullptr : qobject_cast<QDateTimeAxis *>(axes.first());
    if (!axis)
        return QStringLiteral("no time axis");
    const qint64 from = axis->min().toMSecsSinceEpoch();
    const qint64 to = axis->max().toMSecsSinceEpoch();
    const int ticks = axis->tickCount();
    const QString range = QStringLiteral("%1 ticks from %2 to %3")
                              .arg(ticks)
                              .arg(axis->min().toString(QStringLiteral("hh:mm:ss.zzz")),
                                   axis->max().toString(QStringLiteral("hh:mm:ss.zzz")));
    if (ticks < 2 || (to - from) % (ticks - 1) != 0)
        return range;
    const qint64 step = (to - from) / (ticks - 1);
    static const QList<qint64> steps{1000, 2000, 5000, 10000, 15000, 30000, 60000, 120000, 300000};
    const qint64 local = from + qint64(axis->min().offsetFromUtc()) * 1000;
    if (!steps.contains(step) || local % step != 0)
        return range;
    return {};
}

} // namespace

class TestRunForms : public RunLabCase {
    Q_OBJECT

    RunMonitorSeams seams()
    {
        RunMonitorSeams s;
        s.clock = [] { return QDateTime::currentDateTime(); };
        s.freeSpace = [](const QString &) { return -1; };
        s.sendMail = [](const QString &, const QString &) {};
        s.sessionIds.wait = [](int) {};
        s.sessionIds.now = [] { return QDateTime::currentDateTime(); };
        s.sessionIds.random = [] { return 7; };
        return s;
    }

    std::unique_ptr<TDeviceStatusForm> monitor(const QString &folder = QStringLiteral("PCR"))
    {
        static int index = 0;
        const RunDetails details{folder.toStdString(), "TEST1", 1, 20, "Ann", "Assay", "notes", ""};
        auto f = std::make_unique<TDeviceStatusForm>(nullptr, *FWs, &index, QString::fromStdString(FLab->address(0)),
                                                     QStringLiteral("DUVO-7"), QStringLiteral("DUVO 96"), details,
                                                     seams());
        f->monitor().client().setTimeout(30000);  // a healthy exchange ends long before, on a busy machine too
        return f;
    }

private slots:
    void initTestCase() { duvo::InstallShellWindows(); }
    void init()
    {
        setUpLab("127.0.142", 20, "<Protocol/>");
        if (QTest::currentTestFailed())
            return;
        FWs->FDeviceList.at(0)->alias = "Bench 3";
    }
    void cleanup() { teardown(); }
    void cleanupTestCase() { teardown(); }

    // ---- run details --------------------------------------------------------------------

    void detailsFollowTheType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("plate");
        QTest::addColumn<bool>("tubesEnabled");
        QTest::addColumn<int>("maximum");
        QTest::newRow("DUVO 24") << "DUVO 24" << true << true << 50;
        QTest::newRow("DUVO 96") << "DUVO 96" << true << false << 20;
        QTest::newRow("other") << "SV cycler" << false << true << 50;
    }
    void detailsFollowTheType()
    {
        QFETCH(QString, type);
        QFETCH(bool, plate);
        QFETCH(bool, tubesEnabled);
        QFETCH(int, maximum);
        RunDetails details;
        details.folder = "PCR";
        details.file = "TEST1";
        details.consumable = details.volume = -1;
        details.email = "keep@lab.example";
        details.sendMail = true;
        TVolumeTypeForm form(nullptr, type, &details, false);
        QCOMPARE(form.rbtnPlate->isChecked(), plate);
        QVERIFY(!form.rbtnTubes->isChecked());
        QCOMPARE(form.rbtnTubes->isEnabled(), tubesEnabled);
        QCOMPARE(form.edtVolume->minimum(), 5);
        QCOMPARE(form.edtVolume->maximum(), maximum);
        QCOMPARE(form.edtVolume->value(), 10);
        QVERIFY(!form.EmailBox1->isEnabled() && !form.EmailEdit1->isEnabled());
        QVERIFY(form.btnPrint->text().isEmpty());
        // OK with everything empty, in the dialog shown as the run road shows it.
        auto ok = duvo::test::onNextModal<TVolumeTypeForm>(
            [](TVolumeTypeForm *f) { QVERIFY(clickButton(f, QStringLiteral("btnOk"))); });
        QCOMPARE(form.exec(), int(QDialog::Accepted));
        QVERIFY(ok->acted() && !ok->timedOut());
        QCOMPARE(details.consumable, plate ? 1 : 0);
        QCOMPARE(details.volume, 10);
        QCOMPARE((std::vector<std::string>{details.contact, details.description, details.notes}),
                 (std::vector<std::string>{"-", "-", "No Notes found"}));
        QVERIFY(!details.sendMail);
        QCOMPARE(details.email, std::string("keep@lab.example"));
        // The protocol chosen before the dialog stays.
        QCOMPARE(details.folder, std::string("PCR"));
        QCOMPARE(details.file, std::string("TEST1"));
    }

    void detailsCheckTheAddress()
    {
        RunDetails details;
        details.consumable = details.volume = -1;
        TVolumeTypeForm form(nullptr, QStringLiteral("DUVO 24"), &details, true);
        // The dialog as the run road shows it: modal, until OK gets through.
        auto typing = duvo::test::onNextModal<TVolumeTypeForm>([&](TVolumeTypeForm *f) {
            f->rbtnTubes->setChecked(true);
            f->edtVolume->setValue(25);
            f->edtContact->setText(QStringLiteral("Ann Smith"));
            f->QERichEdit1->setPlainText(QStringLiteral("Plate from freezer B\nRun twice"));
            f->EmailBox1->setChecked(true);
            FPrompts->answer(Ok, QStringLiteral("E-mail Address field is empty!"), QStringLiteral("Run Details"));
            QVERIFY(clickButton(f, QStringLiteral("btnOk")));
            QVERIFY(f->isVisible());
            QCOMPARE(details.consumable, 0);  // written before the check
            f->EmailEdit1->setText(QStringLiteral("ann.lab.example"));
            FPrompts->answer(Ok, QStringLiteral("E-mail Address not correct syntax!"), QStringLiteral("Run Details"));
            QVERIFY(clickButton(f, QStringLiteral("btnOk")));
            QVERIFY(f->isVisible());
            QVERIFY(details.email.empty());
            f->EmailEdit1->setText(QStringLiteral("ann@lab.example"));
            saveShot(*f, QStringLiteral("TVolumeTypeForm"));
            QVERIFY(clickButton(f, QStringLiteral("btnOk")));
        });
        QCOMPARE(form.exec(), int(QDialog::Accepted));
        QVERIFY(typing->acted() && !typing->timedOut());
        QCOMPARE(FPrompts->pending(), 0);
        QCOMPARE(details.email, std::string("ann@lab.example"));
        QVERIFY(details.sendMail);
        QCOMPARE(details.volume, 25);
        QCOMPARE(details.contact, std::string("Ann Smith"));
        QCOMPARE(details.notes, std::string("Plate from freezer B\nRun twice"));
    }

    void detailsPrintTheNotes()
    {
        RunDetails details;
        TVolumeTypeForm form(nullptr, QStringLiteral("DUVO 96"), &details, true);
        form.QERichEdit1->setPlainText(QStringLiteral("Notes to print"));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("notes.pdf"));
        FPrompts->answerPath(pdf);
        QVERIFY(triggerAction(&form, QStringLiteral("PrintDlg1")));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        // The document title is the caption (UTF-16 in the PDF's info dictionary).
        QByteArray title("\xfe\xff");
        for (QChar c : QStringLiteral("Run Details"))
            title += char(c.unicode() >> 8), title += char(c.unicode() & 0xff);
        QVERIFY(bytes.contains(title) || bytes.contains("Run Details"));
    }

    // ---- run monitor --------------------------------------------------------------------

    void monitorShowsTheDeviceAndStartsARun()
    {
        auto form = monitor();
        QCOMPARE(form->windowTitle(), QStringLiteral("Device Status  DUVO 96"));
        QCOMPARE(form->lblAlias->text(), QStringLiteral("Bench 3"));
        QCOMPARE(form->lblPlot->text(), QStringLiteral("No"));
        // The monitor as the run road shows it: modal, until it is closed; acted on once its first
        // pass has ended (not from inside the pass's wait, which the checks below wait on).
        auto run = duvo::test::onNextModalWhen<TDeviceStatusForm>(
            [](TDeviceStatusForm *f) { return f->btnStart->isEnabled() && !f->monitor().passRunning(); },
            [&](TDeviceStatusForm *f) {
                QCOMPARE(f->lblMode->text(), QStringLiteral("Stopped [Ok]"));
                QCOMPARE(f->lblFolder->text(), QStringLiteral("PCR"));
                QCOMPARE(f->lblVolume->text(), QStringLiteral("20"));
                FPrompts->answer(Yes, QStringLiteral("Would you like to save time/temperature data to disk?"),
                                 QStringLiteral("Plot to Disk"));
                QVERIFY(clickButton(f, QStringLiteral("btnStart")));
                QCOMPARE(f->lblPlot->text(), QStringLiteral("Yes"));
                QCOMPARE(FWs->lastAlert(), QStringLiteral("Duvo START/CONTINUE button pressed"));
                QVERIFY(waitFor([&] { return f->lblMode->text().startsWith(QStringLiteral("Running")); }));
                QVERIFY(waitFor([&] { return f->Series1->count() >= 2; }));
                // A few seconds of points: the time labels still differ.
                QVERIFY2(labelsDiffer(timeLabels(*f)), qPrintable(timeLabels(*f).join(QLatin1Char(' '))));
                QVERIFY(!f->btnStart->isEnabled());
                QVERIFY(f->btnStop->isEnabled());
                QVERIFY(f->lblTempBlock->text().contains(QLatin1Char('.')));
                saveShot(*f, QStringLiteral("TDeviceStatusForm"));
                QVERIFY(QFile::exists(f->monitor().plotFilePath()));

                // Closing while plotting asks; No keeps the window.
                FPrompts->answer(No,
                                 QStringLiteral("Closing this dialog will interrupt plotting to disk.  Do you want to close?"),
                                 QStringLiteral("Status"));
                f->reject();
                QVERIFY(f->isVisible());
                FPrompts->answer(Yes, QStringLiteral("interrupt plotting"));
                QVERIFY(clickButton(f, QStringLiteral("btnOk")));
            },
            15000);
        form->exec();
        QVERIFY(run->acted() && !run->timedOut());
        QVERIFY(!form->isVisible());
        QCOMPARE(FPrompts->pending(), 0);
        // The record keeps the session for a later window.
        QVERIFY(!FWs->FDeviceList.at(0)->sessionId.empty());
        QCOMPARE(FWs->FDeviceList.at(0)->recording, int16_t(1));
    }

    void chartKeepsAtMostThirtyPoints()
    {
        auto form = monitor();
        const QDateTime t0 = QDateTime::currentDateTime();
        QVERIFY2(labelsDiffer(timeLabels(*form)), qPrintable(timeLabels(*form).join(QLatin1Char(' '))));
        QVERIFY2(ticksOffRound(*form).isEmpty(), qPrintable(ticksOffRound(*form)));
        for (int i = 0; i < 30; ++i) {
            form->AddChartPoint(t0.addSecs(i), 20 + i);
            // From the first second on, every time label differs from the others.
            QVERIFY2(labelsDiffer(timeLabels(*form)), qPrintable(timeLabels(*form).join(QLatin1Char(' '))));
            QVERIFY2(ticksOffRound(*form).isEmpty(), qPrintable(ticksOffRound(*form)));
        }
        QCOMPARE(form->Series1->count(), 30);
        form->AddChartPoint(t0.addSecs(30), 50);
        QCOMPARE(form->Series1->count(), 11);
        QCOMPARE(form->Series1->at(0).y(), 40.0);
    }

    void viewProtocolBeforeStartSaysSo()
    {
        const ProtocolViewer previous = ProtocolViewing();
        struct Restore {
            ProtocolViewer viewer;
            ~Restore() { ProtocolViewing() = viewer; }
        } restore{previous};
        QStringList shown;
        QWidget *owner = nullptr;
        // Read-only for the instrument: not from the device and no file to save to.
        ProtocolViewing() = [&](QWidget *by, const ProtocolView &view) {
            owner = by;
            QVERIFY(!view.fromDevice);
            QVERIFY(view.saveFileName.isEmpty());
            shown << view.xml << view.name << view.folder << view.ip;
        };
        auto form = monitor();
        // The window's first pass (from its timer) has ended: the fetch below, made from here
        // and not from a pass as the window makes it, does not meet it on the monitor's client.
        QVERIFY(waitFor([&] { return !FLab->requests(0).empty() && !form->monitor().passRunning(); }));
        QVERIFY(form->btnEdit1->isEnabled());
        FPrompts->answer(Ok, QStringLiteral("Protocol available after pressing Start!"), QStringLiteral("Information"));
        form->btnEdit1Click();
        QVERIFY(shown.isEmpty());
        form->monitor().FetchRunProtocol(FLab->address(0), "PCR", "TEST1");
        form->btnEdit1Click();
        QCOMPARE(shown, (QStringList{"<Protocol/>", "TEST1", "PCR", QString::fromStdString(FLab->address(0))}));
        QCOMPARE(owner, form.get());
    }

    void viewLogFailsWithItsBox()
    {
        auto form = monitor();
        FLab->fail(0, 4, "GetProtocolLog");
        FPrompts->answer(Ok, QStringLiteral("Problem retrieving log file or no log file available!  Please try again later."),
                         QStringLiteral("Log"));
        form->btnLogClick();
        QCOMPARE(FPrompts->pending(), 0);
    }

    // Close while the instrument keeps the reply back: the window goes at once, quietly.
    void closeDuringAStalledReplyReturnsAtOnce()
    {
        auto form = monitor();
        form->monitor().client().setTimeout(8000);
        duvosim::SimFault f;
        f.kind = duvosim::FaultKind::Delay;
        f.command = "GetStatus";
        f.delayMs = 6000;
        FLab->addFault(0, f);
        QElapsedTimer t;
        QTimer::singleShot(300, form.get(), [&] {
            QVERIFY(form->monitor().passRunning());
            t.start();
            form->reject();
        });
        form->exec();
        QVERIFY(t.isValid());
        // Long before the held-back reply would have come.
        QVERIFY2(t.elapsed() < f.delayMs / 2, QByteArray::number(t.elapsed()).constData());
        QVERIFY(!form->monitor().passRunning());
        QCOMPARE(FPrompts->asked().size(), 0);
    }
};

QTEST_MAIN(TestRunForms)
#include "tst_runforms.moc"
