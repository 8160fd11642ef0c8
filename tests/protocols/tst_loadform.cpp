// The load-from-disk manager window against a simulated instrument (127.0.203.0/24): the
// disk pane's details and commands, the instrument pane's file commands, the Load rule, a load
// run through the window, and View after a run. The window runs modally, as the program opens
// it (the ribbon's Load from Disk, or the factory the navigator calls); the tests act on it
// from inside its modal loop.

#include "protocols/forms/PaneDialogs.h"
#include "protocols/forms/TFolderNameForm.h"
#include "protocols/forms/TLoadProtoDskForm.h"
#include "protocols/ProtocolFile.h"
#include "link/Workstation.h"
#include "mainwindow/forms/AreaWindows.h"
#include "protocols/forms/BrowseWindows.h"
#include "GuiTest.h"
#include "ModalWindow.h"
#include "ProtocolTexts.h"
#include "RequestSummary.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "WorkstationTest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace duvo;
using namespace duvo::test;

namespace {

const char *const Base = "127.0.203";

struct Lab {
    SimulatedLab sim{Base, 1};
    Workstation ws;
    QTemporaryDir dir;

    Lab()
    {
        ws.FDeviceList.Add(IdleDevice(sim.address(0), "DUVO 24", "DU100"));
        sim.instrument(0).makeFolder("OPEN");
        sim.instrument(0).putProtocol("OPEN", "PCR3", CyclerDocument("PCR3", 30));
        ws.FDefaultFolder = dir.path() + QLatin1Char('/');
    }
    QString ip() const { return QString::fromStdString(sim.address(0)); }
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    void file(const QString &name, const std::string &stored, const std::string &doc)
    {
        QVERIFY(WriteProtocolFile(path(name), stored, doc, int(doc.size())));
    }
};

struct EditorRecorder {
    struct Call {
        QString xml, saveFileName, name;
        bool fromDevice;
    };
    QList<Call> calls;
    ProtocolViewer previous;
    EditorRecorder()
    {
        previous = ProtocolViewing();
        ProtocolViewing() = [this](QWidget *, const ProtocolView &view) {
            calls << Call{view.xml, view.saveFileName, view.name, view.fromDevice};
        };
    }
    ~EditorRecorder() { ProtocolViewing() = previous; }
};

// Runs action on the load-from-disk manager for ip, opened as the navigator opens it: made by
// the factory and shown with exec(); see inModal.
bool inManager(const QString &ip, const std::function<void(TLoadProtoDskForm &)> &action)
{
    return inModal<TLoadProtoDskForm>(
        [&] {
            std::unique_ptr<QDialog> form(LoadProtoDskFormFactory()(nullptr, ip));
            form->exec();
        },
        action);
}

void openFolder(TLoadProtoDskForm &form, const QString &folder)
{
    ProtocolPaneModel &m = form.targetPane();
    m.setSelected(FindListItem(m.markups(), folder));
    form.ListBox2DblClick();
}

} // namespace

class TestLoadForm : public QObject {
    Q_OBJECT
private:
    QTemporaryDir FConfig;

private slots:
    void initTestCase() { startWorkstationTest(FConfig); }
    // Opened from the ribbon's Load from Disk.
    void opensOnTheDefaultFolderWithTheOnlyDevice()
    {
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        lab.file("A.SVP", "PCR1", CyclerDocument("PCR1", 1));
        lab.file("low.svp", "PCR2", CyclerDocument("PCR2", 2));
        MainWindowOver ribbon(lab.ws);
        ScriptedPrompts prompts;
        const bool opened = inModal<TLoadProtoDskForm>([&] { QVERIFY(clickButton(&ribbon.form, "btnLoadFromDisk")); },
                                                       [&](TLoadProtoDskForm &form) {
            QCOMPARE(form.diskList().directory(), QDir::cleanPath(lab.dir.path()));
            QCOMPARE(form.diskList().count(), 2);
            QCOMPARE(form.FTargetIndex, 0);
            QCOMPARE(form.FTargetFolder(), QStringLiteral("/"));
            QVERIFY(form.targetPane().isHeader(0));
            QVERIFY(findChildNamed<QWidget>(&form, "btnNewDir2")->isEnabled());
            QVERIFY(!form.btnCopyToTarget->isEnabled());
            // Details only for ".SVP" in capitals; the lower-case file leaves the buttons alone and
            // shows no details, not even those of the file that was current before.
            form.diskList().setSelected(0);
            form.ListBox1Change();
            QCOMPARE(form.NameLabel1->text(), QStringLiteral("PCR1"));
            QCOMPARE(form.SizeLabel1->text(), QString::number(CyclerDocument("PCR1", 1).size()) + QStringLiteral(" bytes"));
            QVERIFY(form.btnEdit1->isEnabled());
            form.diskList().setSelected(1);
            form.ListBox1Change();
            QCOMPARE(form.NameLabel1->text(), QStringLiteral("-"));
            QCOMPARE(form.SizeLabel1->text(), QStringLiteral("-"));
            QVERIFY(form.btnEdit1->isEnabled());
            // The Load rule: a checked file and an instrument pane with items.
            form.diskList().setChecked(0, true);
            form.ListBox1CheckClick();
            QVERIFY(form.btnCopyToTarget->isEnabled());
            // At the root the load is refused.
            prompts.answer(Ok, QStringLiteral("Please navigate to a target folder!"), QStringLiteral("Information"));
            lab.sim.clearRequests();
            QVERIFY(clickButton(&form, "btnCopyToTarget"));
            QCOMPARE(prompts.pending(), 0);
            QVERIFY(lab.sim.requests(0).empty());
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            openFolder(form, "OPEN");
            saveShot(form, QStringLiteral("TLoadProtoDskForm"));
        });
        QVERIFY(opened);
    }

