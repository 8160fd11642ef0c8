// The copy manager's pane model and copy run, and the load-from-disk run, against simulated
// instruments (127.0.200.0/24): items and their texts, the requests a run sends to the to
// instrument, the exact skipped-files report, the questions after failures and the cancel
// check points.

#include "protocols/DeviceFileOperations.h"
#include "protocols/DiskProtocolList.h"
#include "protocols/ProtocolCopyRun.h"
#include "protocols/ProtocolFile.h"
#include "protocols/ProtocolLoadRun.h"
#include "protocols/ProtocolPane.h"
#include "link/CppSQLite3.h"
#include "link/NetExchange.h"
#include "ProtocolTexts.h"
#include "RequestSummary.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "TestFolders.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace duvo;
using namespace duvo::test;

namespace {

// Address prefix for this file's simulated instruments.
const char *const Base = "127.0.200";

// The requests of instrument k that change it (loads, deletes, folders, passwords).
QStringList changes(SimulatedLab &sim, int k)
{
    // Reads such as listings, GetProtocol and GetAttrValue are left out, so the list shows only
    // what the run wrote.
    QStringList out;
    for (const auto &e : sim.requests(k)) {
        const std::string &c = e.command;
        if (c == "LoadProtocol" || c == "DelFile" || c == "Md" || c == "Rd" || c == "SetAttrValue")
            out << RequestSummary(e);
    }
    return out;
}

// A fixed clock handed to the run as run.now. The report header contains the date and time, so
// this makes it identical on every run and exactly comparable.
QDateTime fixedStart() { return QDateTime(QDate(2026, 3, 9), QTime(7, 5, 3)); }

// The text expected at showReport: the header for fixedStart plus the given lines, passed through
// ReportText.
QString report(const QStringList &lines)
{
    return ReportText(SkippedReportHeader(fixedStart()) + lines);
}

// Source (instrument 0): the secure folder DATA (AB12) with PCR1, PCR2; OPEN with PCR3, pcr4.
// Target (instrument 1): OPEN with PCR3 (its own text); OTHER with PCR9.
struct CopyLab {
    // Members are built in declaration order. client therefore exists before ops uses it, and ops
    // and job exist before run is built from them; reordering these lines would hand uninitialised
    // objects on.
    SimulatedLab sim{Base, 2};
    TcpClient client;
    DeviceFileOperations ops{client};
    WholeInstrumentJob job;
    ProtocolPaneModel sourcePane, targetPane;
    ProtocolCopyRun run{ops, job};
    // What the run's hooks report back: every status text, every report shown, and how many times
    // the run asked to close the window.
    QStringList statuses, reports;
    int closes = 0;

    CopyLab()
    {
        client.setTimeout(3000);
        auto &a = sim.instrument(0);
        a.makeFolder("DATA", "AB12");
        a.makeFolder("OPEN");
        a.putProtocol("DATA", "PCR1", CyclerDocument("PCR1", 1));
        a.putProtocol("DATA", "PCR2", CyclerDocument("PCR2", 2));
        a.putProtocol("OPEN", "PCR3", CyclerDocument("PCR3", 3));
        a.putProtocol("OPEN", "pcr4", CyclerDocument("pcr4", 4));
        auto &b = sim.instrument(1);
        b.makeFolder("OPEN");
        // The target has its own PCR3 (text 33) in OPEN, so a skip keeps it and an overwrite must
        // replace it. OTHER exists only on the target.
        b.putProtocol("OPEN", "PCR3", CyclerDocument("PCR3", 33));
        b.makeFolder("OTHER");
        b.putProtocol("OTHER", "PCR9", CyclerDocument("PCR9", 9));
        // The run copies from the source pane's instrument 0 to the target pane's instrument 1.
        run.source = {&sourcePane, ip(0)};
        run.target = {&targetPane, ip(1)};
        run.now = fixedStart;
        run.hooks.status = [this](const QString &s) { statuses << s; };
        run.hooks.showReport = [this](const QString &r) { reports << r; };
        run.hooks.closeWindow = [this] { ++closes; };
    }
    QString ip(int k) const { return QString::fromStdString(sim.address(k)); }
    // Checks each named row. QVERIFY2 returns from check only, so a missing name fails the test
    // and leaves the later names unchecked.
    void check(ProtocolPaneModel &pane, const QStringList &names)
    {
        for (const QString &n : names) {
            const int i = FindListItem(pane.markups(), n);
            QVERIFY2(i >= 0, qPrintable(n));
            pane.setChecked(i, true);
        }
    }
};

} // namespace

