// Writing a virtual data file from a simulated source (127.0.212.0/24): the rows as SQLite
// holds them, and the chosen file that only a complete run replaces.

#include "mainwindow/forms/AreaWindows.h"
#include "maintenance/forms/TCreateVDUForm.h"
#include "maintenance/forms/TVDUInfoForm.h"
#include "link/CommandDocs.h"
#include "link/NetExchange.h"
#include "mainwindow/shell/ShellWindows.h"
#include "GuiTest.h"
#include "MaintenanceLab.h"
#include "ScriptedPrompts.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace duvo;
using namespace duvo::test;

namespace {

// Drives the virtual-file creation window against one simulated instrument and checks what lands
// on disk. CreateLab holds the setup each test needs: the simulated lab, a workstation device list
// whose default folder is a temporary directory, scripted prompt answers, and a device-picker
// override. Each test builds a CreateLab, opens TCreateVDUForm, picks the source, scripts the save
// path and the message boxes, and uses a Details helper that fills the details window when it
// appears. Results are read back in two ways: rows() runs a query over a read-only SQLite
// connection, and sha() hashes a file, returning empty if the file cannot be opened, so a test can
// show the file did not change.
QByteArray sha(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Rows of one query as texts joined with '|'.
QStringList rows(const QString &path, const char *sql)
{
    // Returns an empty list if the open or the prepare fails, so a comparison against expected
    // rows fails instead of crashing.
    QStringList out;
    sqlite3 *db = nullptr;
    // Read-only, so querying the result can never alter the file under test.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                QStringList cols;
                // Each row becomes one string; a folder row with an empty password reads, for
                // example, "SHARED||text|0".
                for (int i = 0; i < sqlite3_column_count(st); ++i) {
                    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
                    // NULL is written as "<null>" so it cannot be confused with empty text, which
                    // leaves nothing between the bars.
                    cols << (t ? QString::fromUtf8(t) : QStringLiteral("<null>"));
                }
                out << cols.join(QLatin1Char('|'));
            }
        }
        // Runs whether or not the prepare succeeded; finalizing a null statement does nothing.
        sqlite3_finalize(st);
    }
    // Closed even when the open failed, because SQLite can hand back a handle that still needs
    // releasing.
    sqlite3_close(db);
    return out;
}

struct CreateLab {
    // One simulated instrument, index 0, serves as the source.
    SimulatedLab lab{"127.0.212", 1};
    Workstation ws;
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    CreateLab()
    {
        fillSource(lab.instrument(0));
        fillDeviceList(ws, lab);
        // The trailing slash lets the form append a file name directly to the default folder.
        ws.FDefaultFolder = dir.path() + QLatin1Char('/');
        // Only the source-device caption gets an answer (index 0). Any other picker caption gets
        // -1 and false, as if the user had cancelled.
        DevicePicking() = [](QWidget *, int *index, int, const QString &caption) {
            *index = caption == QStringLiteral("Select Source Device") ? 0 : -1;
            return *index >= 0;
        };
    }
    ~CreateLab() { DevicePicking() = previous; }
    // Members are initialised before the constructor body runs, so this captures the shell's
    // picker before the body replaces it; the destructor puts it back.
    DevicePicker previous = DevicePicking();
    QString path() const { return dir.filePath(QStringLiteral("lab.vdu")); }
    // Leaves only what a run must leave in the folder: no building file.
    QStringList leftovers() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

// Fills the details window when it comes up and presses OK.
struct Details : OnModal<TVDUInfoForm> {
    // OnModal runs the lambda when the details window opens modally. The zero-delay timer defers
    // the input until the modal loop is running. The user name is typed with keyClicks so the
    // edit's own length limit applies, while the description is set directly. The before callback
    // runs just ahead of OK; the failure case uses it to remove the building file.
    explicit Details(const QString &user = {}, const QString &text = {}, std::function<void()> before = {})
        : OnModal<TVDUInfoForm>([=](TVDUInfoForm *w) {
              QTimer::singleShot(0, w, [=] {
                  QTest::keyClicks(w->edtUserName, user);
                  w->edtDescription->setText(text);
                  if (before)
                      before();
                  QTest::mouseClick(w->btnOk, Qt::LeftButton);
              });
          })
    {
    }
};

} // namespace

class TestVduCreate : public QObject {
    Q_OBJECT
private slots:
    // Installs the shell windows once for every test in the run.
    void initTestCase() { duvo::InstallShellWindows(); }
    void writesTheRows();
    void cancelOrFailureKeepsTheChosenFile_data();
    void cancelOrFailureKeepsTheChosenFile();
    void formatSourceAfterAWholeFile();
};

