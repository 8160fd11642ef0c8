// Loading a virtual data file onto a simulated target (127.0.213.0/24), browsing it, and the
// files that must be refused before anything is formatted or sent.

#include "mainwindow/forms/AreaWindows.h"
#include "maintenance/forms/TCloneForm.h"
#include "protocols/forms/TProtocolEditorForm.h"
#include "maintenance/forms/TLoadVDUForm.h"
#include "maintenance/forms/TVDUBrowseForm.h"
#include "maintenance/CloneListing.h"
#include "maintenance/VduReader.h"
#include "maintenance/VduWriter.h"
#include "link/DatabaseFiles.h"
#include "mainwindow/shell/ShellWindows.h"
#include "GuiTest.h"
#include "MaintenanceLab.h"
#include "ScriptedPrompts.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <sqlite3.h>

using namespace duvo;
using namespace duvo::test;

namespace {

// Tests the loading side of virtual data files: writing a package from one simulated instrument
// with the product's own writer, loading it onto another through TLoadVDUForm, cloning onward,
// browsing stored protocols, and refusing damaged files. LoadLab holds a three-instrument lab in
// which instrument 0 is filled as the source and instrument 1 carries an extra OLD folder,
// together with the workstation list, a temporary folder and scripted prompts. It swaps the
// shell's device, devices and protocol-viewer hooks and restores them on destruction. Tests
// typically write a package, hash it, open it and pick the target through openAndPick, then
// compare instrument contents, recorded requests and the file hash. hostileFiles damages a small
// file built by CreateVirtualDataFile and checks CheckPackage and ListPackageFiles, while dateText
// checks PackageDateText on in-range and out-of-range values.
QByteArray sha(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Opens read-write and runs every statement in sql in order, stopping at the first error. Returns
// false if either the open or any statement fails.
bool exec(const QString &path, const std::string &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
              && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // Closed on every path, including a failed open.
    sqlite3_close(db);
    return ok;
}

// Writes the whole of instrument ip into path with the product's writer.
bool writePackage(const std::string &ip, const QString &path)
{
    // The listing comes first because its folder and file counts go into the information row
    // before any file is copied.
    TcpClient client;
    DeviceFileOperations ops(client);
    CloneListing listing;
    if (!ListWholeInstrument(client, ip, listing, [] {}))
        return false;
    VduWriter w;
    // Written with an empty user name and description.
    if (!w.Begin(path) || !w.WritePackageInfo({}, {}, {ip, "DUVO 96", "DU100000"}, listing.folderCount, listing.fileCount))
        return false;
    WholeInstrumentJob job;
    bool complete = false;
    // Success needs all three: the copy call, its complete flag, and the commit. A copy that
    // returns true but is unfinished is never committed.
    return CopyDeviceToPackage(w, ops, ip, listing, job, complete) && complete && w.Commit();
}

struct LoadLab {
    // Three instruments: 0 is the source, 1 is the load target, and 2 is the clone target in the
    // clone test.
    SimulatedLab lab{"127.0.213", 3};
    Workstation ws;
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    // The shell's seams, put back when the case ends.
    ProtocolViewer editor = ProtocolViewing();
    DevicePicker picker = DevicePicking();
    DevicesPicker targets = DevicesPicking();
    LoadLab()
    {
        fillSource(lab.instrument(0));
        // An extra folder on the target. A load that formats removes it; a refused load must leave
        // it in place.
        lab.instrument(1).makeFolder("OLD", "9999");
        lab.instrument(1).putProtocol("OLD", "GONE", protocolText("GONE"));
        fillDeviceList(ws, lab);
        ws.FDefaultFolder = dir.path() + QLatin1Char('/');
        // Always answers index 1, the target, whatever the caption.
        DevicePicking() = [](QWidget *, int *index, int, const QString &) {
            *index = 1;
            return true;
        };
        // Cleared by default; the clone test installs its own devices picker.
        DevicesPicking() = nullptr;
    }
    ~LoadLab()
    {
        DevicePicking() = picker;
        DevicesPicking() = targets;
        ProtocolViewing() = editor;
    }
    QString path() const { return dir.filePath(QStringLiteral("a.vdu")); }
};

// Opens the file in the loader and picks instrument 1 as the target.
bool openAndPick(LoadLab &c, TLoadVDUForm &f, const QString &path)
{
    c.prompts.answerPath(path);
    // The target button is enabled only once the file is accepted, and Start only once a target is
    // picked. The chain stops at the first step that fails.
    return clickButton(&f, QStringLiteral("btnLoadVDU")) && f.btnTarget->isEnabled()
           && clickButton(&f, QStringLiteral("btnTarget")) && f.btnStartVDU->isEnabled();
}

} // namespace

class TestVduLoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { duvo::InstallShellWindows(); }
    void loadsOntoAnotherInstrument();
    void cancelAtTheFormatQuestionSendsNothing();
    void activeTargetIsRefused();
    void clonesTheLoadedTarget();
    void browserViewsAStoredProtocol();
    void refusedFileFormatsNothing_data();
    void refusedFileFormatsNothing();
    void hostileFiles_data();
    void hostileFiles();
    void dateText_data();
    void dateText();
};

