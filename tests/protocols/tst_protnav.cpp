// The protocol navigator against simulated instruments (127.0.122.0/24): the folder listing
// and the first folder's files, a protected folder shown and returned without its "!", the
// upper-cased View, an instrument with no folders, a refused connection, "Duvo Network" with
// one device, the reload after the browser, and no second exchange while one runs. The
// navigator runs modally as the program runs it (the run road and the browser open it with
// exec()); the tests act on it from inside its loop.

#include "common/forms/InputBlock.h"
#include "common/forms/ItemMarkupDelegate.h"
#include "duvosim/SimInstrument.h"
#include "link/CommandDocs.h"
#include "link/Workstation.h"
#include "protocols/CyclerStepList.h"
#include "protocols/ProtocolEditing.h"
#include "protocols/forms/BrowseWindows.h"
#include "protocols/forms/TProtocolEditorForm.h"
#include "protocols/forms/TDuvoFileMgrForm.h"
#include "protocols/forms/TProtNavForm.h"
#include "mainwindow/forms/AreaWindows.h"
#include "mainwindow/forms/TDestinationForm.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "GuiTest.h"
#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "TestFolders.h"
#include "WorkstationTest.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace duvo;
using namespace duvo::test;

namespace {

const char *const Base = "127.0.122";

void fillDevices(Workstation &ws, SimulatedLab &lab, int count = 99)
{
    ws.FDeviceList.Clear();
    for (int k = 0; k < lab.count() && k < count; ++k) {
        auto d = std::make_unique<DVDEVICEINFO_T>();
        d->ipAddress = lab.address(k);
        d->deviceId = "ID" + std::to_string(k);
        d->typeText = lab.instrument(k).type();
        d->runState = "Stopped";
        ws.FDeviceList.Add(std::move(d));
    }
}

// The factory folders, the protected folder DATA (listed "DATA!") with PCR1 and PCR2 and the
// folder Mixed (case kept) with Ab1.
void setUpDrive(duvosim::SimInstrument &in)
{
    in.makeFolder("DATA", "AB12");
    in.putProtocol("DATA", "PCR1", "<Protocol><Name>PCR1</Name></Protocol>");
    in.putProtocol("DATA", "PCR2", "<Protocol><Name>PCR2</Name></Protocol>");
    in.makeFolder("Mixed");
    in.putProtocol("Mixed", "Ab1", "<Protocol><Name>Ab1</Name></Protocol>");
}

// Two DUVO 24 instruments, the first with the drive above.
struct DriveLab : SimulatedLab {
    DriveLab() : SimulatedLab(Base, 2, "DUVO 24")
    {
        if (started())
            setUpDrive(instrument(0));
    }
};

QString folderItem(const char *name, bool secure = false)
{
    return QStringLiteral("<IMG src=\"%1\" align=\"bottom\"><ind x=\"24\">%2")
        .arg(secure ? QStringLiteral("folder_information_ico") : QStringLiteral("folder_ico"), QLatin1String(name));
}

QString fileItem(const char *name)
{
    return QStringLiteral("<IMG src=\"document_ico\" align=\"bottom\"><ind x=\"24\">%1").arg(QLatin1String(name));
}

QStringList texts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// What a screen reader reads for a row of a list. A running screen reader is told of every
// change of the list; without one the cells the list handed out before are not, so the list
// is looked at afresh.
QString accessibleName(QListWidget *list, int row)
{
    if (QAccessibleInterface *before = QAccessible::queryAccessibleInterface(list))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(before));
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(list);
    QAccessibleTableInterface *table = view ? view->tableInterface() : nullptr;
    QAccessibleInterface *cell = table ? table->cellAt(row, 0) : nullptr;
    return cell ? cell->text(QAccessible::Name) : QStringLiteral("<no cell>");
}

struct Navigator {
    explicit Navigator(SimulatedLab &lab, int devices = 2)
    {
        fillDevices(ws, lab, devices);
        form = std::make_unique<TProtNavForm>(nullptr, QString::fromStdString(lab.address(0)), QStringLiteral("ID0"),
                                              &folder, &file);
        form->TCPClient1.setTimeout(30000);
    }
    Workstation ws;
    QString folder = QStringLiteral("unset"), file = QStringLiteral("unset");
    std::unique_ptr<TProtNavForm> form;
};