class TestCopyRun : public QObject {
    Q_OBJECT
private slots:
    // ---- pane model ----------------------------------------------------------------------

    void itemsEscapeNamesAndGiveThemBack_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        QTest::newRow("root folder") << RootFolderItem("DATA") << "DATA";
        // The secure marker "!" and everything after the first one are dropped from the shown
        // text.
        QTest::newRow("secure folder cut at the first !") << FolderItemFor("DATA!XYZ!2") << "DATA";
        QTest::newRow("markup in a name") << ProtocolFileItem("<B>X&amp;") << "<B>X&amp;";
        QTest::newRow("quote and entity") << ProtocolFileItem("A\"&nbsp;") << "A\"&nbsp;";
        QTest::newRow("parent") << ParentFolderItem() << "..";
    }
    // Every item gives its plain name back, and a "<B>" in a name never appears as markup in the
    // item.
    void itemsEscapeNamesAndGiveThemBack()
    {
        QFETCH(QString, item);
        QFETCH(QString, text);
        QCOMPARE(ListItemPlainText(item), text);
        QVERIFY(!item.contains(QStringLiteral("<B>")));
    }

    void secureItemUsesItsPictureAndParentIsAHeader()
    {
        QCOMPARE(FolderItemFor("DATA!"),
                 QStringLiteral("<IMG src=\"folder_information_ico\" align=\"bottom\"><ind x=\"24\">DATA"));
        QCOMPARE(RootFolderItem("OPEN"), QStringLiteral("<IMG src=\"folder_ico\" align=\"bottom\"><ind x=\"24\">OPEN"));
        QCOMPARE(ProtocolFileItem("P"), QStringLiteral("<IMG src=\"document_ico\" align=\"bottom\"><ind x=\"24\">P"));
        ProtocolPaneModel pane;
        pane.addItem(ParentFolderItem(), true);
        pane.addItem(ProtocolFileItem("P"));
        // The parent row, added as a header, is not checkable and refuses a check, while file rows
        // take one.
        QVERIFY(!(pane.flags(pane.index(0)) & Qt::ItemIsUserCheckable));
        QVERIFY(!pane.setData(pane.index(0), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(pane.setData(pane.index(1), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(pane.isChecked(1));
        // setAllHeaders(true) also applies to rows added afterwards.
        pane.setAllHeaders(true);
        pane.addItem(ProtocolFileItem("Q"));
        QVERIFY(pane.isHeader(2));
    }

    void listingsFillThePane()
    {
        CopyLab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        ListPaneRoot(lab.sourcePane, lab.ops, lab.ip(0));
        QStringList names;
        for (int i = 0; i < lab.sourcePane.count(); ++i)
            names << lab.sourcePane.itemText(i);
        // RECENT is left out; DATA is secure and shows without its marker.
        QCOMPARE(names, (QStringList{"SYSTEM", "SHARED", "DATA", "OPEN"}));
        // Row 2, DATA, uses the secure-folder picture.
        QVERIFY(lab.sourcePane.itemMarkup(2).contains(QStringLiteral("folder_information_ico")));
        QCOMPARE(lab.sourcePane.selected(), 0);
        QCOMPARE(lab.sourcePane.folderText(), QStringLiteral("/"));
        // Opening needs a selected root folder.
        lab.sourcePane.setSelected(3);
        // Row 3 is OPEN, so the folder opened holds "..", PCR3 and pcr4.
        QVERIFY(OpenPaneFolder(lab.sourcePane, lab.ops, lab.ip(0)));
        QCOMPARE(lab.sourcePane.folderText(), QStringLiteral("/OPEN"));
        QCOMPARE(lab.sourcePane.itemText(0), QStringLiteral(".."));
        QVERIFY(lab.sourcePane.isHeader(0));
        QCOMPARE(lab.sourcePane.itemText(2), QStringLiteral("pcr4"));
        QVERIFY(!OpenPaneFolder(lab.sourcePane, lab.ops, lab.ip(0)));  // already in a folder
        // The folder text as given when it holds a "/".
        ShowPaneFolder(lab.sourcePane, lab.ops, lab.ip(0), "/DATA");
        QCOMPARE(lab.sourcePane.folderText(), QStringLiteral("/DATA"));
        // The three rows are "..", PCR1 and PCR2.
        QCOMPARE(lab.sourcePane.count(), 3);
    }

    // A folder shown again with rows kept: the pane ends exactly as after a fresh listing
    // (items, texts, header flags, no checks, item 0 selected), only the rows that changed are
    // removed or inserted, and a pane showing something else is listed afresh.
    void showingAFolderAgainKeepsTheRowsThatStay_data()
    {
        QTest::addColumn<QStringList>("before");  // files shown first ("/" for a root listing)
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("kept");            // rows that must survive, counted from the top
        QTest::newRow("one more at the end") << QStringList{"A", "B"} << QStringList{"A", "B", "C"} << 3;
        QTest::newRow("one more inside") << QStringList{"A", "C"} << QStringList{"A", "B", "C"} << 2;
        QTest::newRow("one gone") << QStringList{"A", "B", "C"} << QStringList{"A", "C"} << 2;
        QTest::newRow("all new") << QStringList{"A", "B"} << QStringList{"X", "Y", "Z"} << 1;
        QTest::newRow("emptied") << QStringList{"A", "B"} << QStringList{} << 1;
        QTest::newRow("same") << QStringList{"A&B", "<C>"} << QStringList{"A&B", "<C>"} << 3;
        QTest::newRow("from the root") << QStringList{"/"} << QStringList{"A"} << 0;
    }

    void showingAFolderAgainKeepsTheRowsThatStay()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, kept);
        const auto items = [](const QStringList &names) {
            QStringList out;
            for (const QString &n : names)
                out << ProtocolFileItem(n);
            return out;
        };
        ProtocolPaneModel pane, fresh;
        // "/" starts the pane from a root listing of two folders without a parent entry; any other
        // value starts it from ".." and the before files.
        if (before == QStringList{"/"}) {
            pane.addItems({RootFolderItem(QStringLiteral("DATA")), RootFolderItem(QStringLiteral("OPEN"))});
        } else {
            pane.addItem(ParentFolderItem(), true);
            pane.addItems(items(before));
        }
        // The last row is selected and every row checked, so the test sees showItems clear both.
        pane.setSelected(pane.count() - 1);
        for (int i = 0; i < pane.count(); ++i)
            pane.setChecked(i, true);
        // Persistent indexes follow rows that survive a change. A removed row's index turns
        // invalid, and a model reset invalidates all of them.
        QList<QPersistentModelIndex> rows;
        for (int i = 0; i < pane.count(); ++i)
            rows << QPersistentModelIndex(pane.index(i));
        QSignalSpy resets(&pane, &QAbstractItemModel::modelReset);

        pane.showItems(ParentFolderItem(), items(after));

        // fresh is what a plain listing of after would give, and serves as the reference for pane.
        fresh.clear();
        fresh.addItem(ParentFolderItem(), true);
        fresh.addItems(items(after));
        fresh.setSelected(0);
        QCOMPARE(pane.markups(), fresh.markups());
        for (int i = 0; i < fresh.count(); ++i) {
            QCOMPARE(pane.itemText(i), fresh.itemText(i));
            QCOMPARE(pane.isHeader(i), fresh.isHeader(i));
            QVERIFY(!pane.isChecked(i));
        }
        QCOMPARE(pane.selected(), 0);
        // Only the row that starts from the root, where kept is 0, may reset the model; every
        // other case must change rows in place. For example, "one more inside" goes from "..", A,
        // C to "..", A, B, C, so ".." and A, the first 2 rows, must keep their indexes.
        QCOMPARE(resets.size(), kept == 0 ? 1 : 0);
        for (int i = 0; i < kept; ++i)
            QVERIFY2(rows.at(i).isValid(), qPrintable(QString::number(i)));
    }

    // ---- the copy table ------------------------------------------------------------------

    void copyTable_data()
    {
        QTest::addColumn<bool>("skip");
        QTest::addColumn<QString>("fromFolder");   // "/" folder copy, else the folder shown
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QString>("toFolder");     // where the to pane stands
        QTest::addColumn<QStringList>("writes");   // the to instrument's changing requests
        QTest::addColumn<QStringList>("reportLines");
        QTest::addColumn<QString>("toFolderAfter");

        // DATA is missing on the target, so it is made with its password AB12 and both of its
        // files are loaded. OPEN exists, so PCR3 is skipped and only pcr4 is loaded, and SHARED's
        // DEFAULT is skipped too. The report lists SHARED before OPEN, the order of the pane
        // rather than of checked.
        QTest::newRow("folders, skip, to at the root")
            << true << "/" << QStringList{"DATA", "OPEN", "SHARED"} << "/"
            << QStringList{"Md DATA", "SetAttrValue DATA password AB12", "LoadProtocol DATA PCR1",
                           "LoadProtocol DATA PCR2", "LoadProtocol OPEN pcr4"}
            << QStringList{"SHARED    DEFAULT", "OPEN    PCR3"} << "/";
        // With overwrite, the existing PCR3 is deleted before its load, SHARED sends nothing and
        // nothing is reported. The target pane stood in OTHER but ends at the root.
        QTest::newRow("folders, overwrite, to in a folder")
            << false << "/" << QStringList{"OPEN", "SHARED"} << "/OTHER"
            << QStringList{"DelFile OPEN/PCR3", "LoadProtocol OPEN PCR3", "LoadProtocol OPEN pcr4"}
            << QStringList{} << "/";
        // A file copy into the root makes the source's folder first, with its password, and leaves
        // the target pane in /DATA.
        QTest::newRow("files, skip, to at the root (folder made)")
            << true << "/DATA" << QStringList{"PCR2"} << "/"
            << QStringList{"Md DATA", "SetAttrValue DATA password AB12", "LoadProtocol DATA PCR2"}
            << QStringList{} << "/DATA";
        // With the same folder on both sides and skip on, PCR3 already exists there, so only pcr4
        // goes and PCR3 is reported.
        QTest::newRow("files, skip, to in F")
            << true << "/OPEN" << QStringList{"PCR3", "pcr4"} << "/OPEN"
            << QStringList{"LoadProtocol OPEN pcr4"} << QStringList{"OPEN    PCR3"} << "/OPEN";
        // OTHER has no PCR3, so with overwrite both files load and nothing is deleted. The loads
        // name OTHER, the folder the target pane stands in.
        QTest::newRow("files, overwrite, to in G")
            << false << "/OPEN" << QStringList{"PCR3", "pcr4"} << "/OTHER"
            << QStringList{"LoadProtocol OTHER PCR3", "LoadProtocol OTHER pcr4"} << QStringList{} << "/OTHER";
        QTest::newRow("files, overwrite, to in F")
            << false << "/OPEN" << QStringList{"PCR3"} << "/OPEN"
            << QStringList{"DelFile OPEN/PCR3", "LoadProtocol OPEN PCR3"} << QStringList{} << "/OPEN";
        // SHARED's DEFAULT is never written, not even with overwrite.
        QTest::newRow("reserved names, overwrite")
            << false << "/SHARED" << QStringList{"DEFAULT"} << "/"
            << QStringList{} << QStringList{} << "/SHARED";
    }
    void copyTable()
    {
        QFETCH(bool, skip);
        QFETCH(QString, fromFolder);
        QFETCH(QStringList, checked);
        QFETCH(QString, toFolder);
        QFETCH(QStringList, writes);
        QFETCH(QStringList, reportLines);
        QFETCH(QString, toFolderAfter);

        CopyLab lab;
        QVERIFY2(lab.sim.started(), lab.sim.error().c_str());
        // Nothing is queued, and the test expects no box to be asked at all.
        ScriptedPrompts prompts;  // no box may come
        if (fromFolder == QLatin1String("/"))
            ListPaneRoot(lab.sourcePane, lab.ops, lab.ip(0));
        else
            ShowPaneFolder(lab.sourcePane, lab.ops, lab.ip(0), fromFolder);
        if (toFolder == QLatin1String("/"))
            ListPaneRoot(lab.targetPane, lab.ops, lab.ip(1));
        else
            ShowPaneFolder(lab.targetPane, lab.ops, lab.ip(1), toFolder);
        lab.check(lab.sourcePane, checked);
        // Only the run's own requests are kept for comparison.
        lab.sim.clearRequests();

        lab.run.Copy(true, skip);

        QCOMPARE(changes(lab.sim, 1), writes);
        QVERIFY(changes(lab.sim, 0).isEmpty());
        // FSkippedReport always starts with the header, even when no line follows. showReport is
        // expected only when skipping produced lines.
        QCOMPARE(lab.run.FSkippedReport.join(QLatin1Char('\n')),
                 (SkippedReportHeader(fixedStart()) + reportLines).join(QLatin1Char('\n')));
        QCOMPARE(lab.reports, reportLines.isEmpty() || !skip ? QStringList{} : QStringList{report(reportLines)});
        // After a complete run no source row is checked, the run never asks to close the window,
        // and its last status is an empty string.
        QVERIFY(!lab.sourcePane.anyChecked());
        QCOMPARE(lab.targetPane.folderText(), toFolderAfter);
        QCOMPARE(lab.closes, 0);
        QCOMPARE(prompts.asked().size(), 0);
        QCOMPARE(lab.statuses.last(), QString());
    }

    void fileCopyToAnotherFolderNamesBothInTheStatus()
    {
        CopyLab lab;
        QVERIFY(lab.sim.started());
        ScriptedPrompts prompts;
        ShowPaneFolder(lab.sourcePane, lab.ops, lab.ip(0), "/OPEN");
        ShowPaneFolder(lab.targetPane, lab.ops, lab.ip(1), "/OTHER");
        lab.check(lab.sourcePane, {"pcr4"});
        lab.run.CopyFiles(true, true);
        // A copy into a different folder names both the source folder and the target folder in the
        // status.
        QVERIFY(lab.statuses.contains(QStringLiteral("Copying OPEN/pcr4 to OTHER/pcr4")));
        QCOMPARE(lab.sim.instrument(1).protocol("OTHER", "pcr4").value_or(""), CyclerDocument("pcr4", 4));
        // Copying files into an existing folder does not make the source's folder on the target.
        QVERIFY(!lab.sim.instrument(1).folder("DATA"));
    }

    // Names are compared exactly: "pcr4" is not "PCR4", so it is not skipped and its load
    // goes out (this instrument then refuses it as an existing file, and the run asks).
    void namesDifferingInCaseAreDifferentFiles()
    {
        CopyLab lab;
        QVERIFY(lab.sim.started());
        ScriptedPrompts prompts;
        // The target refuses the load with "File already exists", and the run then asks whether to
        // go on; both boxes are answered Ok.
        prompts.answer(Ok, QStringLiteral("File already exists"), QStringLiteral("Error LoadProtocol"));
        prompts.answer(Ok, QStringLiteral("There was an error copying OPEN/pcr4.  Do you want to continue?"));
        ShowPaneFolder(lab.sourcePane, lab.ops, lab.ip(0), "/OPEN");
        ShowPaneFolder(lab.targetPane, lab.ops, lab.ip(1), "/OPEN");
        lab.sim.instrument(1).putProtocol("OPEN", "PCR4", CyclerDocument("PCR4", 40));
        lab.check(lab.sourcePane, {"pcr4"});
        lab.sim.clearRequests();
        lab.run.CopyFiles(true, true);
        QCOMPARE(changes(lab.sim, 1), QStringList{"LoadProtocol OPEN pcr4"});
        // 6 lines is the header alone, so pcr4 was not reported as skipped.
        QCOMPARE(lab.run.FSkippedReport.size(), 6);
        QCOMPARE(prompts.pending(), 0);
    }

    // ---- failures and cancel -------------------------------------------------------------

    void failedFetchAsksBothQuestionsThenGoesOn()
    {
        CopyLab lab;
        QVERIFY(lab.sim.started());
        duvosim::SimFault fault{duvosim::FaultKind::ErrorReply, "GetProtocol", 5, "Simulated error"};
        fault.name = "OPEN/PCR3";  // only this file's retrieval fails
        lab.sim.addFault(0, fault);
        ScriptedPrompts prompts;
        // Three boxes come: the instrument's error text, the retrieval question and the copy
        // question. Ok to both questions goes on with the next file.
        prompts.answer(Ok, QStringLiteral("Simulated error"), QStringLiteral("Error GetProtocol"));
        prompts.answer(Ok, QStringLiteral("There was an error retrieving OPEN/PCR3.  Do you want to continue?"),
                       QStringLiteral("Error"));
        prompts.answer(Ok, QStringLiteral("There was an error copying OPEN/PCR3.  Do you want to continue?"),
                       QStringLiteral("Error"));
        ShowPaneFolder(lab.sourcePane, lab.ops, lab.ip(0), "/OPEN");
        ListPaneRoot(lab.targetPane, lab.ops, lab.ip(1));
        lab.check(lab.sourcePane, {"PCR3", "pcr4"});
        lab.sim.clearRequests();
        lab.run.CopyFiles(true, false);  // overwrite: PCR3 would be replaced
        QCOMPARE(prompts.pending(), 0);
        // Its replacement never came, so the target's PCR3 was not deleted.
        QCOMPARE(changes(lab.sim, 1), QStringList{"LoadProtocol OPEN pcr4"});
        QCOMPARE(lab.sim.instrument(1).protocol("OPEN", "PCR3").value_or(""), CyclerDocument("PCR3", 33));
        // Going on after answering Ok does not cancel the job.
        QVERIFY(!lab.job.cancelled());
    }

    void cancelToTheRetrievalQuestionStopsTheRun()
    {
        CopyLab lab;
        QVERIFY(lab.sim.started());
        // GetProtocol on instrument 0 gets error replies with code 5.
        lab.sim.addFault(0, {duvosim::FaultKind::ErrorReply, "GetProtocol", 5, "Simulated error", 0, 2});
        ScriptedPrompts prompts;
        prompts.answer(Ok, QStringLiteral("Simulated error"));
        // Cancel to the retrieval question for DATA/PCR1 cancels the job and ends the run.
        prompts.answer(Cancel, QStringLiteral("There was an error retrieving DATA/PCR1"));
        ListPaneRoot(lab.sourcePane, lab.ops, lab.ip(0));
        ListPaneRoot(lab.targetPane, lab.ops, lab.ip(1));
        lab.check(lab.sourcePane, {"DATA", "OPEN"});
        lab.sim.clearRequests();
        lab.run.CopyFolders(true, true);
        QCOMPARE(prompts.pending(), 0);
        QVERIFY(lab.job.cancelled());
        // The folder was made, nothing was loaded; the folder being copied is unchecked,
        // OPEN was never reached and stays checked; no report, status kept.
        QCOMPARE(changes(lab.sim, 1), (QStringList{"Md DATA", "SetAttrValue DATA password AB12"}));
        QVERIFY(!lab.sourcePane.isChecked(FindListItem(lab.sourcePane.markups(), "DATA")));
        QVERIFY(lab.sourcePane.isChecked(FindListItem(lab.sourcePane.markups(), "OPEN")));
        QVERIFY(lab.reports.isEmpty());
        // A cancelled run keeps its last status instead of clearing it, and shows no report.
        QVERIFY(!lab.statuses.last().isEmpty());
    }

    void failedMakeFolderEndsTheRunAndClosesTheWindow()
    {
        CopyLab lab;
        QVERIFY(lab.sim.started());
        // Md on the target gets the error reply "Disk full".
        lab.sim.addFault(1, {duvosim::FaultKind::ErrorReply, "Md", 7, "Disk full"});
        ScriptedPrompts prompts;
        prompts.answer(Ok, QStringLiteral("Disk full"), QStringLiteral("Error MakeFolder"));
        prompts.answer(Ok, QStringLiteral("There was an error making folder DATA!"), QStringLiteral("Error"));
        ListPaneRoot(lab.sourcePane, lab.ops, lab.ip(0));
        ListPaneRoot(lab.targetPane, lab.ops, lab.ip(1));
        lab.check(lab.sourcePane, {"SHARED", "DATA", "OPEN"});
        lab.run.CopyFolders(true, true);
        QCOMPARE(prompts.pending(), 0);
        // A folder that cannot be made ends the run and asks the window to close exactly once.
        QCOMPARE(lab.closes, 1);
        // SHARED (before DATA) was gone through and its same-named file reported; OPEN after
        // DATA was never reached.
        QCOMPARE(lab.reports, QStringList{report({"SHARED    DEFAULT"})});
        QVERIFY(lab.sourcePane.isChecked(FindListItem(lab.sourcePane.markups(), "OPEN")));
    }

    void failedDeleteInOverwriteStopsWithoutReport()
    {
        CopyLab lab;
        QVERIFY(lab.sim.started());
        // DelFile on the target fails with "Locked".
        lab.sim.addFault(1, {duvosim::FaultKind::ErrorReply, "DelFile", 9, "Locked"});
        ScriptedPrompts prompts;
        prompts.answer(Ok, QStringLiteral("Locked"));
        prompts.answer(Ok, QStringLiteral("There was an error deleting file PCR3!"), QStringLiteral("Error"));
        ShowPaneFolder(lab.sourcePane, lab.ops, lab.ip(0), "/OPEN");
        ShowPaneFolder(lab.targetPane, lab.ops, lab.ip(1), "/OPEN");
        lab.check(lab.sourcePane, {"PCR3", "pcr4"});
        lab.sim.clearRequests();
        lab.run.CopyFiles(true, false);
        // A failed delete in overwrite mode cancels the job: PCR3's load never goes out and pcr4
        // is not reached. Both files, rows 1 and 2 after "..", stay checked.
        QVERIFY(lab.job.cancelled());
        QCOMPARE(changes(lab.sim, 1), QStringList{"DelFile OPEN/PCR3"});
        QVERIFY(lab.sourcePane.isChecked(1) && lab.sourcePane.isChecked(2));
    }

    // A cancel arriving while a load waits: the exchange completes, the file stays checked.
    void cancelDuringALoadKeepsTheFileChecked()
    {
        CopyLab lab;
        QVERIFY(lab.sim.started());
        // The first LoadProtocol to instrument 1 is held back 2000 ms.
        lab.sim.addFault(1, {duvosim::FaultKind::Delay, "LoadProtocol", 0, {}, 2000, 1});
        ScriptedPrompts prompts;
        ShowPaneFolder(lab.sourcePane, lab.ops, lab.ip(0), "/OPEN");
        ShowPaneFolder(lab.targetPane, lab.ops, lab.ip(1), "/OTHER");
        lab.check(lab.sourcePane, {"PCR3", "pcr4"});
        // The cancel comes once the target holds the load back.
        QTimer meanwhile;
        meanwhile.setInterval(5);
        // CopyFiles runs on this thread, so the timer can only fire while it waits on an exchange.
        // With lab.job as context, the slot goes away with the job. The timer stops itself at the
        // first tick that sees a LoadProtocol.
        QObject::connect(&meanwhile, &QTimer::timeout, &lab.job, [&] {
            for (const auto &e : lab.sim.requests(1))
                if (e.command == "LoadProtocol") {
                    meanwhile.stop();
                    lab.job.cancel();
                }
        });
        meanwhile.start();
        lab.run.CopyFiles(true, true);
        QVERIFY(lab.job.cancelled());
        // The held-back PCR3 load still completes. pcr4 is never sent, and both rows stay checked.
        QCOMPARE(lab.sim.instrument(1).protocol("OTHER", "PCR3").value_or(""), CyclerDocument("PCR3", 3));
        QVERIFY(!lab.sim.instrument(1).protocol("OTHER", "pcr4"));
        QVERIFY(lab.sourcePane.isChecked(1));
        QVERIFY(lab.sourcePane.isChecked(2));
    }

    // ---- report --------------------------------------------------------------------------

    void reportHeaderAndLineEnds()
    {
        const QStringList h = SkippedReportHeader(fixedStart());
        // Six lines: the title, the date and time, two further lines, the column heads and a rule
        // of 29 dashes.
        QCOMPARE(h.size(), 6);
        QCOMPARE(h.at(0), QStringLiteral("Skipped File(s) Report"));
        // The date in the system locale's long format, two spaces, then the time as hh:mm:ss.
        QVERIFY(h.at(1).endsWith(QStringLiteral("  07:05:03")));
        QVERIFY(h.at(1).startsWith(QLocale::system().toString(QDate(2026, 3, 9), QLocale::LongFormat)));
        QCOMPARE(h.at(4), QStringLiteral("Folder    File"));
        QCOMPARE(h.at(5), QString(29, QLatin1Char('-')));
        // ReportText ends each line with CR LF, the last one included.
        QVERIFY(ReportText({"a", "b"}) == QStringLiteral("a\r\nb\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestCopyRun)
#include "tst_copyrun.moc"