void TestVduLoad::loadsOntoAnotherInstrument()
{
    LoadLab c;
    QVERIFY2(c.lab.started(), c.lab.error().c_str());
    QVERIFY(writePackage(c.lab.address(0), c.path()));
    const QByteArray before = sha(c.path());
    // Cleared so that only the load's own traffic is counted afterwards.
    c.lab.clearRequests();
    TLoadVDUForm f(nullptr);
    f.show();
    QVERIFY(openAndPick(c, f, c.path()));
    QCOMPARE(f.lblFolders->text(), QStringLiteral("5"));
    // The package was written with no user name, and the creator label reads vDuvo.
    QCOMPARE(f.lblCreator->text(), QStringLiteral("vDuvo"));
    QVERIFY(f.lblDate->text() != QStringLiteral("-"));
    c.prompts.answer(Ok, QStringLiteral("Are you sure you want to Proceed and Format the Target Duvo Flash Drive?"),
                     QStringLiteral("Format Duvo"));
    c.prompts.answer(Ok, QStringLiteral("Virtual Duvo File Loading Completed!"), QStringLiteral("virtual Duvo"));
    QVERIFY(clickButton(&f, QStringLiteral("btnStartVDU")));
    QCOMPARE(c.prompts.pending(), 0);
    saveShot(f, QStringLiteral("TLoadVDUForm"));
    // The target's user content now equals the source's, so the target's OLD folder is gone.
    QCOMPARE(userContent(c.lab.instrument(1)), userContent(c.lab.instrument(0)));
    // Loading reads only from the file; the source instrument gets no requests.
    QVERIFY(c.lab.requests(0).empty());
    // Loading leaves the package file unchanged.
    QCOMPARE(sha(c.path()), before);
    QVERIFY(f.btnStartVDU->isEnabled());
}

void TestVduLoad::cancelAtTheFormatQuestionSendsNothing()
{
    LoadLab c;
    QVERIFY2(c.lab.started(), c.lab.error().c_str());
    QVERIFY(writePackage(c.lab.address(0), c.path()));
    c.lab.clearRequests();
    TLoadVDUForm f(nullptr);
    QVERIFY(openAndPick(c, f, c.path()));
    c.prompts.answer(Cancel, QStringLiteral("Format the Target"));
    QVERIFY(clickButton(&f, QStringLiteral("btnStartVDU")));
    // Only two prompts appeared: the open dialog and the format question. Nothing further was
    // asked after Cancel.
    QCOMPARE(c.prompts.asked().size(), 2);  // the open dialog and the question
    // The target received no requests at all, so nothing was formatted.
    QVERIFY(c.lab.requests(1).empty());
}

void TestVduLoad::activeTargetIsRefused()
{
    LoadLab c;
    QVERIFY2(c.lab.started(), c.lab.error().c_str());
    QVERIFY(writePackage(c.lab.address(0), c.path()));
    // The refusal depends on this state in the workstation list, not on anything the simulated
    // instrument reports.
    c.ws.FDeviceList.at(1)->runState = "Running";
    TLoadVDUForm f(nullptr);
    c.prompts.answerPath(c.path());
    QVERIFY(clickButton(&f, QStringLiteral("btnLoadVDU")));
    c.prompts.answer(Ok, QStringLiteral("The selected Target is still active!  Please stop the Device before selection."),
                     QStringLiteral("Information"));
    QVERIFY(clickButton(&f, QStringLiteral("btnTarget")));
    QCOMPARE(c.prompts.pending(), 0);
    // After the refusal, no target is set, so Start stays off and the IP label shows "-".
    QVERIFY(!f.btnStartVDU->isEnabled());
    QCOMPARE(f.lblIP->text(), QStringLiteral("-"));
}