// Runs open, which shows the navigator modally, and acts on the navigator from inside its
// loop; a navigator the action left open is closed. True when the action ran, the window went
// in time and no check failed.
bool inNavigator(const std::function<void()> &open, const std::function<void(TProtNavForm &)> &action)
{
    // Acted on between the window's exchanges, never from inside one (the action waits on
    // what they bring).
    return inModalWhen<TProtNavForm>(
        open, [](TProtNavForm &f) { return !f.TCPClient1.busy() && !duvo::InputBlock::active(&f); }, action);
}

bool inNavigator(Navigator &nav, const std::function<void(TProtNavForm &)> &action)
{
    return inNavigator([&] { nav.form->exec(); }, action);
}

} // namespace

class TestProtNav : public QObject {
    Q_OBJECT

    QTemporaryDir FConfig;  // the user's settings

private slots:
    void initTestCase() { duvo::test::startWorkstationTest(FConfig); }

    // On the run road, as the user opens it: the device picked, the navigator, and the chosen
    // folder and file handed on to the run details.
    void listsFoldersAndReturnsTheChoice()
    {
        TempProgramFolder folder;
        DriveLab lab;
        QVERIFY2(lab.started(), lab.error().c_str());
        ScriptedPrompts prompts;
        DOzerAvirAded main;
        fillDevices(main, lab);
        main.DuvoTimer.setInterval(60000);  // no status pass during the test
        main.DuvoTimer.start();
        QString chosenFolder = QStringLiteral("unset"), chosenFile = QStringLiteral("unset");
        main.runRoadWindows().runDetails = [&](QWidget *, const QString &, RunDetails *details, bool) {
            chosenFolder = QString::fromStdString(details->folder);
            chosenFile = QString::fromStdString(details->file);
            return false;  // no run
        };
        auto pick = onNextModal<TDestinationForm>([](TDestinationForm *p) {
            p->ListBox1->setCurrentRow(0);
            QTest::mouseClick(p->btnOk, Qt::LeftButton);
        });
        QVERIFY(inNavigator([&] { main.btnStatusClick(); }, [&](TProtNavForm &f) {
            QCOMPARE(ProtNavForm, &f);
            QCOMPARE(f.windowTitle(), DOzerAvirAded::NavigatorCaption(QStringLiteral("ID0"),
                                                                      QString::fromStdString(lab.address(0))));
            f.TCPClient1.setTimeout(30000);
            QVERIFY(f.btnBrowse->isEnabled());
            QVERIFY(f.btnLoadFromDisk->isEnabled());  // the disk manager is part of the program
            QVERIFY(waitFor([&] { return f.ListBox1->count() == 5 && f.ListBox2->count() == 7; }));
            QCOMPARE(texts(f.ListBox1), QStringList({folderItem("SYSTEM"), folderItem("SHARED"), folderItem("RECENT"),
                                                     folderItem("DATA", true), folderItem("Mixed")}));
            QCOMPARE(f.lblFolder->text(), QStringLiteral("SYSTEM"));
            QCOMPARE(f.ListBox2->item(0)->text(), fileItem("VALIDAT"));
            QCOMPARE(lab.requestBytes(0), std::vector<std::string>({DirFolders_doc(), DirFiles_doc("SYSTEM")}));
            QVERIFY(!f.btnOk->isEnabled());

            lab.clearRequests();
            f.ListBox1->setCurrentRow(3);
            QCOMPARE(texts(f.ListBox2), QStringList({fileItem("PCR1"), fileItem("PCR2")}));
            QCOMPARE(f.lblFolder->text(), QStringLiteral("DATA"));
            QCOMPARE(f.lblSelected->text(), QStringLiteral("-"));
            QVERIFY(!f.btnOk->isEnabled());
            QCOMPARE(lab.requestBytes(0), std::vector<std::string>({DirFiles_doc("DATA")}));  // no password asked

            f.ListBox2->setCurrentRow(1);
            QCOMPARE(f.lblSelected->text(), QStringLiteral("PCR2"));
            QVERIFY(f.btnOk->isEnabled() && f.btnViewProtocol->isEnabled());
            f.ListBox1->setCurrentRow(4);  // another folder resets the choice
            QCOMPARE(f.lblSelected->text(), QStringLiteral("-"));
            QVERIFY(!f.btnOk->isEnabled());
            f.ListBox1->setCurrentRow(3);
            f.ListBox2->setCurrentRow(0);
            QVERIFY(clickButton(&f, QStringLiteral("btnOk")));
            QCOMPARE(f.result(), int(QDialog::Accepted));
        }));
        QVERIFY(pick->acted());
        QCOMPARE(chosenFolder, QStringLiteral("DATA"));
        QCOMPARE(chosenFile, QStringLiteral("PCR1"));
        QVERIFY(prompts.asked().isEmpty());
        QVERIFY(ProtNavForm == nullptr);
        QVERIFY(main.DuvoTimer.isActive());
    }

