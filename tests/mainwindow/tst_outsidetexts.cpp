// Texts that come from files and instruments (protocol names, device IDs, aliases, locations,
// firmware versions, contacts, descriptions) in the windows the ribbon opens: each window is
// opened as the user opens it, once with an ordinary text and once with a hostile one, and
// keeps its size; every label that shows the text draws it as plain text. Instruments on
// 127.0.168.0/24.

#include "link/DatabaseFiles.h"
#include "maintenance/VduWriter.h"
#include "maintenance/forms/TFWMgrForm.h"
#include "maintenance/forms/TLoadVDUForm.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "protocols/ProtocolFile.h"
#include "protocols/forms/TCopyProtocolForm.h"
#include "protocols/forms/TLoadProtoDskForm.h"
#include "protocols/forms/TOpenProtocolForm.h"
#include "protocols/forms/TProtocolEditorForm.h"
#include "runs/RunRecords.h"
#include "runs/forms/THistoryForm.h"
#include "GuiTest.h"
#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "TestFolders.h"
#include "WorkstationTest.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <functional>
#include <memory>

using namespace duvo;
using namespace duvo::test;

namespace {

enum class Window { LoadFromDisk, OpenProtocol, DeviceLog, LoadVdu, FirmwareManager, CopyManager };

const QString Ordinary = QStringLiteral("PCR1");

QString repeated(const QString &piece, int length)
{
    QString s;
    while (s.size() < length)
        s += piece;
    return s.left(length);
}

// What a window showed with one text.
struct Look {
    QSize size;
    QSize minimum;
    int showing = 0;        // labels that show the text
    QStringList markedUp;   // labels that show it as markup
};

// The window as it stands: its size, and the labels that show (the start of) text.
Look look(QWidget *window, const QString &text)
{
    QCoreApplication::processEvents();
    Look l;
    l.size = window->size();
    l.minimum = window->minimumSizeHint();
    const QString probe = text.left(8);
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(window) || !label->text().contains(probe))
            continue;
        ++l.showing;
        const bool plain = label->textFormat() == Qt::PlainText
                           || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
        if (!plain)
            l.markedUp << label->objectName();
    }
    return l;
}

// A workstation with idle instruments, a program folder with its database, and a default
// folder; text goes into every field the windows read from files and instruments.
struct Lab {
    TempProgramFolder folder;
    QTemporaryDir disk;
    SimulatedLab sim{"127.0.168", 2};
    ScriptedPrompts prompts;
    DOzerAvirAded form;

    // The instruments, and the file or database row the window reads, carry text.
    Lab(Window window, const QString &text)
    {
        QVERIFY2(sim.started(), sim.error().c_str());
        QCOMPARE(CreateMainDatabase(folder.databasePath()), 1);
        form.FDefaultFolder = disk.path() + QLatin1Char('/');
        const std::string t = text.toStdString();
        // The load manager preselects the only instrument, the copy manager the second of two.
        const int devices = window == Window::LoadFromDisk ? 1 : 2;
        for (int k = 0; k < devices; ++k) {
            auto d = std::make_unique<DVDEVICEINFO_T>();
            d->ipAddress = sim.address(k);
            d->typeText = "DUVO 96";
            d->deviceId = t;
            d->alias = t;
            d->location = t;
            d->firmware = t;
            d->serialNumber = t;
            d->runState = "Stopped";
            form.FDeviceList.Add(std::move(d));
        }
        form.SetDeviceControlsEnabled(true);
        if (window == Window::LoadFromDisk || window == Window::OpenProtocol)
            QVERIFY(WriteProtocolFile(disk.filePath(QStringLiteral("A.SVP")), t, "<Protocol/>", 11));
        if (window == Window::DeviceLog) {
            RunRecord run;
            run.sessionId = "20261211101010ABC";
            run.folder = run.file = run.originalName = run.contactName = run.description = run.fwVersion = t;
            run.originalIp = sim.address(0);
            run.originalType = "DUVO 96";
            run.protocol = "<Protocol/>";
            QCOMPARE(WriteRunRecord(folder.databasePath(), run), RunRecordWrite::Inserted);
        }
        if (window == Window::LoadVdu) {
            VduWriter vdu;
            QVERIFY(vdu.Begin(vduPath()));
            QVERIFY(vdu.WritePackageInfo(text, text, {sim.address(0), "DUVO 96", t}, 0, 0));
            QVERIFY(vdu.Commit());
        }
    }
    QString vduPath() const { return disk.filePath(QStringLiteral("a.vdu")); }

    // Presses the ribbon button and acts on the window of class W it opens with exec().
    template <typename W>
    void through(const char *button, const std::function<void(W *)> &act)
    {
        auto watch = onNextModal<W>(act);
        QVERIFY(clickButton(&form, QLatin1String(button)));
        QVERIFY(watch->acted());
    }