void TestVduLoad::clonesTheLoadedTarget()
{
    LoadLab c;
    QVERIFY2(c.lab.started(), c.lab.error().c_str());
    QVERIFY(writePackage(c.lab.address(0), c.path()));
    c.lab.clearRequests();
    int excluded = -1;
    // Records the source index the clone picker is given and marks instrument 2 as the only clone
    // target.
    DevicesPicking() = [&](QWidget *, int *source, const QString &) {
        excluded = *source;
        c.ws.FDeviceList.at(2)->selected = 1;
        return true;
    };
    TLoadVDUForm f(nullptr);
    QVERIFY(openAndPick(c, f, c.path()));
    f.chkClone->setChecked(true);
    f.onClone = [&](TCloneForm &clone) {
        // Polls every 20 ms until the clone window has listed its devices, then clicks Clone. Once
        // that click returns, rejecting the window closes it so the load can report completion.
        auto *poll = new QTimer(&clone);
        QObject::connect(poll, &QTimer::timeout, &clone, [&clone, poll] {
            if (!clone.listed())
                return;
            poll->stop();
            QTest::mouseClick(clone.btnClone, Qt::LeftButton);
            static_cast<QDialog &>(clone).reject();
        });
        poll->start(20);
    };
    c.prompts.answer(Ok, QStringLiteral("Format the Target"));
    c.prompts.answer(Ok, QStringLiteral("Are you sure you want to start cloning?"), QStringLiteral("vDuvo"));
    // The clone window's "Start Cloning" asks again before the first target is formatted.
    c.prompts.answer(Ok, QStringLiteral("Are you sure you want to start cloning?"), QStringLiteral("vDuvo"));
    c.prompts.answer(Ok, QStringLiteral("Cloning Completed!"));
    c.prompts.answer(Ok, QStringLiteral("Virtual Duvo File Loading Completed!"));
    QVERIFY(clickButton(&f, QStringLiteral("btnStartVDU")));
    QCOMPARE(c.prompts.pending(), 0);
    // The picker was handed index 1, the loaded target, as its source.
    QCOMPARE(excluded, 1);
    QCOMPARE(userContent(c.lab.instrument(2)), userContent(c.lab.instrument(0)));
    QVERIFY(c.lab.requests(0).empty());
}