    // Names with markup characters (but no "/", which no name may hold) are the instrument's
    // names like any other: the lists and labels show them as written, the file listing asks
    // for the folder as listed, and OK returns both as listed.
    void namesWithMarkupAreShownAndReturnedAsListed()
    {
        SimulatedLab lab(Base, 1, "DUVO 24");
        QVERIFY2(lab.started(), lab.error().c_str());
        lab.instrument(0).makeFolder("<B>A<B>");
        lab.instrument(0).putProtocol("<B>A<B>", "<I>&<I>", "<Protocol/>");
        ScriptedPrompts prompts;
        Navigator nav(lab, 1);
        QVERIFY(inNavigator(nav, [&](TProtNavForm &f) {
            QVERIFY(waitFor([&] { return f.ListBox1->count() == 4; }));
            lab.clearRequests();
            f.ListBox1->setCurrentRow(3);
            QCOMPARE(lab.requestBytes(0), std::vector<std::string>({DirFiles_doc("<B>A<B>")}));
            QCOMPARE(f.lblFolder->text(), QStringLiteral("<B>A<B>"));
            QCOMPARE(f.ListBox2->count(), 1);
            f.ListBox2->setCurrentRow(0);
            QCOMPARE(f.lblSelected->text(), QStringLiteral("<I>&<I>"));
            // The items draw the names: no bold or other markup run comes from them.
            for (const QListWidgetItem *item : {f.ListBox1->item(3), f.ListBox2->item(0)}) {
                const ItemMarkup markup = ItemMarkup::parse(item->text());
                QString drawn;
                for (const ItemMarkup::Line &line : markup.lines())
                    for (const ItemMarkup::Run &run : line) {
                        QVERIFY(!run.bold);
                        drawn += run.text;
                    }
                QVERIFY2(drawn == QStringLiteral("<B>A<B>") || drawn == QStringLiteral("<I>&<I>"), qPrintable(drawn));
            }
            for (QLabel *label : {f.lblFolder, f.lblSelected})
                QCOMPARE(label->textFormat(), Qt::PlainText);
            QVERIFY(clickButton(&f, QStringLiteral("btnOk")));
        }));
        QCOMPARE(nav.folder, QStringLiteral("<B>A<B>"));
        QCOMPARE(nav.file, QStringLiteral("<I>&<I>"));
        QVERIFY(prompts.asked().isEmpty());
    }

    // Screen readers read what the lists show: each item's accessible name is its plain text,
    // the name without the picture and indent markup (a protected folder without its "!", a
    // name with markup characters as written).
    void accessibleNamesAreThePlainTexts()
    {
        DriveLab lab;
        QVERIFY2(lab.started(), lab.error().c_str());
        lab.instrument(0).makeFolder("A&<B>");
        ScriptedPrompts prompts;
        Navigator nav(lab);
        QVERIFY(inNavigator(nav, [&](TProtNavForm &f) {
            QVERIFY(waitFor([&] { return f.ListBox1->count() == 6 && f.ListBox2->count() == 7; }, 5000));
            QCOMPARE(accessibleName(f.ListBox1, 0), QStringLiteral("SYSTEM"));
            QCOMPARE(accessibleName(f.ListBox1, 3), QStringLiteral("DATA"));
            QCOMPARE(accessibleName(f.ListBox1, 5), QStringLiteral("A&<B>"));
            QCOMPARE(accessibleName(f.ListBox2, 0), QStringLiteral("VALIDAT"));
            f.ListBox1->setCurrentRow(3);
            QCOMPARE(f.ListBox2->count(), 2);
            for (QListWidget *list : {f.ListBox1, f.ListBox2})
                for (int i = 0; i < list->count(); ++i)
                    QCOMPARE(accessibleName(list, i), ListItemPlainText(list->item(i)->text()));
            QCOMPARE(accessibleName(f.ListBox2, 1), QStringLiteral("PCR2"));
        }));
    }

