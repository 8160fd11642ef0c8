// Replacing protocols through the windows the ribbon opens, against simulated instruments
// (127.0.238.0/24): an overwrite deletes nothing before its replacement is in hand (copy
// manager, load-from-disk manager, virtual data file loader), names from files never reach a
// request unless they are plain names, the editor keeps a protocol whose update failed, and
// the load manager's details, View and Delete belong to the file shown as current.
//
// Checks on the wire read the raw request text in the simulator's log.

#include "link/DatabaseFiles.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "mainwindow/forms/TDestinationForm.h"
#include "maintenance/forms/TLoadVDUForm.h"
#include "protocols/CyclerStepList.h"
#include "protocols/ProtocolFile.h"
#include "protocols/forms/PaneDialogs.h"
#include "protocols/forms/ProtocolPaneView.h"
#include "protocols/forms/TCopyProtocolForm.h"
#include "protocols/forms/TLoadProtoDskForm.h"
#include "protocols/forms/TProtocolEditorForm.h"
#include "mainwindow/forms/AreaWindows.h"
#include "GuiTest.h"
#include "HostileFiles.h"
#include "ModalWindow.h"
#include "ProtocolTexts.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "TestFolders.h"
#include "WorkstationTest.h"

#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

using namespace duvo;
using namespace duvo::test;

namespace {

const char *const Base = "127.0.238";

// One request as it arrived: the command element and the raw texts of its fields.
struct WireRequest {
    QString command, folder, file, filename, protocol;
};

QString rawField(const QString &bytes, const char *name)
{
    const QRegularExpression field(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(name)));
    const auto m = field.match(bytes);
    return m.hasMatch() ? m.captured(1) : QString();
}

std::vector<WireRequest> wire(SimulatedLab &lab, int k)
{
    static const QRegularExpression command(QStringLiteral("<(\\w+) CmdType=\"Request\""));
    std::vector<WireRequest> out;
    for (const std::string &raw : lab.requestBytes(k)) {
        const QString bytes = QString::fromStdString(raw);
        WireRequest r;
        r.command = command.match(bytes).captured(1);
        r.folder = rawField(bytes, "Folder");
        r.file = rawField(bytes, "File");
        r.filename = rawField(bytes, "Filename");
        r.protocol = rawField(bytes, "Protocol");
        out.push_back(r);
    }
    return out;
}

// The requests that change protocols, as "DelFile DATA/PCR1" and "LoadProtocol DATA PCR1".
QStringList replacements(SimulatedLab &lab, int k)
{
    QStringList out;
    for (const WireRequest &r : wire(lab, k)) {
        if (r.command == QLatin1String("DelFile"))
            out << QStringLiteral("DelFile ") + r.filename;
        else if (r.command == QLatin1String("LoadProtocol"))
            out << QStringLiteral("LoadProtocol ") + r.folder + QLatin1Char(' ') + r.file;
    }
    return out;
}

// Every LoadProtocol on the wire carries a whole protocol document (escaped in the request).
bool everyLoadCarriesAProtocol(SimulatedLab &lab, int k)
{
    for (const WireRequest &r : wire(lab, k))
        if (r.command == QLatin1String("LoadProtocol")
            && !r.protocol.contains(QStringLiteral("&lt;CyclerProtocol&gt;")))
            return false;
    return true;
}

bool sql(const QString &path, const std::string &text)
{
    sqlite3 *db = nullptr;
    const bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
                    && sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}


// The main window with the lab's instruments in its device list and a disk folder of its own
// as the default folder.
struct Ribbon {
    TempProgramFolder program;
    SimulatedLab lab;
    QTemporaryDir disk;
    std::unique_ptr<DOzerAvirAded> form;

    explicit Ribbon(int devices) : lab(Base, devices)
    {
        form = std::make_unique<DOzerAvirAded>();
        for (int k = 0; k < devices; ++k) {
            auto d = std::make_unique<DVDEVICEINFO_T>();
            d->ipAddress = lab.address(k);
            d->typeText = "DUVO 96";
            d->deviceId = "DU" + std::to_string(200 + k);
            d->runState = "Stopped";
            form->FDeviceList.Add(std::move(d));
            lab.instrument(k).makeFolder("DATA");
        }
        form->FDefaultFolder = disk.path() + QLatin1Char('/');
        form->SetDeviceControlsEnabled(true);
    }
    QString path(const QString &name) const { return disk.path() + QLatin1Char('/') + name; }
};