    // From the ribbon, in overwrite mode: a protocol file whose stored name is longer than a
    // protocol name (5000 letters) is refused as a file that cannot be got, in the check pass
    // and in the load loop, before any request; the instrument gets its listings only. A box
    // that quotes a long path (a file name of 200 letters) cuts it in the middle and keeps an
    // ordinary width.
    void aNameLongerThanAProtocolNameGoesIntoNoRequest()
    {
        Lab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        lab.file("A.SVP", std::string(5000, 'L'), CyclerDocument("PCR1", 1));
        lab.file(QString(200, QLatin1Char('B')) + QStringLiteral(".SVP"), "PCR9", "<Protocol/>");
        MainWindowOver ribbon(lab.ws);
        ScriptedPrompts prompts;
        const QString getting = QStringLiteral("Error while getting .SVP file!");
        prompts.answerRadio(Ok, 1, QStringLiteral("Please select the copy mode below:"));
        prompts.answer(Ok, getting).answer(Ok, getting).answer(Ok, getting);
        prompts.answer(Ok, QStringLiteral("There was an error retrieving "), QStringLiteral("Error"));
        prompts.answer(Ok, QStringLiteral("There was an error copying OPEN/PCR9.  Do you want to continue?"));
        QVERIFY(inModal<TLoadProtoDskForm>([&] { QVERIFY(clickButton(&ribbon.form, "btnLoadFromDisk")); },
                                           [&](TLoadProtoDskForm &form) {
            openFolder(form, "OPEN");
            QVERIFY(clickButton(&form, "btnSelectAllSource"));
            lab.sim.clearRequests();
            QVERIFY(clickButton(&form, "btnCopyToTarget"));
            saveShot(form, QStringLiteral("TLoadProtoDskForm-longName"));
        }));
        QCOMPARE(prompts.pending(), 0);
        for (const auto &e : lab.sim.requests(0))
            QVERIFY2(e.command == "DirFiles", e.command.c_str());
        QVERIFY(!lab.sim.instrument(0).protocol("OPEN", std::string(5000, 'L')));
        for (const QString &text : prompts.texts())
            QVERIFY2(text.size() <= 2 * BoxQuoteChars, qPrintable(text.left(300)));
        const QString retrieving = prompts.texts().at(4);
        QVERIFY2(retrieving.startsWith(QStringLiteral("There was an error retrieving ") + lab.dir.path().left(8))
                     && retrieving.contains(QChar(0x2026))
                     && retrieving.endsWith(QStringLiteral("BBBB.SVP.  Do you want to continue?")),
                 qPrintable(retrieving));
    }

    void aBrokenFileShowsTheReadersBoxAndNoDetails()
    {
        Lab lab;
        QVERIFY(lab.sim.started());
        {
            QFile junk(lab.path("JUNK.SVP"));
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write(QByteArray(200, 'x'));
        }
        ScriptedPrompts prompts;
        prompts.answer(Ok, QStringLiteral("SQLite exception"));
        QVERIFY(inManager(QString(), [&](TLoadProtoDskForm &form) {
            form.diskList().setSelected(0);
            form.ListBox1Change();
            QCOMPARE(prompts.pending(), 0);
            QVERIFY(!form.btnEdit1->isEnabled());
            QVERIFY(!form.btnDelFile1->isEnabled());
            QCOMPARE(form.FTargetIndex, -1);
            QCOMPARE(form.targetPane().count(), 0);
        }));
    }