void TestVduLoad::browserViewsAStoredProtocol()
{
    LoadLab c;
    QVERIFY2(c.lab.started(), c.lab.error().c_str());
    QVERIFY(writePackage(c.lab.address(0), c.path()));
    // QUICK gets an empty protocol text, which is used at the end of the test.
    QVERIFY(exec(c.path(), "update vfile_tbl set protocol='' where filename='QUICK';"));
    {
        // The real editor opens on the stored protocol (these short test texts are no cycler
        // protocol, so it says so first).
        TVDUBrowseForm b(nullptr, c.path());
        // Expected before the editor opens, because the short test protocols do not parse as
        // cycler XML.
        c.prompts.answer(Ok, QStringLiteral("Error parsing passed XML file!"));
        QString title;
        // Captures the editor's title and a screenshot, then rejects the editor 50 ms after it
        // opens.
        OnModal<TProtocolEditorForm> close([&](TProtocolEditorForm *e) {
            QTimer::singleShot(50, e, [&, e] {
                title = e->windowTitle();
                saveShot(*e, QStringLiteral("TProtocolEditorForm_view"));
                e->reject();
            });
        });
        QVERIFY(clickButton(&b, QStringLiteral("btnViewProtocol")));
        QVERIFY2(!title.isEmpty(), "the editor came up");
    }
    std::vector<std::pair<std::string, QString>> viewed;
    // Replaces the viewer hook. A protocol viewed from a file must carry no device flag, save
    // name, folder or IP.
    ProtocolViewing() = [&](QWidget *, const ProtocolView &view) {
        QVERIFY(!view.fromDevice && view.saveFileName.isEmpty() && view.folder.isEmpty() && view.ip.isEmpty());
        viewed.emplace_back(view.xml.toStdString(), view.name);
    };
    TVDUBrowseForm b(nullptr, c.path());
    QVERIFY(!b.loadFailed());
    // One row per stored file, the same 12 the package holds.
    QCOMPARE(b.ResultView1->topLevelItemCount(), 12);
    QVERIFY(b.btnViewProtocol->isEnabled());
    b.show();
    saveShot(b, QStringLiteral("TVDUBrowseForm"));
    // Selects the row whose first two columns match the folder and file; if several rows match,
    // the last one wins.
    auto select = [&](const QString &folder, const QString &file) {
        for (int i = 0; i < b.ResultView1->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = b.ResultView1->topLevelItem(i);
            if (it->text(0) == folder && it->text(1) == file)
                b.ResultView1->setCurrentItem(it);
        }
    };
    select(QStringLiteral("DATA"), QStringLiteral("PCR2"));
    QVERIFY(clickButton(&b, QStringLiteral("btnViewProtocol")));
    QCOMPARE(viewed.size(), size_t(1));
    // The viewed text is byte for byte the source instrument's stored protocol.
    QCOMPARE(viewed[0].first, *c.lab.instrument(0).protocol("DATA", "PCR2"));
    QCOMPARE(viewed[0].second, QStringLiteral("PCR2"));
    // An empty text opens nothing.
    select(QStringLiteral("TEST"), QStringLiteral("QUICK"));
    QVERIFY(clickButton(&b, QStringLiteral("btnViewProtocol")));
    QCOMPARE(viewed.size(), size_t(1));
    // The only box in the whole test is the parse error from the first block; the empty protocol
    // raised none.
    QCOMPARE(c.prompts.asked().size(), 1);
}

void TestVduLoad::refusedFileFormatsNothing_data()
{
    QTest::addColumn<QString>("damage");   // applied to a good file
    QTest::addColumn<QString>("name");     // the refused name
    QTest::addColumn<QString>("box");      // the window's error box
    // Normalised, this name is "../SYSTEM"; sent, it would reach the service protocols.
    QTest::newRow("folder") << "update vfolder_tbl set foldername='SYSTEM/../SYSTEM' where foldername='TEST';"
                            << "SYSTEM/../SYSTEM" << "Error during folder creation!";
    // A protocol file name that climbs out of its folder.
    QTest::newRow("protocol") << "update vfile_tbl set filename='../PCR2' where filename='PCR2';"
                              << "../PCR2" << "Error during file copying!";
}

void TestVduLoad::refusedFileFormatsNothing()
{
    QFETCH(QString, damage);
    QFETCH(QString, name);
    QFETCH(QString, box);
    LoadLab c;
    QVERIFY2(c.lab.started(), c.lab.error().c_str());
    QVERIFY(writePackage(c.lab.address(0), c.path()));
    QVERIFY(exec(c.path(), damage.toStdString()));
    const QByteArray before = sha(c.path());
    c.lab.clearRequests();
    TLoadVDUForm f(nullptr);
    QVERIFY(openAndPick(c, f, c.path()));
    // Two boxes in order: the name check first, then the window's error for the phase that
    // stopped.
    c.prompts.answer(Ok, QStringLiteral("The virtual Duvo data file holds an invalid name: ") + name,
                     QStringLiteral("vDuvo Error"));
    c.prompts.answer(Ok, box, QStringLiteral("vDuvo Error"));
    QVERIFY(clickButton(&f, QStringLiteral("btnStartVDU")));
    QCOMPARE(c.prompts.pending(), 0);
    // The action label shows the error state, and Start is enabled again for a retry.
    QCOMPARE(f.lblAction->text(), QStringLiteral("error..."));
    QVERIFY(f.btnStartVDU->isEnabled());
    // The lab recorded no requests at all, so the name check ran before any format or send.
    QVERIFY(c.lab.requests().empty());
    // The target's OLD folder survives, showing it was never formatted.
    QVERIFY(c.lab.instrument(1).folder("OLD").has_value());
    QCOMPARE(sha(c.path()), before);
}