int rowOf(ProtocolPaneModel &pane, const QString &name)
{
    return FindListItem(pane.markups(), name);
}

// Opens a folder of a pane as a double-click on it does.
void openFolder(ProtocolPaneView *view, ProtocolPaneModel &pane, const QString &folder)
{
    const QRect r = view->visualRect(view->model()->index(rowOf(pane, folder), 0));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
}

// Clicks a row of a list: on its text, or on its check box.
void clickRow(ProtocolPaneView *view, int row, bool onCheckBox)
{
    const QModelIndex index = view->model()->index(row, 0);
    QPoint at = view->visualRect(index).center();
    if (onCheckBox) {
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = view->visualRect(index);
        option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = index.data().toString();
        at = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view).center();
    }
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
}

// The replacement an overwrite would get, and how getting it goes wrong.
enum class Replacement { Good, FetchFails, Empty, NotAProtocol, NoSteps };

std::string noSteps(const std::string &name)
{
    std::string doc = CyclerDocument(name);
    const size_t from = doc.find("<NumberOfSteps>");
    const size_t to = doc.find("</CyclerSteps>");
    return doc.substr(0, from) + "<NumberOfSteps>0</NumberOfSteps>\r\n<CyclerSteps>\r\n" + doc.substr(to);
}

std::string replacementText(Replacement r, const std::string &name)
{
    switch (r) {
    case Replacement::Empty: return {};
    case Replacement::NotAProtocol: return "<Root><Name>" + name + "</Name></Root>";
    case Replacement::NoSteps: return noSteps(name);
    default: return CyclerDocument(name, 5);
    }
}

} // namespace

Q_DECLARE_METATYPE(Replacement)

namespace {

// The rows of the overwrite tests: a good replacement (when named), one whose GetProtocol fails
// (when asked for), and the replacements that are no protocol the instrument can take.
void replacementRows(const char *goodRow, bool fetchFails)
{
    QTest::addColumn<Replacement>("replacement");
    if (goodRow)
        QTest::newRow(goodRow) << Replacement::Good;
    if (fetchFails)
        QTest::newRow("GetProtocol fails") << Replacement::FetchFails;
    QTest::newRow("empty protocol") << Replacement::Empty;
    QTest::newRow("not a protocol") << Replacement::NotAProtocol;
    QTest::newRow("no steps") << Replacement::NoSteps;
}

} // namespace

class TestOverwrite : public QObject {
    Q_OBJECT
private:
    QTemporaryDir FConfig;

private slots:
    void initTestCase() { duvo::test::startWorkstationTest(FConfig); }

    // ---- an overwrite deletes nothing before its replacement is in hand ---------------------