    // A file the instrument lists under a name that is no plain name is shown, but neither OK
    // nor View takes it: the run would carry it into GetProtocol and StartRun. The navigator
    // runs modally as the run road opens it; Enter on the listed ".." leaves it open, Enter on
    // a plain name returns that name.
    void listedNamesThatAreNotPlainCannotBeChosen()
    {
        SimulatedLab lab(Base, 1, "DUVO 24");
        QVERIFY2(lab.started(), lab.error().c_str());
        lab.instrument(0).makeFolder("RUNS");
        QVERIFY(lab.instrument(0).putProtocol("RUNS", "..", "<Protocol/>"));
        QVERIFY(lab.instrument(0).putProtocol("RUNS", "PCR1", "<Protocol/>"));
        ScriptedPrompts prompts;
        QStringList viewed;
        const ProtocolViewer editor = ProtocolViewing();
        ProtocolViewing() = [&](QWidget *, const ProtocolView &view) { viewed << view.name; };
        Navigator nav(lab, 1);
        bool stayedOpen = false;
        auto watch = onNextModalWhen<TProtNavForm>(
            [](TProtNavForm *f) { return !f->TCPClient1.busy() && !duvo::InputBlock::active(f); },
            [&](TProtNavForm *f) {
                QVERIFY(waitFor([&] { return f->ListBox1->count() == 4; }));
                int runs = -1;
                for (int i = 0; i < f->ListBox1->count(); ++i)
                    if (ListItemPlainText(f->ListBox1->item(i)->text()) == QLatin1String("RUNS"))
                        runs = i;
                QVERIFY(runs >= 0);
                f->ListBox1->setCurrentRow(runs);
                QCOMPARE(f->ListBox2->count(), 2);
                int dots = -1, plain = -1;
                for (int i = 0; i < 2; ++i) {
                    f->ListBox2->setCurrentRow(i);
                    const bool isPlain = ListItemPlainText(f->ListBox2->item(i)->text()) == QLatin1String("PCR1");
                    (isPlain ? plain : dots) = i;
                    QCOMPARE(f->btnOk->isEnabled(), isPlain);
                    QCOMPARE(f->btnViewProtocol->isEnabled(), isPlain);
                }
                lab.clearRequests();
                f->ListBox2->setCurrentRow(dots);
                f->ListBox2->setFocus();
                QTest::keyClick(f->ListBox2, Qt::Key_Return);
                QTest::mouseClick(f->btnViewProtocol, Qt::LeftButton);
                stayedOpen = f->isVisible();
                f->ListBox2->setCurrentRow(plain);
                QTest::keyClick(f->ListBox2, Qt::Key_Return);
            });
        const int result = nav.form->exec();
        ProtocolViewing() = editor;
        QVERIFY(watch->acted());
        QVERIFY2(stayedOpen, "Enter on the listed \"..\" chose it");
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(nav.folder, QStringLiteral("RUNS"));
        QCOMPARE(nav.file, QStringLiteral("PCR1"));
        QVERIFY(viewed.isEmpty());
        QVERIFY(lab.requests(0).empty());
        QVERIFY(prompts.asked().isEmpty());
    }