void TestVduCreate::writesTheRows()
{
    CreateLab c;
    QVERIFY2(c.lab.started(), c.lab.error().c_str());
    // The instrument answers a request for DATA/PCR2 with a reply named DATA/PCR9, so the stored
    // rows must follow the reply's names rather than the requested ones.
    c.lab.instrument(0).setProtocolReplyNames("DATA", "PCR2", "DATA", "PCR9");
    TCreateVDUForm f(nullptr);
    f.show();
    QVERIFY(clickButton(&f, QStringLiteral("btnSource")));
    QCOMPARE(f.lblFolders->text(), QStringLiteral("5"));
    QCOMPARE(f.lblIP->text(), QString::fromStdString(c.lab.address(0)));
    // The save path and completion box are scripted before Start, because the run asks for them
    // while clickButton has not yet returned.
    c.prompts.answerPath(c.path());
    c.prompts.answer(Ok, QStringLiteral("Virtual Duvo File Creation Completed!"), QStringLiteral("virtual Duvo"));
    Details details(QString(70, QLatin1Char('x')));  // more than 35 characters cannot be typed
    QVERIFY(clickButton(&f, QStringLiteral("btnStartVDU")));
    // Zero pending answers means every scripted prompt was actually asked.
    QCOMPARE(c.prompts.pending(), 0);
    saveShot(f, QStringLiteral("TCreateVDUForm"));

    // The information row, with the date as a local day count since 30 December 1899.
    const QStringList info = rows(c.path(), "select infoid, username, description, originalip, originaltype, "
                                            "originalname, totalfolders, totalfiles, version, "
                                            "abs(date - (julianday('now','localtime') - 2415018.5)) < 1e-4 "
                                            "from vinfo_tbl;");
    // Expected values: infoid 1; the 70 typed x's cut to 35; the form's default description when
    // none is given; 5 folders; 12 files; and a final 1, meaning the stored day count lies within
    // 1e-4 of a day (about 8.6 seconds) of now.
    QCOMPARE(info, QStringList{QStringLiteral("1|%1|virtual Duvo data file|%2|DUVO 96|DU100000|5|12|1.0.0.0|1")
                                   .arg(QString(35, QLatin1Char('x')), QString::fromStdString(c.lab.address(0)))});
    // Empty passwords are stored as empty text, not NULL; only DATA is secure and keeps its
    // password.
    QCOMPARE(rows(c.path(), "select foldername, password, typeof(password), secure from vfolder_tbl order by folderid;"),
             (QStringList{"SYSTEM||text|0", "SHARED||text|0", "RECENT||text|0", "DATA|ABCDEFGHIJKLMN|text|1",
                          "TEST||text|0"}));
    // Rows under the reply's names, protocolsize the length of the whole reply.
    TcpClient client;
    std::string reply;
    // Fetches the same protocol directly so its full reply length can be compared with what was
    // stored.
    QVERIFY(SendNetCommand(client, c.lab.address(0), GetProtocol_doc("DATA", "PCR2"), reply));
    const QStringList pcr2 = rows(c.path(), "select protocol = protocolsize, protocolsize, length(protocol) "
                                            "from vfile_tbl where foldername='DATA' and filename='PCR9';");
    QCOMPARE(pcr2.size(), 1);
    // protocolsize records the length of the whole reply, while the stored protocol text is
    // strictly shorter than that reply.
    QCOMPARE(pcr2.first().section(QLatin1Char('|'), 1, 1).toLongLong(), qint64(reply.size()));
    QVERIFY(pcr2.first().section(QLatin1Char('|'), 2, 2).toLongLong() < qint64(reply.size()));
    // Twelve rows, matching totalfiles in the information row.
    QCOMPARE(rows(c.path(), "select count(*) from vfile_tbl;"), QStringList{"12"});
    // No index, view or trigger is left beside the three tables.
    QCOMPARE(rows(c.path(), "select type, name from sqlite_master order by name;"),
             (QStringList{"table|vfile_tbl", "table|vfolder_tbl", "table|vinfo_tbl"}));
    QCOMPARE(rows(c.path(), "pragma auto_vacuum;"), QStringList{"1"});
    // Only the finished file remains; no building or journal file is left behind.
    QCOMPARE(c.leftovers(), QStringList{"lab.vdu"});
}

// Ways a run can end early: Cancel during either phase, Cancel at the retrieve question, or a
// write that fails.
enum class Stop { FolderPhase, FilePhase, RetrieveQuestion, FailedWrite };
Q_DECLARE_METATYPE(Stop)

void TestVduCreate::cancelOrFailureKeepsTheChosenFile_data()
{
    QTest::addColumn<Stop>("stop");
    QTest::newRow("cancel among the folders") << Stop::FolderPhase;
    QTest::newRow("cancel among the files") << Stop::FilePhase;
    QTest::newRow("Cancel to a retrieve question") << Stop::RetrieveQuestion;
    QTest::newRow("a failed write") << Stop::FailedWrite;
}