    void copyManagerOverwrite_data() { replacementRows("good replacement", true); }
    // DATA/PCR1 of instrument 0 copied over DATA/PCR1 of instrument 1 in overwrite mode.
    void copyManagerOverwrite()
    {
        QFETCH(Replacement, replacement);
        Ribbon r(2);
        QVERIFY2(r.lab.started(), r.lab.error().c_str());
        const std::string kept = CyclerDocument("PCR1", 1);
        r.lab.instrument(0).putProtocol("DATA", "PCR1", replacementText(replacement, "PCR1"));
        r.lab.instrument(1).putProtocol("DATA", "PCR1", kept);
        if (replacement == Replacement::FetchFails) {
            duvosim::SimFault fault{duvosim::FaultKind::ErrorReply, "GetProtocol", 5, "Simulated error"};
            fault.name = "DATA/PCR1";
            r.lab.addFault(0, fault);
        }
        ScriptedPrompts prompts;
        prompts.answerRadio(Ok, 1, QStringLiteral("Please select the copy mode below:"));
        if (replacement == Replacement::FetchFails)
            prompts.answer(Ok, QStringLiteral("Simulated error"), QStringLiteral("Error GetProtocol"));
        if (replacement != Replacement::Good) {
            prompts.answer(Ok, QStringLiteral("There was an error retrieving DATA/PCR1.  Do you want to continue?"),
                           QStringLiteral("Error"));
            prompts.answer(Ok, QStringLiteral("There was an error copying DATA/PCR1.  Do you want to continue?"),
                           QStringLiteral("Error"));
        }
        auto watch = onNextModal<TCopyProtocolForm>([&](TCopyProtocolForm *f) {
            auto *sourceView = findChildNamed<ProtocolPaneView>(f, QStringLiteral("ListBox1"));
            auto *targetView = findChildNamed<ProtocolPaneView>(f, QStringLiteral("ListBox2"));
            openFolder(sourceView, f->sourcePane(), QStringLiteral("DATA"));
            openFolder(targetView, f->targetPane(), QStringLiteral("DATA"));
            clickRow(sourceView, rowOf(f->sourcePane(), QStringLiteral("PCR1")), true);
            QVERIFY(f->sourcePane().isChecked(rowOf(f->sourcePane(), QStringLiteral("PCR1"))));
            r.lab.clearRequests();
            QVERIFY(f->btnCopyToTarget->isEnabled());
            QTest::mouseClick(f->btnCopyToTarget, Qt::LeftButton);
            if (replacement == Replacement::FetchFails)
                saveShot(*f, QStringLiteral("TCopyProtocolForm_overwrite"));
            f->close();
        });
        QVERIFY(clickButton(r.form.get(), QStringLiteral("btnCopyProtocol")));
        QVERIFY(watch->acted());
        QCOMPARE(prompts.pending(), 0);
        QVERIFY(everyLoadCarriesAProtocol(r.lab, 1));
        if (replacement == Replacement::Good) {
            QCOMPARE(replacements(r.lab, 1), (QStringList{"DelFile DATA/PCR1", "LoadProtocol DATA PCR1"}));
            QCOMPARE(r.lab.instrument(1).protocol("DATA", "PCR1").value_or(""), CyclerDocument("PCR1", 5));
        } else {
            QCOMPARE(replacements(r.lab, 1), QStringList{});
            QCOMPARE(r.lab.instrument(1).protocol("DATA", "PCR1").value_or(""), kept);
        }
    }

    void loadManagerOverwrite_data() { replacementRows("good replacements", false); }
    // A.SVP (stored name PCR1) and B.SVP (PCR2) loaded into DATA, which holds both, in
    // overwrite mode; a bad A.SVP leaves PCR1 alone, and each delete comes right before its load.
    void loadManagerOverwrite()
    {
        QFETCH(Replacement, replacement);
        Ribbon r(1);
        QVERIFY2(r.lab.started(), r.lab.error().c_str());
        r.lab.instrument(0).putProtocol("DATA", "PCR1", CyclerDocument("PCR1", 1));
        r.lab.instrument(0).putProtocol("DATA", "PCR2", CyclerDocument("PCR2", 2));
        QVERIFY(MakePlainProtocolFile(r.path("A.SVP"), "PCR1", replacementText(replacement, "PCR1")));
        QVERIFY(MakePlainProtocolFile(r.path("B.SVP"), "PCR2", CyclerDocument("PCR2", 22)));
        ScriptedPrompts prompts;
        prompts.answerRadio(Ok, 1, QStringLiteral("Please select the copy mode below:"));
        if (replacement != Replacement::Good) {
            prompts.answer(Ok, QStringLiteral("Error while getting .SVP file!"), QStringLiteral("Error GetProtocol"));
            prompts.answer(Ok, QStringLiteral("There was an error retrieving ") + r.path("A.SVP"),
                           QStringLiteral("Error"));
            prompts.answer(Ok, QStringLiteral("There was an error copying DATA/PCR1.  Do you want to continue?"),
                           QStringLiteral("Error"));
        }
        auto watch = onNextModal<TLoadProtoDskForm>([&](TLoadProtoDskForm *f) {
            auto *targetView = findChildNamed<ProtocolPaneView>(f, QStringLiteral("ListBox2"));
            openFolder(targetView, f->targetPane(), QStringLiteral("DATA"));
            QVERIFY(clickButton(f, QStringLiteral("btnSelectAllSource")));
            r.lab.clearRequests();
            QTest::mouseClick(f->btnCopyToTarget, Qt::LeftButton);
            if (replacement == Replacement::Good)
                saveShot(*f, QStringLiteral("TLoadProtoDskForm_overwrite"));
            f->close();
        });
        QVERIFY(clickButton(r.form.get(), QStringLiteral("btnLoadFromDisk")));
        QVERIFY(watch->acted());
        QCOMPARE(prompts.pending(), 0);
        QVERIFY(everyLoadCarriesAProtocol(r.lab, 0));
        if (replacement == Replacement::Good) {
            QCOMPARE(replacements(r.lab, 0), (QStringList{"DelFile DATA/PCR1", "LoadProtocol DATA PCR1",
                                                          "DelFile DATA/PCR2", "LoadProtocol DATA PCR2"}));
            QCOMPARE(r.lab.instrument(0).protocol("DATA", "PCR1").value_or(""), CyclerDocument("PCR1", 5));
        } else {
            QCOMPARE(replacements(r.lab, 0), (QStringList{"DelFile DATA/PCR2", "LoadProtocol DATA PCR2"}));
            QCOMPARE(r.lab.instrument(0).protocol("DATA", "PCR1").value_or(""), CyclerDocument("PCR1", 1));
        }
        QCOMPARE(r.lab.instrument(0).protocol("DATA", "PCR2").value_or(""), CyclerDocument("PCR2", 22));
    }