// Each value is one way hostileFiles spoils the file; each _data row pairs it with the expected
// first box and the expected PackageCheck.
enum class Damage {
    NotSqlite, TruncatedHeader, TruncatedFirstPage, NoFileTable, RecursiveView, HotJournal, BadFolderName,
    BadFileName, LongFolderName, ControlCharacter, TooManyFolders, TooManyFilesInFolder, HugeProtocol, NullName,
    BlobName, IntegerProtocol, NoFolderRows, EmptyInfo, DotName, UnloadableProtocol
};
Q_DECLARE_METATYPE(Damage)

void TestVduLoad::hostileFiles_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("box");       // the first box's text (its start)
    QTest::addColumn<int>("check");         // the PackageCheck expected
    // The PackageCheck values are stored as int so they fit an int data column.
    const int info = int(PackageCheck::InfoFailed), folders = int(PackageCheck::FoldersFailed),
              files = int(PackageCheck::FilesFailed);
    QTest::newRow("not SQLite") << Damage::NotSqlite << "SQLite exception: 26" << info;
    QTest::newRow("truncated in the header") << Damage::TruncatedHeader << "SQLite exception: " << info;
    QTest::newRow("truncated in the first page") << Damage::TruncatedFirstPage << "SQLite exception: " << info;
    QTest::newRow("no file table") << Damage::NoFileTable << "SQLite exception: 1" << files;
    QTest::newRow("recursive view as file table") << Damage::RecursiveView << "SQLite exception: 1" << files;
    QTest::newRow("hot journal") << Damage::HotJournal << "SQLite exception: 8" << info;
    QTest::newRow("folder name with ..") << Damage::BadFolderName
                                         << "The virtual Duvo data file holds an invalid name: SYSTEM/../SYSTEM" << folders;
    QTest::newRow("file name with /") << Damage::BadFileName
                                      << "The virtual Duvo data file holds an invalid name: ../SERV1" << files;
    // ABCDEFGHIJKLM is 13 characters long.
    QTest::newRow("13-character folder") << Damage::LongFolderName
                                         << "The virtual Duvo data file holds an invalid name: ABCDEFGHIJKLM" << folders;
    QTest::newRow("control character") << Damage::ControlCharacter
                                       << "The virtual Duvo data file holds an invalid name: " << folders;
    // The seeded file holds two folders, and the damage adds 39 more, for 41.
    QTest::newRow("41 folder rows") << Damage::TooManyFolders << "SQLite exception: 18" << folders;
    // DATA already holds PCR1, and the damage adds 40 more files, for 41.
    QTest::newRow("41 files in a folder") << Damage::TooManyFilesInFolder << "SQLite exception: 18" << files;
    // hex() of a 1048576-byte zero blob gives 2097152 characters of text.
    QTest::newRow("2 MiB protocol") << Damage::HugeProtocol << "SQLite exception: 18" << files;
    QTest::newRow("NULL folder name") << Damage::NullName << "The virtual Duvo data file holds an invalid name: "
                                      << folders;
    QTest::newRow("blob folder name") << Damage::BlobName << "SQLite exception: 20" << folders;
    QTest::newRow("text protocol size") << Damage::IntegerProtocol << "SQLite exception: 20" << files;
    QTest::newRow("no folder rows") << Damage::NoFolderRows << "Information record not found!" << folders;
    QTest::newRow("no information row") << Damage::EmptyInfo << "Information record not found!" << info;
    QTest::newRow("folder named .") << Damage::DotName << "The virtual Duvo data file holds an invalid name: ."
                                    << folders;
    QTest::newRow("protocol no load takes")
        << Damage::UnloadableProtocol << "The virtual Duvo data file holds a protocol that cannot be loaded: DATA/PCR1"
        << files;
}