void TestVduCreate::cancelOrFailureKeepsTheChosenFile()
{
    QFETCH(Stop, stop);
    CreateLab c;
    QVERIFY2(c.lab.started(), c.lab.error().c_str());
    {
        // An existing file at the chosen path that an unfinished run must leave byte for byte.
        QFile old(c.path());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the only copy of last week's instrument");
    }
    const QByteArray before = sha(c.path());
    TCreateVDUForm f(nullptr);
    // Format is ticked so the test can show that no Format command follows an unfinished run.
    f.chkFormat->setChecked(true);
    f.show();
    QVERIFY(clickButton(&f, QStringLiteral("btnSource")));
    c.prompts.answerPath(c.path());
    std::function<void()> beforeOk;
    QTimer poll;
    const QString phase = stop == Stop::FolderPhase ? QStringLiteral("creating virtual folders...")
                                                    : QStringLiteral("copying virtual files...");
    if (stop == Stop::FolderPhase || stop == Stop::FilePhase) {
        // For FolderPhase, Cancel is clicked only while the folder text shows. For FilePhase, it
        // is clicked on the file text or any "retrieving" text. Checking that the button is
        // enabled avoids clicking while it is inactive.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (f.lblAction->text() == phase || f.lblAction->text().startsWith(QStringLiteral("retrieving")))
                if (f.btnCancel->isEnabled() && (stop == Stop::FilePhase || f.lblAction->text() == phase))
                    QTest::mouseClick(f.btnCancel, Qt::LeftButton);
        });
        // A zero-interval timer fires on every pass of the event loop, including the nested loops
        // that run inside clickButton.
        poll.start(0);
    } else if (stop == Stop::RetrieveQuestion) {
        duvosim::SimFault err{duvosim::FaultKind::ErrorReply, "GetProtocol", 4, "Read error"};
        // A count of 1 limits the fault to a single GetProtocol reply.
        err.count = 1;
        c.lab.addFault(0, err);
        // The error box comes first; the question that follows is then answered Cancel.
        c.prompts.answer(Ok, QStringLiteral("Read error"), QStringLiteral("Error GetProtocol"));
        c.prompts.answer(Cancel, QStringLiteral("There was an error retrieving "));
    } else {
        // The file being written disappears: its rows cannot be written.
        beforeOk = [&] {
            for (const QString &name : QDir(c.dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden))
                QFile::remove(c.dir.filePath(name));
        };
        // That failure must surface as a SQLite exception box.
        c.prompts.answer(Ok, QStringLiteral("SQLite exception: "), QStringLiteral("vDuvo Error"));
    }
    // beforeOk is empty except in the failed-write case; Details skips an empty callback.
    Details details({}, {}, beforeOk);
    QVERIFY(clickButton(&f, QStringLiteral("btnStartVDU")));
    // Stopped so the timer cannot click anything after the run has returned.
    poll.stop();
    QCOMPARE(c.prompts.pending(), 0);
    // No completion box, no format question, nothing formatted.
    for (const PromptRequest &r : c.prompts.asked()) {
        QVERIFY(!r.text.contains(QStringLiteral("Completed")));
        QVERIFY(!r.text.contains(QStringLiteral("Format")));
    }
    // No Format command reached the instrument in any case.
    for (const auto &e : c.lab.requests(0))
        QVERIFY(e.command != "Format");
    QCOMPARE(sha(c.path()), before);
    QCOMPARE(c.leftovers(), QStringList{"lab.vdu"});
    // Start is enabled again, so the user can retry after the stop.
    QVERIFY(f.btnStartVDU->isEnabled());
}

void TestVduCreate::formatSourceAfterAWholeFile()
{
    CreateLab c;
    QVERIFY2(c.lab.started(), c.lab.error().c_str());
    TCreateVDUForm f(nullptr);
    f.chkFormat->setChecked(true);
    f.show();
    QVERIFY(clickButton(&f, QStringLiteral("btnSource")));
    c.prompts.answerPath(c.path());
    c.prompts.answer(Ok, QStringLiteral("Virtual Duvo File Creation Completed!"));
    // The format question is asked only after the completion box, once a whole file exists.
    c.prompts.answer(Ok, QStringLiteral("Are you sure you want to Proceed and Format the Source Duvo Flash Drive?"),
                     QStringLiteral("Format Duvo"));
    Details details(QStringLiteral("Ana"), QStringLiteral("Before service"));
    QVERIFY(clickButton(&f, QStringLiteral("btnStartVDU")));
    QCOMPARE(c.prompts.pending(), 0);
    // The last request the source received is exactly the Format command document.
    QCOMPARE(c.lab.requests(0).back().bytes, Format_doc());
    // After formatting, every source label is reset to "-".
    for (QLabel *l : {f.lblType, f.lblName, f.lblIP, f.lblFolders, f.lblFiles, f.lblAction, f.lblDetail})
        QCOMPARE(l->text(), QStringLiteral("-"));
    // Start stays disabled until a new source is picked.
    QVERIFY(!f.btnStartVDU->isEnabled());
    // The typed user name and description are stored unchanged.
    QCOMPARE(rows(c.path(), "select username, description from vinfo_tbl;"), QStringList{"Ana|Before service"});
}

QTEST_MAIN(TestVduCreate)
#include "tst_vdu_create.moc"