    // View opens the selected file's own protocol under its own path, also after a load run
    // has read other files.
    void viewAfterARunOpensTheSelectedFile()
    {
        Lab lab;
        QVERIFY(lab.sim.started());
        lab.file("A.SVP", "PCR1", CyclerDocument("PCR1", 1));
        lab.file("B.SVP", "PCR2", CyclerDocument("PCR2", 2));
        ScriptedPrompts prompts;
        EditorRecorder editor;
        QVERIFY(inManager(lab.ip(), [&](TLoadProtoDskForm &form) {
            openFolder(form, "OPEN");
            QCOMPARE(form.FTargetFolder(), QStringLiteral("/OPEN"));
            form.diskList().setSelected(0);
            form.ListBox1Change();
            QVERIFY(clickButton(&form, "btnSelectAllSource"));
            QCOMPARE(form.diskList().selected(), 0);
            prompts.answerRadio(Ok, 0);
            QVERIFY(clickButton(&form, "btnCopyToTarget"));
            QCOMPARE(lab.sim.instrument(0).protocol("OPEN", "PCR2").value_or(""), CyclerDocument("PCR2", 2));
            QCOMPARE(form.FDiskName, QStringLiteral("PCR2"));  // the last file the run read
            QVERIFY(!form.diskList().anyChecked());
            QVERIFY(!form.btnCopyToTarget->isEnabled());
            QVERIFY(form.statusText().isEmpty());
            QVERIFY(clickButton(&form, "btnEdit1"));
            QCOMPARE(editor.calls.size(), 1);
            QCOMPARE(editor.calls.at(0).xml, QString::fromStdString(CyclerDocument("PCR1", 1)));
            QCOMPARE(editor.calls.at(0).name, QStringLiteral("PCR1"));
            QCOMPARE(editor.calls.at(0).saveFileName, lab.path("A.SVP"));
            QVERIFY(!editor.calls.at(0).fromDevice);
        }));
    }

    // The close box while View waits 2 s for the instrument: the exchange ends at once, no
    // editor and no error box follow, and the window closes when the command has ended.
    void closeBoxDuringAViewClosesOnceItEnds()
    {
        Lab lab;
        QVERIFY(lab.sim.started());
        lab.sim.addFault(0, {duvosim::FaultKind::Delay, "GetProtocol", 0, {}, 8000, 1});  // held back far longer than a close takes
        ScriptedPrompts prompts;
        EditorRecorder editor;
        auto *made = LoadProtoDskFormFactory()(nullptr, lab.ip());
        QPointer<QDialog> alive(made);
        const bool opened = inModal<TLoadProtoDskForm>([&] { made->exec(); }, [&](TLoadProtoDskForm &form) {
            openFolder(form, "OPEN");
            form.targetPane().setSelected(FindListItem(form.targetPane().markups(), "PCR3"));
            form.ListBox2Click();

            bool closed = false, visibleAfterClose = false;
            QElapsedTimer sinceClose;
            QTimer poll;
            poll.setInterval(10);
            connect(&poll, &QTimer::timeout, &form, [&] {
                bool fetching = false;
                for (const auto &e : lab.sim.requests(0))
                    fetching = fetching || e.command == "GetProtocol";
                if (!closed && fetching) {
                    sinceClose.start();
                    form.close();
                    closed = true;
                    visibleAfterClose = form.isVisible();
                    poll.stop();
                }
            });
            poll.start();
            QVERIFY(clickButton(&form, "btnEdit2"));  // returns when the command has ended
            QVERIFY(closed);
            QVERIFY(visibleAfterClose);
            QVERIFY2(sinceClose.elapsed() < 4000, "the close ended the waiting exchange");
            QVERIFY(!form.isVisible());
        });
        QVERIFY(opened);
        QVERIFY(editor.calls.isEmpty());
        QVERIFY(prompts.asked().isEmpty());
        QVERIFY2(alive, "the close hid the window and left it to its owner");
        delete made;
    }

    void deleteDiskFileAsksFirst()
    {
        Lab lab;
        QVERIFY(lab.sim.started());
        lab.file("A.SVP", "PCR1", CyclerDocument("PCR1", 1));
        ScriptedPrompts prompts;
        QVERIFY(inManager(QString(), [&](TLoadProtoDskForm &form) {
            form.diskList().setSelected(0);
            form.ListBox1Change();
            prompts.answer(Cancel, QStringLiteral("Do you want to delete "), QStringLiteral("Delete File"));
            QVERIFY(clickButton(&form, "btnDelFile1"));
            QVERIFY(QFile::exists(lab.path("A.SVP")));
            form.diskList().setSelected(0);
            prompts.answer(Ok, QDir::toNativeSeparators(lab.path("A.SVP")) + "?");
            QVERIFY(clickButton(&form, "btnDelFile1"));
            QVERIFY(!QFile::exists(lab.path("A.SVP")));
            QCOMPARE(form.diskList().count(), 0);
            QCOMPARE(prompts.pending(), 0);
        }));
    }