    void vduLoaderFormatsNothingForABadProtocol_data() { replacementRows(nullptr, false); }
    // The loader formats the target before its first protocol goes out: a file holding a
    // protocol the target cannot take is refused before the format question.
    void vduLoaderFormatsNothingForABadProtocol()
    {
        QFETCH(Replacement, replacement);
        Ribbon r(1);
        QVERIFY2(r.lab.started(), r.lab.error().c_str());
        r.lab.instrument(0).putProtocol("DATA", "KEEP", CyclerDocument("KEEP", 9));
        const QString vdu = r.path("lab.vdu");
        QVERIFY(CreateVirtualDataFile(vdu));
        const std::string bad = replacementText(replacement, "PCR1");
        QVERIFY(sql(vdu, "insert into vinfo_tbl (username,description,date,originalip,originaltype,originalname,"
                         "totalfolders,totalfiles,version) values ('lab','lab protocols',46000.5,'127.0.0.1',"
                         "'DUVO 96','DU1',2,3,'1.0.0.0');"
                         "insert into vfolder_tbl (foldername,password,secure) values ('SYSTEM','',0),('DATA','',0);"
                         "insert into vfile_tbl (foldername,filename,protocol,protocolsize) values "
                         "('SYSTEM','SERV1','<Protocol/>',11),"
                         "('DATA','PCR0','" + CyclerDocument("PCR0") + "',100),"
                         "('DATA','PCR1','" + bad + "'," + std::to_string(bad.size()) + ");"));
        ScriptedPrompts prompts;
        prompts.answerPath(vdu);
        prompts.answer(Ok, QStringLiteral("The virtual Duvo data file holds a protocol that cannot be loaded: DATA/PCR1"),
                       QStringLiteral("vDuvo Error"));
        prompts.answer(Ok, QStringLiteral("Error during file copying!"), QStringLiteral("vDuvo Error"));
        auto watch = onNextModal<TLoadVDUForm>([&](TLoadVDUForm *f) {
            QVERIFY(clickButton(f, QStringLiteral("btnLoadVDU")));
            auto pick = onNextModal<TDestinationForm>([](TDestinationForm *picker) {
                picker->ListBox1->setCurrentRow(0);
                QTest::mouseClick(picker->btnOk, Qt::LeftButton);
            });
            QVERIFY(clickButton(f, QStringLiteral("btnTarget")));
            QVERIFY(pick->acted());
            QVERIFY(f->btnStartVDU->isEnabled());
            r.lab.clearRequests();
            QVERIFY(clickButton(f, QStringLiteral("btnStartVDU")));
            saveShot(*f, QStringLiteral("TLoadVDUForm_refused"));
            f->close();
        });
        QVERIFY(clickButton(r.form.get(), QStringLiteral("btnLoadVDU")));
        QVERIFY(watch->acted());
        QCOMPARE(prompts.pending(), 0);
        QVERIFY(r.lab.requestBytes(0).empty());
        QCOMPARE(r.lab.instrument(0).protocol("DATA", "KEEP").value_or(""), CyclerDocument("KEEP", 9));
    }

    // ---- names from files are plain names before they reach a request ------------------------