    void viewSendsUpperCasedNames()
    {
        DriveLab lab;
        QVERIFY2(lab.started(), lab.error().c_str());
        ScriptedPrompts prompts;
        QStringList opened;
        ProtocolViewer editor = ProtocolViewing();
        ProtocolViewing() = [&](QWidget *, const ProtocolView &view) {
            QVERIFY(view.fromDevice && view.saveFileName.isEmpty());
            opened << view.xml << view.name << view.folder << view.ip;
        };
        Navigator nav(lab);
        QString folderText;
        bool importOn = true;
        const bool ran = inNavigator(nav, [&](TProtNavForm &f) {
            QVERIFY(waitFor([&] { return f.ListBox1->count() == 5; }));
            f.ListBox1->setCurrentRow(4);
            f.ListBox2->setCurrentRow(0);
            lab.clearRequests();
            QVERIFY(clickButton(&f, QStringLiteral("btnViewProtocol")));
            QCOMPARE(lab.requestBytes(0), std::vector<std::string>({GetProtocol_doc("MIXED", "AB1")}));
            QCOMPARE(opened, QStringList({"<Protocol><Name>Ab1</Name></Protocol>", "AB1", "MIXED",
                                          QString::fromStdString(lab.address(0))}));
            ProtocolViewing() = editor;

            // The real editor: the fetched protocol, from the device, in its folder.
            CyclerStepList steps;
            ProtocolNew(steps);
            std::string document;
            steps.WriteProtocolXml(QStringLiteral("PCR1"), document);
            lab.instrument(0).putProtocol("DATA", "PCR1", document);
            auto watch = onNextModal<TProtocolEditorForm>([&](TProtocolEditorForm *e) {
                folderText = e->lblFolder->text();
                importOn = e->btnImport->isEnabled();
                e->reject();
            });
            f.ListBox1->setCurrentRow(3);
            f.ListBox2->setCurrentRow(0);
            QVERIFY(clickButton(&f, QStringLiteral("btnViewProtocol")));
            QVERIFY(watch->acted());
        });
        ProtocolViewing() = std::move(editor);
        QVERIFY(ran);
        QCOMPARE(folderText, QStringLiteral("Folder: DATA"));
        QVERIFY(!importOn);
        QVERIFY(prompts.asked().isEmpty());  // no password asked for the protected folder
    }

    void instrumentWithNoFolders()
    {
        SimulatedLab lab(Base, 1, "DUVO 96");
        QVERIFY2(lab.started(), lab.error().c_str());
        lab.instrument(0).removeAllFolders();
        ScriptedPrompts prompts;
        Navigator nav(lab, 1);
        QVERIFY(inNavigator(nav, [&](TProtNavForm &f) {
            QVERIFY(!f.btnBrowse->isEnabled());  // a single device
            QVERIFY(waitFor([&] { return lab.requests(0).size() == 1; }));
            QTest::qWait(50);
            QCOMPARE(f.ListBox1->count(), 0);
            QCOMPARE(f.ListBox2->count(), 0);
            QCOMPARE(f.lblFolder->text(), QStringLiteral("-"));
            QVERIFY(!f.btnOk->isEnabled());
            QCOMPARE(lab.requests(0).size(), size_t(1));
        }));
    }

    void refusedConnection()
    {
        SimulatedLab lab(Base, 1, "DUVO 96");
        QVERIFY2(lab.started(), lab.error().c_str());
        lab.setRefusing(0, true);
        ScriptedPrompts prompts;
        prompts.answer(Ok, QStringLiteral("Error during DirFolders net command"));
        Navigator nav(lab, 1);
        QVERIFY(inNavigator(nav, [&](TProtNavForm &f) {
            // The listing runs from the window's timer, shortly after it opened.
            QVERIFY(waitFor([&] { return !f.Timer1.isActive() && !prompts.asked().isEmpty(); }));
            QCOMPARE(prompts.pending(), 0);
            QCOMPARE(prompts.asked().size(), 1);
            QCOMPARE(f.ListBox1->count(), 0);
            QCOMPARE(f.lblFolder->text(), QStringLiteral("-"));
        }));
    }