    // Opens the window through the ribbon, brings the text into it as the user would, and
    // looks at it.
    void open(Window window, const QString &text, Look &seen)
    {
        auto closeAfterLook = [&](QDialog *d) {
            seen = look(d, text);
            saveShot(*d, d->objectName() + QLatin1Char('-') + (text == Ordinary ? QStringLiteral("ordinary")
                                                                                  : QString(QTest::currentDataTag())));
            d->reject();
        };
        switch (window) {
        case Window::LoadFromDisk:
            through<TLoadProtoDskForm>("btnLoadFromDisk", [&](TLoadProtoDskForm *f) {
                // A click on the file, which shows its details.
                const QRect row = f->ListBox1->visualRect(f->ListBox1->model()->index(0, 0));
                QTest::mouseClick(f->ListBox1->viewport(), Qt::LeftButton, {}, row.center());
                QCOMPARE(f->NameLabel1->text(), text);
                closeAfterLook(f);
            });
            break;
        case Window::OpenProtocol: {
            std::unique_ptr<ModalWatch> inner;
            through<TProtocolEditorForm>("btnEditProtocol", [&](TProtocolEditorForm *editor) {
                inner = onNextModal<TOpenProtocolForm>([&](TOpenProtocolForm *f) {
                    f->chooseFile(disk.filePath(QStringLiteral("A.SVP")));
                    closeAfterLook(f);
                });
                QTest::mouseClick(editor->btnImport, Qt::LeftButton);
                editor->reject();
            });
            QVERIFY(inner && inner->acted());
            break;
        }
        case Window::DeviceLog:
            through<THistoryForm>("btnDeviceLog", closeAfterLook);
            break;
        case Window::LoadVdu:
            through<TLoadVDUForm>("btnLoadVDU", [&](TLoadVDUForm *f) {
                prompts.answerPath(vduPath());
                QVERIFY(clickButton(f, QStringLiteral("btnLoadVDU")));
                closeAfterLook(f);
            });
            break;
        case Window::FirmwareManager:
            prompts.answer(Ok, QStringLiteral("Power OFF and ON"));
            through<TFWMgrForm>("btnFirmwareUpdate", closeAfterLook);
            break;
        case Window::CopyManager:
            through<TCopyProtocolForm>("btnCopyProtocol", closeAfterLook);
            break;
        }
    }
};

} // namespace

Q_DECLARE_METATYPE(Window)

class TestOutsideTexts : public QObject {
    Q_OBJECT
private:
    QTemporaryDir FConfig;

private slots:
    void initTestCase() { duvo::test::startWorkstationTest(FConfig); }

    void windowKeepsItsSizeAndShowsPlainText_data()
    {
        QTest::addColumn<Window>("window");
        QTest::addColumn<QString>("text");
        const std::pair<const char *, Window> windows[] = {
            {"load from disk", Window::LoadFromDisk}, {"open protocol", Window::OpenProtocol},
            {"device log", Window::DeviceLog},        {"load virtual file", Window::LoadVdu},
            {"firmware manager", Window::FirmwareManager}, {"copy manager", Window::CopyManager}};
        const std::pair<const char *, QString> texts[] = {
            {"markup", QStringLiteral("<b>BOLD</b>")},
            {"5000 characters", repeated(QStringLiteral("LONGNAME"), 5000)},
            {"304 characters, blanks", repeated(QStringLiteral("A long name "), 304)},
            {"line breaks", QStringLiteral("FIRST LINE\nSECOND\r\nTHIRD\n\n\nFOURTH")},
        };
        for (const auto &[windowName, window] : windows)
            for (const auto &[textName, text] : texts)
                QTest::addRow("%s, %s", windowName, textName) << window << text;
    }
    void windowKeepsItsSizeAndShowsPlainText()
    {
        QFETCH(Window, window);
        QFETCH(QString, text);
        Look ordinary, hostile;
        {
            Lab lab(window, Ordinary);
            lab.open(window, Ordinary, ordinary);
        }
        {
            Lab lab(window, text);
            lab.open(window, text, hostile);
            QCOMPARE(lab.prompts.pending(), 0);
        }
        QVERIFY(ordinary.showing > 0);
        QVERIFY2(hostile.showing > 0, "the text reached the window");
        QVERIFY2(hostile.markedUp.isEmpty(), qPrintable(hostile.markedUp.join(QLatin1Char(' '))));
        QCOMPARE(hostile.size, ordinary.size);
        QCOMPARE(hostile.minimum, ordinary.minimum);
    }
};

QTEST_MAIN(TestOutsideTexts)
#include "tst_outsidetexts.moc"