    void hostileStoredNamesSendNothing_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("..") << QByteArray("..");
        QTest::newRow(".") << QByteArray(".");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("slash") << QByteArray("X/PCR1");
        QTest::newRow("backslash") << QByteArray("X\\PCR1");
        QTest::newRow("line break") << QByteArray("PC\nR1");
        QTest::newRow("C1 control") << QByteArray("PC\xc2\x85R1");
    }
    // A protocol file whose stored name is not a plain name, loaded in overwrite mode into a
    // folder (whose listing has its own ".." entry): refused as a file that cannot be got, in
    // the check pass and in the load loop; the instrument gets nothing but its listings.
    void hostileStoredNamesSendNothing()
    {
        QFETCH(QByteArray, name);
        Ribbon r(1);
        QVERIFY2(r.lab.started(), r.lab.error().c_str());
        r.lab.instrument(0).putProtocol("DATA", "PCR1", CyclerDocument("PCR1", 1));
        QVERIFY(MakePlainProtocolFile(r.path("EVIL.SVP"), name.toStdString(), CyclerDocument("PCR1", 6)));
        ScriptedPrompts prompts;
        prompts.answerRadio(Ok, 1, QStringLiteral("Please select the copy mode below:"));
        prompts.answer(Ok, QStringLiteral("Error while getting .SVP file!"), QStringLiteral("Error GetProtocol"));
        prompts.answer(Ok, QStringLiteral("Error while getting .SVP file!"), QStringLiteral("Error GetProtocol"));
        auto watch = onNextModal<TLoadProtoDskForm>([&](TLoadProtoDskForm *f) {
            auto *targetView = findChildNamed<ProtocolPaneView>(f, QStringLiteral("ListBox2"));
            openFolder(targetView, f->targetPane(), QStringLiteral("DATA"));
            QCOMPARE(f->targetPane().itemText(0), QStringLiteral(".."));
            clickRow(f->ListBox1, 0, true);
            QVERIFY(f->diskList().isChecked(0));
            r.lab.clearRequests();
            QTest::mouseClick(f->btnCopyToTarget, Qt::LeftButton);
            f->close();
        });
        QVERIFY(clickButton(r.form.get(), QStringLiteral("btnLoadFromDisk")));
        QVERIFY(watch->acted());
        QCOMPARE(prompts.pending(), 0);
        for (const WireRequest &w : wire(r.lab, 0))
            QCOMPARE(w.command, QStringLiteral("Dir"));
        QCOMPARE(r.lab.instrument(0).protocol("DATA", "PCR1").value_or(""), CyclerDocument("PCR1", 1));
    }

    // ---- the editor keeps a protocol whose update failed --------------------------------------

    // "Save changes to Duvo" from the editor the load manager's View opens; the instrument
    // stays silent on LoadProtocol and the title-bar close box is pressed meanwhile.
    void editorStaysOpenAfterAFailedUpdate()
    {
        Ribbon r(1);
        QVERIFY2(r.lab.started(), r.lab.error().c_str());
        r.lab.instrument(0).putProtocol("DATA", "PCR1", CyclerDocument("PCR1", 1));
        duvosim::SimFault silent{duvosim::FaultKind::HalfReplyThenSilence, "LoadProtocol"};
        r.lab.addFault(0, silent);
        ScriptedPrompts prompts;
        prompts.answer(Ok, QStringLiteral("Error during LoadProtocol net command"), QStringLiteral("Error"));
        prompts.answer(Ok, QStringLiteral("There was an error updating /DATA/PCR1!"), QStringLiteral("Error"));
        bool stayedOpen = false, closeAsked = false;
        int steps = 0;
        auto watch = onNextModal<TLoadProtoDskForm>([&](TLoadProtoDskForm *f) {
            auto *targetView = findChildNamed<ProtocolPaneView>(f, QStringLiteral("ListBox2"));
            openFolder(targetView, f->targetPane(), QStringLiteral("DATA"));
            clickRow(targetView, rowOf(f->targetPane(), QStringLiteral("PCR1")), false);
            auto edit = onNextModal<TProtocolEditorForm>([&](TProtocolEditorForm *e) {
                // Room for the healthy DelFile before it on a busy machine; the silent
                // LoadProtocol then fails after its attempts.
                e->client().setTimeout(3000);
                QVERIFY(clickButton(e, QStringLiteral("btnNewStep")));
                QTimer closeBox;
                closeBox.setInterval(10);
                QObject::connect(&closeBox, &QTimer::timeout, e, [&] {
                    for (const WireRequest &w : wire(r.lab, 0))
                        if (w.command == QLatin1String("LoadProtocol") && !closeAsked) {
                            closeAsked = true;
                            closeBox.stop();
                            e->close();
                        }
                });
                closeBox.start();
                QVERIFY(clickButton(e, QStringLiteral("btnUpdateOrig")));
                closeBox.stop();
                stayedOpen = e->isVisible();
                steps = e->stepList().Count();
                if (stayedOpen) {
                    saveShot(*e, QStringLiteral("TProtocolEditorForm_updateFailed"));
                    // The edit never reached the instrument: closing asks before it drops it.
                    prompts.answer(Ok, QStringLiteral("lose the changes"), QStringLiteral("Protocol Editor"));
                    e->reject();
                }
            });
            QVERIFY(clickButton(f, QStringLiteral("btnEdit2")));
            QVERIFY(edit->acted());
            f->close();
        });
        QVERIFY(clickButton(r.form.get(), QStringLiteral("btnLoadFromDisk")));
        QVERIFY(watch->acted());
        QVERIFY(closeAsked);
        QCOMPARE(prompts.pending(), 0);
        QVERIFY2(stayedOpen, "the editor stays open after the failed update");
        QCOMPARE(steps, 5);  // the edit is still there
    }

    // ---- the load manager acts on the file shown as current -----------------------------------

    // COLONY25.SVP is clicked, then only the check box of QPCR30.SVP: QPCR30 becomes the current
    // file, and the details, View and Delete all belong to it.
    void checkBoxClickMakesItsFileCurrent()
    {
        Ribbon r(1);
        QVERIFY2(r.lab.started(), r.lab.error().c_str());
        QVERIFY(MakePlainProtocolFile(r.path("COLONY25.SVP"), "COLONY25", CyclerDocument("COLONY25", 25)));
        QVERIFY(MakePlainProtocolFile(r.path("QPCR30.SVP"), "QPCR30", CyclerDocument("QPCR30", 30)));
        ScriptedPrompts prompts;
        QStringList viewed;
        const ProtocolViewer previous = ProtocolViewing();
        ProtocolViewing() = [&](QWidget *, const ProtocolView &view) { viewed << view.name; };
        QString current, details, size, afterRefresh;
        auto watch = onNextModal<TLoadProtoDskForm>([&](TLoadProtoDskForm *f) {
            QVERIFY(QTest::qWaitForWindowExposed(f));
            clickRow(f->ListBox1, 0, false);
            QVERIFY(waitFor([&] { return f->NameLabel1->text() == QLatin1String("COLONY25"); }));
            clickRow(f->ListBox1, 1, true);
            QVERIFY(f->diskList().isChecked(1));
            QTest::qWait(50);
            current = f->ListBox1->currentIndex().isValid()
                          ? f->diskList().name(f->ListBox1->currentIndex().row()) : QString();
            details = f->NameLabel1->text();
            size = f->SizeLabel1->text();
            saveShot(*f, QStringLiteral("TLoadProtoDskForm_current"));
            prompts.answer(Cancel, QStringLiteral("Do you want to delete ")
                                       + QDir::toNativeSeparators(r.path("QPCR30.SVP")) + QLatin1Char('?'),
                           QStringLiteral("Delete File"));
            QVERIFY(clickButton(f, QStringLiteral("btnDelFile1")));
            QVERIFY(clickButton(f, QStringLiteral("btnEdit1")));
            // View reads the folder anew: no file is current, and no details stay.
            afterRefresh = f->NameLabel1->text();
            f->close();
        });
        QVERIFY(clickButton(r.form.get(), QStringLiteral("btnLoadFromDisk")));
        ProtocolViewing() = previous;
        QVERIFY(watch->acted());
        QCOMPARE(current, QStringLiteral("QPCR30.SVP"));
        QCOMPARE(details, QStringLiteral("QPCR30"));
        QCOMPARE(size, QString::number(CyclerDocument("QPCR30", 30).size()) + QStringLiteral(" bytes"));
        QCOMPARE(prompts.pending(), 0);
        QCOMPARE(viewed, QStringList{"QPCR30"});
        QCOMPARE(afterRefresh, QStringLiteral("-"));
        QVERIFY(QFile::exists(r.path("QPCR30.SVP")) && QFile::exists(r.path("COLONY25.SVP")));
    }
};

QTEST_MAIN(TestOverwrite)
#include "tst_overwrite.moc"