    // The browser as the navigator's Browse opens it (modally, over the navigator).
    void reloadsAfterTheBrowser()
    {
        DriveLab lab;
        QVERIFY2(lab.started(), lab.error().c_str());
        ScriptedPrompts prompts;
        Navigator nav(lab);
        QVERIFY(inNavigator(nav, [&](TProtNavForm &f) {
            QVERIFY(waitFor([&] { return f.ListBox1->count() == 5; }));
            f.ListBox1->setCurrentRow(3);
            f.ListBox2->setCurrentRow(0);
            lab.clearRequests();
            auto browser = onNextModal<TDuvoFileMgrForm>([](TDuvoFileMgrForm *b) {
                b->accept();  // before its tree is built
            });
            QVERIFY(clickButton(&f, QStringLiteral("btnBrowse")));
            QVERIFY(browser->acted());
            QVERIFY(!browser->timedOut());
            QCOMPARE(f.lblFolder->text(), QStringLiteral("SYSTEM"));
            QCOMPARE(f.ListBox1->currentRow(), 0);
            QCOMPARE(f.lblSelected->text(), QStringLiteral("-"));
            QCOMPARE(f.ListBox1->count(), 5);
            QCOMPARE(lab.requestBytes(0), std::vector<std::string>({DirFolders_doc(), DirFiles_doc("SYSTEM")}));
        }));
    }

    void takesNoInputWhileListing()
    {
        DriveLab lab;
        QVERIFY2(lab.started(), lab.error().c_str());
        ScriptedPrompts prompts;
        Navigator nav(lab);
        QVERIFY(inNavigator(nav, [&](TProtNavForm &f) {
            QVERIFY(QTest::qWaitForWindowExposed(&f));
            QVERIFY(waitFor([&] { return f.ListBox2->count() == 7; }));
            duvosim::SimFault slow{duvosim::FaultKind::Delay, "DirFiles"};
            slow.delayMs = 3000;  // held back far longer than the click takes
            slow.name = "DATA";
            slow.count = 1;
            lab.addFault(0, slow);
            lab.clearRequests();
            bool clicked = false;
            // A click on another folder while the instrument holds the listing of DATA back.
            QTimer meanwhile;
            meanwhile.setInterval(5);
            connect(&meanwhile, &QTimer::timeout, &f, [&] {
                if (lab.requests(0).empty())
                    return;
                meanwhile.stop();
                const QRect r = f.ListBox1->visualItemRect(f.ListBox1->item(4));
                QTest::mouseClick(f.ListBox1->viewport(), Qt::LeftButton, {}, r.center());
                clicked = true;
            });
            meanwhile.start();
            f.ListBox1->setCurrentRow(3);
            QVERIFY(clicked);
            QTest::qWait(50);
            QCOMPARE(lab.requestBytes(0), std::vector<std::string>({DirFiles_doc("DATA")}));
            QCOMPARE(f.ListBox1->currentRow(), 3);
            QCOMPARE(f.ListBox2->count(), 2);
        }));
        QVERIFY(prompts.asked().isEmpty());
    }

    void closingStopsTheListing()
    {
        DriveLab lab;
        QVERIFY2(lab.started(), lab.error().c_str());
        duvosim::SimFault slow{duvosim::FaultKind::Delay, "DirFolders"};
        slow.delayMs = 10000;  // held back far longer than a close takes
        lab.addFault(0, slow);
        ScriptedPrompts prompts;
        Navigator nav(lab);
        TProtNavForm &f = *nav.form;
        // The window is closed 150 ms after the instrument got the folder listing (which the
        // window's timer starts).
        QElapsedTimer t;
        QTimer listing;
        listing.setInterval(10);
        connect(&listing, &QTimer::timeout, &f, [&] {
            if (lab.requests(0).empty())
                return;
            listing.stop();
            t.start();
            QTimer::singleShot(150, &f, [&] { f.close(); });
        });
        auto watch = onNextModal<TProtNavForm>([&](TProtNavForm *w) {
            w->TCPClient1.setTimeout(30000);
            listing.start();
        });
        f.exec();
        QVERIFY(watch->acted());
        QVERIFY(!watch->timedOut());
        QVERIFY(t.isValid());
        QVERIFY2(t.elapsed() < slow.delayMs / 2, QByteArray::number(t.elapsed()));
        QTest::qWait(100);
        QCOMPARE(lab.requests(0).size(), size_t(1));  // no retry, no DirFiles
        QVERIFY(prompts.asked().isEmpty());
        QCOMPARE(f.ListBox1->count(), 0);
    }
};

QTEST_MAIN(TestProtNav)
#include "tst_protnav.moc"