    // Saving an instrument file writes the instrument's name, whatever the dialog was given,
    // and the disk pane is read anew.
    void saveInstrumentFileToDisk()
    {
        Lab lab;
        QVERIFY(lab.sim.started());
        ScriptedPrompts prompts;
        QVERIFY(inManager(lab.ip(), [&](TLoadProtoDskForm &form) {
            openFolder(form, "OPEN");
            form.targetPane().setSelected(1);
            form.ListBox2Click();
            QVERIFY(form.findChild<QWidget *>("btnSaveFile2")->isEnabled());
            prompts.answerPath(lab.path("OTHER.SVP"));
            QVERIFY(clickButton(&form, "btnSaveFile2"));
            std::string name, doc, size;
            QVERIFY(ReadProtocolFile(lab.path("OTHER.SVP"), name, doc, size));
            QCOMPARE(name, std::string("PCR3"));
            QCOMPARE(form.diskList().count(), 1);
        }));
    }
    void instrumentPaneCommandsChangeTheInstrument()
    {
        Lab lab;
        QVERIFY(lab.sim.started());
        ScriptedPrompts prompts;
        QVERIFY(inManager(lab.ip(), [&](TLoadProtoDskForm &form) {
            auto sent = [&lab](const char *pattern) {
                QStringList out;
                for (const auto &e : lab.sim.requests(0))
                    out << RequestSummary(e);
                return out.filter(QRegularExpression(QLatin1String(pattern)));
            };
            // Delete file: asked first, then the folder is shown again without it.
            openFolder(form, "OPEN");
            QCOMPARE(form.FTargetFolder(), QStringLiteral("/OPEN"));
            form.targetPane().setSelected(FindListItem(form.targetPane().markups(), "PCR3"));
            form.ListBox2Click();
            prompts.answer(Ok, QStringLiteral("Do you want to delete PCR3?"), QStringLiteral("Delete File"));
            lab.sim.clearRequests();
            QVERIFY(clickButton(&form, "btnDelFile2"));
            QCOMPARE(prompts.pending(), 0);
            QCOMPARE(sent("^DelFile"), QStringList{"DelFile OPEN/PCR3"});
            QVERIFY(!lab.sim.instrument(0).protocol("OPEN", "PCR3"));
            QVERIFY(!form.targetPane().present(QStringLiteral("PCR3")));
            QVERIFY(form.statusText().isEmpty());
            QVERIFY(form.btnCancelOrClose->isEnabled());
            // ".." goes back to the root, where a folder can be made.
            form.targetPane().setSelected(0);
            form.ListBox2DblClick();
            QCOMPARE(form.FTargetFolder(), QStringLiteral("/"));
            QVERIFY(findChildNamed<QWidget>(&form, "btnNewDir2")->isEnabled());
            lab.sim.clearRequests();
            {
                auto watch = onNextModal<TFolderNameForm>([](TFolderNameForm *d) {
                    QTest::keyClicks(d->edtFolder1, QStringLiteral("newone"));
                    QTest::mouseClick(d->btnOk, Qt::LeftButton);
                });
                QVERIFY(clickButton(&form, "btnNewDir2"));
                QVERIFY(watch->acted());
            }
            QCOMPARE(sent("^(Md|SetAttrValue)"), (QStringList{"Md NEWONE", "SetAttrValue NEWONE password "}));
            QVERIFY(form.targetPane().present(QStringLiteral("NEWONE")));
            // Delete folder: its files first, then the folder; the root is listed again.
            lab.sim.instrument(0).putProtocol("NEWONE", "PCR7", CyclerDocument("PCR7", 7));
            form.targetPane().setSelected(FindListItem(form.targetPane().markups(), "NEWONE"));
            form.ListBox2Click();
            prompts.answer(Ok, QStringLiteral("Do you want to delete NEWONE and all its contents?"),
                           QStringLiteral("Delete Folder"));
            lab.sim.clearRequests();
            QVERIFY(clickButton(&form, "btnDelDir2"));
            QCOMPARE(prompts.pending(), 0);
            QCOMPARE(sent("^(DelFile|Rd)"), (QStringList{"DelFile NEWONE/PCR7", "Rd NEWONE"}));
            QVERIFY(!lab.sim.instrument(0).folder("NEWONE"));
            QVERIFY(!form.targetPane().present(QStringLiteral("NEWONE")));
            QVERIFY(form.statusText().isEmpty());
        }));
    }
};

QTEST_MAIN(TestLoadForm)
#include "tst_loadform.moc"