void TestVduLoad::hostileFiles()
{
    QFETCH(Damage, damage);
    QFETCH(QString, box);
    QFETCH(int, check);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h.vdu"));
    // Creates the empty schema that the fill statements below insert into.
    QVERIFY(CreateVirtualDataFile(path));
    std::string fill = "insert into vinfo_tbl (username,description,date,originalip,originaltype,originalname,"
                       "totalfolders,totalfiles,version) values ('u','d',46000.5,'1.2.3.4','DUVO 96','DU1',2,2,'1.0.0.0');"
                       "insert into vfolder_tbl (foldername,password,secure) values ('SYSTEM','',0),('DATA!','PW',1);"
                       "insert into vfile_tbl (foldername,filename,protocol,protocolsize) values "
                       "('SYSTEM','SERV1','<P/>',40),('DATA','PCR1','" + protocolText("PCR1") + "',44);";
    QVERIFY(exec(path, fill));
    // The undamaged file passes, so each case's failure comes from its damage alone.
    QVERIFY2(CheckPackage(path) == PackageCheck::Ok, "the undamaged file passes");
    switch (damage) {
    case Damage::NotSqlite: {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Overwrites the whole file with 8192 bytes of 'v'.
        f.write(QByteArray(8192, 'v'));
        break;
    }
    case Damage::TruncatedHeader:
    case Damage::TruncatedFirstPage:
        // 50 bytes cuts the file inside SQLite's 100-byte header; 1000 bytes keeps the header but
        // cuts the first page.
        QVERIFY(QFile::resize(path, damage == Damage::TruncatedHeader ? 50 : 1000));
        break;
    case Damage::NoFileTable:
        QVERIFY(exec(path, "drop table vfile_tbl;"));
        break;
    case Damage::RecursiveView:
        // The view's recursive query has no end, so any read that tries to drain it would never
        // finish; the 5-second check below bounds this case.
        QVERIFY(exec(path, "drop table vfile_tbl; create view vfile_tbl as with recursive c(x) as "
                           "(select 1 union all select x + 1 from c) select x as fileid, 'A' as foldername, "
                           "'B' as filename, '' as protocol, 0 as protocolsize from c;"));
        break;
    case Damage::HotJournal: {
        // A journal left by a writer that died in the middle of a transaction.
        sqlite3 *db = nullptr;
        QVERIFY(sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK);
        // cache_size=1 forces changed pages to spill into the database file during the
        // transaction, so the file holds uncommitted changes while the journal holds the
        // originals.
        QVERIFY(sqlite3_exec(db, "pragma cache_size=1; begin exclusive; update vfile_tbl set protocol="
                                 "hex(randomblob(3000)); insert into vfile_tbl (foldername, filename, protocol) "
                                 "select 'X', 'Y', hex(randomblob(4000)) from vfile_tbl;",
                             nullptr, nullptr, nullptr) == SQLITE_OK);
        // Both copies are taken while the transaction is still open; rollback would restore the
        // file and remove the journal.
        QVERIFY(QFile::copy(path + QStringLiteral("-journal"), path + QStringLiteral(".j")));
        QVERIFY(QFile::copy(path, path + QStringLiteral(".d")));
        sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        QVERIFY(QFile::remove(path));
        // Putting the copies in place leaves a half-written file next to its hot journal.
        QVERIFY(QFile::rename(path + QStringLiteral(".d"), path));
        QVERIFY(QFile::rename(path + QStringLiteral(".j"), path + QStringLiteral("-journal")));
        break;
    }
    case Damage::BadFolderName:
        QVERIFY(exec(path, "update vfolder_tbl set foldername='SYSTEM/../SYSTEM' where foldername='SYSTEM';"));
        break;
    case Damage::BadFileName:
        QVERIFY(exec(path, "update vfile_tbl set filename='../SERV1' where filename='SERV1';"));
        break;
    case Damage::LongFolderName:
        QVERIFY(exec(path, "update vfolder_tbl set foldername='ABCDEFGHIJKLM' where foldername='SYSTEM';"));
        break;
    case Damage::ControlCharacter:
        // char(10) puts a newline inside the name.
        QVERIFY(exec(path, "update vfolder_tbl set foldername='DA'||char(10)||'TA' where foldername='SYSTEM';"));
        break;
    case Damage::TooManyFolders:
        // x runs from 1 to 39, giving 39 inserted rows.
        QVERIFY(exec(path, "with recursive c(x) as (select 1 union all select x + 1 from c where x < 39) "
                           "insert into vfolder_tbl (foldername,password,secure) select 'F'||x,'',0 from c;"));
        break;
    case Damage::TooManyFilesInFolder:
        // x runs from 1 to 40, giving 40 inserted rows.
        QVERIFY(exec(path, "with recursive c(x) as (select 1 union all select x + 1 from c where x < 40) "
                           "insert into vfile_tbl (foldername,filename,protocol,protocolsize) "
                           "select 'DATA','P'||x,'<P/>',10 from c;"));
        break;
    case Damage::HugeProtocol:
        QVERIFY(exec(path, "update vfile_tbl set protocol=hex(zeroblob(1048576)) where filename='PCR1';"));
        break;
    case Damage::NullName:
        QVERIFY(exec(path, "update vfolder_tbl set foldername=NULL where foldername='SYSTEM';"));
        break;
    case Damage::BlobName:
        QVERIFY(exec(path, "update vfolder_tbl set foldername=x'44415441' where foldername='SYSTEM';"));
        break;
    case Damage::IntegerProtocol:
        // The protocolsize column receives a text value.
        QVERIFY(exec(path, "update vfile_tbl set protocolsize='big' where filename='PCR1';"));
        break;
    case Damage::NoFolderRows:
        QVERIFY(exec(path, "delete from vfolder_tbl;"));
        break;
    case Damage::EmptyInfo:
        QVERIFY(exec(path, "delete from vinfo_tbl;"));
        break;
    case Damage::DotName:
        QVERIFY(exec(path, "update vfolder_tbl set foldername='.' where foldername='SYSTEM';"));
        break;
    case Damage::UnloadableProtocol:
        QVERIFY(exec(path, "update vfile_tbl set protocol='<P>1</P>' where filename='PCR1';"));
        break;
    }
    const QByteArray before = sha(path);
    // A missing journal hashes to empty, so cases without a journal compare empty with empty.
    const QByteArray journalBefore = sha(path + QStringLiteral("-journal"));
    ScriptedPrompts prompts;
    // No answers are scripted; the boxes the checks show are read back through asked().
    prompts.setLenient(true);
    QElapsedTimer clock;
    clock.start();
    const PackageCheck result = CheckPackage(path);
    std::vector<PackageFileRow> listed;
    const bool browsed = ListPackageFiles(path, listed);
    // Both calls together must finish within 5 seconds; this bounds the recursive-view case.
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(int(result), check);
    QVERIFY(!prompts.asked().isEmpty());
    QVERIFY2(prompts.asked().first().text.startsWith(box), qPrintable(prompts.asked().first().text));
    QCOMPARE(prompts.asked().first().title, QStringLiteral("vDuvo Error"));
    // A protocol the load refuses can still be browsed and viewed; any other damage to the file
    // rows stops the browser too.
    if (check == int(PackageCheck::FilesFailed))
        QCOMPARE(browsed, damage == Damage::UnloadableProtocol);
    // Neither check changed the file or the journal. An ordinary read-write open would roll the
    // hot journal back and alter both.
    QCOMPARE(sha(path), before);
    QCOMPARE(sha(path + QStringLiteral("-journal")), journalBefore);
}

void TestVduLoad::dateText_data()
{
    QTest::addColumn<double>("date");
    QTest::addColumn<bool>("shown");
    // The fraction .25 of a day is six hours, matching QTime(6, 0) below.
    QTest::newRow("a day in 2025") << 45800.25 << true;
    QTest::newRow("1e300") << 1e300 << false;
    QTest::newRow("not a number") << std::nan("") << false;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << false;
    // A day count far enough below zero to fall before the year 1.
    QTest::newRow("before the year 1") << -700000.0 << false;
    QTest::newRow("31 December 9999") << 2958465.5 << true;
}

void TestVduLoad::dateText()
{
    QFETCH(double, date);
    QFETCH(bool, shown);
    const QString text = PackageDateText(date);
    // Values that cannot be shown as a date come back as "-".
    QCOMPARE(text != QStringLiteral("-"), shown);
    // Only the first row's exact text is checked: the system locale's short date and long time,
    // joined by one space.
    if (date == 45800.25) {
        const QLocale l = QLocale::system();
        QCOMPARE(text, l.toString(QDate(2025, 5, 23), QLocale::ShortFormat) + QLatin1Char(' ')
                           + l.toString(QTime(6, 0), QLocale::LongFormat));
    }
}

QTEST_MAIN(TestVduLoad)
#include "tst_vdu_load.moc"
