// The internet download and the update check against a real HTTP server on loopback: the
// index file, the download list window, the folder and overwrite questions, failed and cut
// transfers, hostile file names and servers, the proxy, HTTPS, and the auto-refresh timer.

#include "common/IpWatch.h"
#include "common/ProgramFolder.h"
#include "common/Shell.h"
#include "mainwindow/WebDownload.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "mainwindow/forms/TWebCopyProgressForm.h"
#include "mainwindow/forms/TWebSelectForm.h"
#include "GuiTest.h"
#include "HttpTestServer.h"
#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "TestFolders.h"
#include "WorkstationTest.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <limits>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>

using namespace duvo;
using namespace duvo::test;

namespace {

// The server under test listens on this loopback address; the proxy gets an address of its own, so
// a request that bypasses the proxy cannot reach the proxy by mistake, and the reverse also holds.
const char kHost[] = "127.0.230.1";
const char kProxyHost[] = "127.0.230.2";

// Gives the marker "<missing>" when the file cannot be opened, so a comparison against expected
// content fails with a readable value and an absent file is not mistaken for an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncates, so any earlier content is replaced in full; if the file cannot be opened, nothing is
// written and no error is reported.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// Builds an index in the form the program downloads: a [Downloads] section, a TotalFiles line and,
// for each entry numbered from 1, a file-name line "k=file" plus Name, Description, Author,
// Version and Date lines, all ending in CR LF. For example, {{"a.svp", "First"}} gives
// TotalFiles=1, 1=a.svp, Name1=First and so on. A non-empty total replaces the real count;
// badTotalFiles uses this to write 0, -3 or x.
QByteArray index(const QList<QPair<QString, QString>> &entries, const QByteArray &total = {})
{
    QByteArray out = "[Downloads]\r\nTotalFiles=" + (total.isEmpty() ? QByteArray::number(entries.size()) : total) + "\r\n";
    int n = 1;
    for (const auto &e : entries) {
        const QByteArray k = QByteArray::number(n++);
        out += k + "=" + e.first.toUtf8() + "\r\nName" + k + "=" + e.second.toUtf8() + "\r\nDescription" + k
               + "=Cycling protocols\r\nAuthor" + k + "=Velmor Lab\r\nVersion" + k + "=1.2\r\nDate" + k + "=2026-11-30\r\n";
    }
    return out;
}

// Checks the rows given and presses Download.
std::function<void(TWebSelectForm *)> checkRows(QList<int> rows)
{
    // The rows are captured by value because the returned function runs later, once the modal list
    // is open. Rows count from 0 while index entries count from 1, so row 0 is entry 1.
    return [rows](TWebSelectForm *w) {
        for (int r : rows)
            w->ListBox1->item(r)->setCheckState(Qt::Checked);
        QTest::mouseClick(w->btnOk, Qt::LeftButton);
    };
}

} // namespace

// One server serves the whole test case. It is started in initTestCase, and its rules and request
// log are reset in init, so each test sees only its own requests. FConfig lives as long as the
// object because it is handed to startWorkstationTest.
class TestDownloads : public QObject {
    Q_OBJECT

    HttpTestServer *FServer = nullptr;
    // Stays alive for the whole run as the folder passed to startWorkstationTest.
    QTemporaryDir FConfig;

    // The same address is exported as DUVO_DOWNLOAD_BASE, so the messages the tests expect, which
    // are built from it, match the addresses the program reports.
    QString base() const { return FServer->url(QStringLiteral("/svdownloads")); }

    // A main window with short transfer limits, its default folder and the timer running.
    struct Lab {
        // Members are destroyed in reverse order: guard first, then form, prompts and the folders.
        // The main window is therefore gone before the prompt script and the folders it used.
        TempProgramFolder program;
        QTemporaryDir defaults;
        QTemporaryDir target;
        ScriptedPrompts prompts;
        DOzerAvirAded form;
        QTimer guard;
        Lab()
        {
            // A modal window the test did not plan for is rejected after a while, so a fault
            // fails the test instead of hanging it.
            guard.setInterval(6000);
            QObject::connect(&guard, &QTimer::timeout, [] {
                // Only a QDialog is closed this way. qFail records the failure first, and reject
                // then lets the blocked exec return so the test can unwind.
                if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                    QTest::qFail("an unexpected modal window stayed open", __FILE__, __LINE__);
                    d->reject();
                }
            });
            guard.start();
            // Stored with a trailing separator, so the tests can append a file name directly, as
            // in FDefaultFolder + "svfilelist.ini".
            form.FDefaultFolder = withTrailingSeparator(defaults.path());
            // Short limits keep the failure tests fast: a server that never connects is given up
            // after 2 s, and one that goes quiet mid-transfer after 0.7 s.
            form.WC1.ConnectTimeoutMs = 2000;
            form.WC1.StallTimeoutMs = 700;
            // Started here so that each test can check the timer is still active after the
            // download or update path has run.
            form.DuvoTimer.start();
        }
        QString targetFolder() const { return withTrailingSeparator(target.path()); }
    };

private slots:
    void initTestCase()
    {
        // Runs before the server starts, so that the program's configuration lands in FConfig.
        duvo::test::startWorkstationTest(FConfig);
        HttpServerOptions options;
        options.host = QLatin1String(kHost);
        FServer = new HttpTestServer(options);
        // The environment variables below need the server's port, so they can only be set after
        // start succeeds; QVERIFY2 ends the whole test case if it fails.
        QVERIFY2(FServer->start(), qPrintable(FServer->errorText()));
        // Points the index and file downloads, the update information and the update web page at
        // the loopback server.
        qputenv("DUVO_DOWNLOAD_BASE", base().toUtf8());
        qputenv("DUVO_UPDATE_BASE", FServer->url(QStringLiteral("/duvostudio")).toUtf8());
        qputenv("DUVO_UPDATE_PAGE", FServer->url(QStringLiteral("/download_solvirant.html")).toUtf8());
    }

    void cleanupTestCase() { delete FServer; }

    void init()
    {
        // Reports an address and a live connection, so the shared start goes on to make requests;
        // offlineRequestsNothing replaces this with an offline state.
        setIpWatchOverride(IpWatchState{QStringLiteral("127.0.230.9"), true});
        // Clearing both rules and log means requestPaths lists only this test's requests, in the
        // order they arrived.
        FServer->setRules({});
        FServer->clearRequests();
    }

    // Drops the override, so later code sees the real state again.
    void cleanup() { setIpWatchOverride(std::nullopt); }

    // ---- the name=value index

    void indexLookup()
    {
        // After splitting there are six lines: the trailing pair of line feeds gives one empty
        // line and no seventh. A value is split at its first '=' only, so "first=one" keeps its
        // second '='. Keys match without regard to case, the first match wins over NAME1=second,
        // and a line without '=' is counted but yields no key.
        const NameValueIndex idx(NameValueIndex::splitLines("TotalFiles=2\r\nname1=first=one\n1=a.svp\r\nNAME1=second\nnoequals\n\n"));
        QCOMPARE(idx.value(QStringLiteral("Name1")), QStringLiteral("first=one"));  // first line wins, any case
        QCOMPARE(idx.value(QStringLiteral("1")), QStringLiteral("a.svp"));       // CR LF and LF
        QCOMPARE(idx.value(QStringLiteral("Author1")), QString());
        QCOMPARE(idx.lineCount(), 6);
    }

    void plainFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("ordinary") << QStringLiteral("PCR_std.svp") << true;
        QTest::newRow("blank inside") << QStringLiteral("my file.svp") << true;
        // 255 characters is the longest name accepted and 256 the shortest refused.
        QTest::newRow("255 bytes") << QString(255, QLatin1Char('a')) << true;
        QTest::newRow("256 bytes") << QString(256, QLatin1Char('a')) << false;
        // 128 characters that each take two bytes in UTF-8 come to 256 bytes, so the limit counts
        // encoded bytes, not characters.
        QTest::newRow("128 two-byte chars") << QString(128, QChar(0xE9)) << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("dot") << QStringLiteral(".") << false;
        QTest::newRow("dot dot") << QStringLiteral("..") << false;
        QTest::newRow("up") << QStringLiteral("../../.bashrc") << false;
        QTest::newRow("slash") << QStringLiteral("sub/a.svp") << false;
        QTest::newRow("backslash") << QStringLiteral("..\\a.svp") << false;
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << false;
        QTest::newRow("control") << QStringLiteral("a\x01.svp") << false;
        QTest::newRow("newline") << QStringLiteral("a\n.svp") << false;
    }
    void plainFileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(IsPlainFileName(name), plain);
    }

    // ---- the download list window

    void listRowsAreEscapedAndBounded()
    {
        // A TotalFiles of two billion with a single entry: the row count must stay bounded by the
        // lines, not by TotalFiles.
        QStringList lines = NameValueIndex::splitLines(
            "TotalFiles=2000000000\n1=a.svp\nName1=<IMG SRC=\"x\"><B>evil</B> & co\nDescription1=<BR>\n");
        ScriptedPrompts prompts;
        TWebSelectForm form(nullptr, &lines);
        QVERIFY(!form.loadFailed());
        // Holding the rows to the line count is what keeps a hostile TotalFiles from building
        // billions of items.
        QVERIFY(form.ListBox1->count() <= lines.size());
        const QString row = form.ListBox1->item(0)->text();
        // Name text from the server is shown escaped, so its tags show as text and never as markup
        // inside the rich-text row.
        QVERIFY(row.contains(QStringLiteral("&lt;IMG SRC=&quot;x&quot;&gt;&lt;B&gt;evil&lt;/B&gt; &amp; co")));
        // The Description value is escaped the same way, while the form's own tags around it stay
        // markup.
        QVERIFY(row.contains(QStringLiteral("<B>Description</B>: &lt;BR&gt;</BR>")));
        QVERIFY(row.startsWith(QStringLiteral("<IMG SRC=\"document_ico\" align=\"bottom\"> <B><FONT SIZE=\"10\">")));
        // A filled row is 72 pixels high; the "No downloads available" row in badTotalFiles is 42.
        QCOMPARE(form.ListBox1->item(0)->sizeHint().height(), 72);
    }

    // The rows end with the last download the index names a file for, however large its
    // TotalFiles: a hostile index of a huge TotalFiles and 100 000 lines without entries
    // makes no row; a gap among the entries still makes its (empty) row, but there are never
    // more rows than the index has lines.
    void rowsEndWithTheLastFileEntry_data()
    {
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<QStringList>("fileNames");
        const QByteArray huge = "TotalFiles=99999999999\n";
        // No line here names a file, so no row is made, however large TotalFiles is.
        QTest::newRow("empty lines") << huge + QByteArray(100000, '\n') << QStringList();
        // 100 000 Name1 lines without a "1=" file-name line still make no row.
        QTest::newRow("lines of no entry") << huge + QByteArray("Name1=x\n").repeated(100000) << QStringList();
        // Entry 2 has no file-name line, so its row is empty and its file name is an empty string,
        // but entry 3 still follows it.
        QTest::newRow("entries 1 and 3") << huge + "1=a.svp\n3=c.svp\n" + QByteArray(100000, '\n')
                                         << QStringList{QStringLiteral("a.svp"), QString(), QStringLiteral("c.svp")};
        // A row needs at least its file-name line: an entry numbered beyond the index's lines
        // makes no run of empty rows up to it.
        QTest::newRow("an entry far beyond the lines") << huge + "1=a.svp\n300000=z.svp\n"
                                                       << QStringList{QStringLiteral("a.svp")};
        // TotalFiles caps the rows: entry 3, past TotalFiles=2, is left out.
        QTest::newRow("TotalFiles below the entries") << QByteArray("TotalFiles=2\n1=a.svp\n2=b.svp\n3=c.svp\n")
                                                      << QStringList{QStringLiteral("a.svp"), QStringLiteral("b.svp")};
        // Keys must read exactly "1", "2", "3": "01", "+2" and " 3" do not match, so no entry is
        // found.
        QTest::newRow("numbers not as written") << QByteArray("TotalFiles=9\n01=a.svp\n+2=b.svp\n 3=c.svp\n")
                                                << QStringList();
    }
    void rowsEndWithTheLastFileEntry()
    {
        QFETCH(QByteArray, index);
        QFETCH(QStringList, fileNames);
        QStringList lines = NameValueIndex::splitLines(index);
        ScriptedPrompts prompts;
        TWebSelectForm form(nullptr, &lines);
        QVERIFY(!form.loadFailed());
        QCOMPARE(form.ListBox1->count(), int(fileNames.size()));
        QCOMPARE(form.fileNames(), fileNames);
        // With nothing checked, Download stays disabled, and building the list asks no questions.
        QVERIFY(!form.btnOk->isEnabled());
        QVERIFY(prompts.asked().isEmpty());
    }

    // The list as the ribbon's Internet Download shows it, modally: Space toggles the current
    // row once, Select All toggles every row and keeps the current one, Download hands back
    // the checked files.
    void spaceTogglesOnceAndSelectAll()
    {
        QStringList lines = NameValueIndex::splitLines(index({{"a.svp", "First"}, {"b.svp", "Second"}, {"c.svp", "Third"}}));
        ScriptedPrompts prompts;
        TWebSelectForm form(nullptr, &lines);
        int result = -1;
        // The first function runs exec, which blocks; the second drives the window while it is
        // open.
        QVERIFY(inModal<TWebSelectForm>([&] { result = form.exec(); }, [&](TWebSelectForm &f) {
            QVERIFY(QTest::qWaitForWindowExposed(&f));
            QCOMPARE(f.ListBox1->currentRow(), 0);
            QVERIFY(!f.btnOk->isEnabled());
            f.ListBox1->setFocus();
            // A second press must uncheck the row again, which shows that one press toggles
            // exactly once.
            QTest::keyClick(f.ListBox1, Qt::Key_Space);
            QCOMPARE(f.ListBox1->item(0)->checkState(), Qt::Checked);
            QVERIFY(f.btnOk->isEnabled());
            QTest::keyClick(f.ListBox1, Qt::Key_Space);
            QCOMPARE(f.ListBox1->item(0)->checkState(), Qt::Unchecked);
            QVERIFY(!f.btnOk->isEnabled());

            // Select All must leave the current row where it is, so row 1 is chosen first to make
            // that visible.
            f.ListBox1->setCurrentRow(1);
            QTest::mouseClick(f.btnSelectAll, Qt::LeftButton);
            QCOMPARE(f.btnSelectAll->text(), QStringLiteral("Unselect All"));
            QVERIFY(f.btnOk->isEnabled());
            QCOMPARE(f.ListBox1->currentRow(), 1);
            QTest::mouseClick(f.btnSelectAll, Qt::LeftButton);
            QCOMPARE(f.btnSelectAll->text(), QStringLiteral("Select All"));
            QVERIFY(!f.btnOk->isEnabled());
            // Rows are checked in the order 2 then 0, yet the result below is in list order.
            f.ListBox1->item(2)->setCheckState(Qt::Checked);
            f.ListBox1->item(0)->setCheckState(Qt::Checked);
            saveShot(f, QStringLiteral("TWebSelectForm"));
            QTest::mouseClick(f.btnOk, Qt::LeftButton);
        }));
        QCOMPARE(result, int(QDialog::Accepted));
        // On Download, exec replaces the caller's list, the same one the form was built from, with
        // the checked file names in row order.
        QCOMPARE(lines, (QStringList{QStringLiteral("a.svp"), QStringLiteral("c.svp")}));
    }

    // An index of ten thousand entries is listed whole, in its order. (How the time to fill
    // the list grows with the entries is measured by bench/bench_webselect.)
    void tenThousandEntriesAreAllListed()
    {
        // Six lines per entry, so 60 001 lines in all.
        QByteArray text = "TotalFiles=10000\n";
        for (int n = 1; n <= 10000; ++n) {
            const QByteArray k = QByteArray::number(n);
            text += k + "=f" + k + ".svp\nName" + k + "=Protocol " + k + "\nDescription" + k + "=d\nAuthor" + k
                    + "=a\nVersion" + k + "=1\nDate" + k + "=2026\n";
        }
        QStringList lines = NameValueIndex::splitLines(text);
        ScriptedPrompts prompts;
        TWebSelectForm form(nullptr, &lines);
        QCOMPARE(form.ListBox1->count(), 10000);
        QCOMPARE(form.fileNames().first(), QStringLiteral("f1.svp"));
        QCOMPARE(form.fileNames().at(4999), QStringLiteral("f5000.svp"));
        QCOMPARE(form.fileNames().last(), QStringLiteral("f10000.svp"));
    }

    // ---- the internet download through the ribbon

    void onlyTheCheckedEntryIsDownloaded()
    {
        Lab lab;
        // Two files are offered; only b.svp will be checked, so any request for a.svp shows up as
        // an error in the path list.
        FServer->putFile(QStringLiteral("/svdownloads/svfilelist.ini"), index({{"a.svp", "First"}, {"b.svp", "Second"}}));
        FServer->putFile(QStringLiteral("/svdownloads/a.svp"), "AAAA");
        FServer->putFile(QStringLiteral("/svdownloads/b.svp"), "<protocol b/>");
        // Answers the folder question with the target folder.
        lab.prompts.answerPath(lab.target.path());
        auto pick = onNextModal<TWebSelectForm>([](TWebSelectForm *w) {
            QCOMPARE(w->ListBox1->count(), 2);
            QVERIFY(!w->btnOk->isEnabled());
            checkRows({1})(w);
        });
        // The "Downloading" window stands over the middle of the main window while it works.
        lab.form.move(240, 160);
        QList<QPoint> progressOffsets;
        // At the end of each transfer, records how far each visible progress window's centre sits
        // from the main window's centre.
        const auto watch = connect(&lab.form.WC1, &WebCopy::transferFinished, this, [&] {
            for (TWebCopyProgressForm *w : lab.form.findChildren<TWebCopyProgressForm *>())
                if (w->isVisible())
                    progressOffsets << w->geometry().center() - lab.form.geometry().center();
        });
        QVERIFY(clickButton(&lab.form, QStringLiteral("btnWebProtocols")));
        // Disconnected right after the click, so no later signal writes into progressOffsets,
        // which is destroyed before lab.
        disconnect(watch);
        QVERIFY(pick->acted());
        QCOMPARE(progressOffsets.size(), 2);  // the index and the one file
        for (const QPoint &off : std::as_const(progressOffsets))
            QVERIFY2(off.manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
        QCOMPARE(FServer->requestPaths(),
                 (QStringList{QStringLiteral("/svdownloads/svfilelist.ini"), QStringLiteral("/svdownloads/b.svp")}));
        // Every request, the index included, carries the user agent WebCopy.
        for (const QJsonObject &r : FServer->requests())
            QCOMPARE(r.value(QStringLiteral("user_agent")).toString(), QStringLiteral("WebCopy"));
        QCOMPARE(readAll(lab.targetFolder() + QStringLiteral("b.svp")), QByteArray("<protocol b/>"));
        QVERIFY(!QFile::exists(lab.targetFolder() + QStringLiteral("a.svp")));
        // The folder question is the only prompt; the list window goes through onNextModal, not
        // through the prompt script.
        QCOMPARE(lab.prompts.asked().size(), 1);
        QCOMPARE(lab.prompts.asked().first().kind, PromptKind::Folder);
        QCOMPARE(lab.prompts.asked().first().title, QStringLiteral("Select Download Folder"));
        // The folder dialog opens at the default folder.
        QCOMPARE(lab.prompts.asked().first().directory, lab.form.FDefaultFolder);
        QVERIFY(lab.form.DuvoTimer.isActive());
        // Once the downloads are done, no progress window remains as a child of the main window.
        QVERIFY(lab.form.findChildren<TWebCopyProgressForm *>().isEmpty());
    }

    void badTotalFiles_data()
    {
        QTest::addColumn<QByteArray>("total");
        QTest::addColumn<bool>("windowShown");
        // Zero and negative counts still open the list, with a single disabled placeholder row.
        QTest::newRow("zero") << QByteArray("0") << true;
        QTest::newRow("negative") << QByteArray("-3") << true;
        // A count that is not a number gives the error box instead, and no list is shown.
        QTest::newRow("not a number") << QByteArray("x") << false;
    }
    void badTotalFiles()
    {
        QFETCH(QByteArray, total);
        QFETCH(bool, windowShown);
        Lab lab;
        FServer->putFile(QStringLiteral("/svdownloads/svfilelist.ini"), index({{"a.svp", "First"}}, total));
        if (!windowShown)
            lab.prompts.answer(Ok, QStringLiteral("Error during loading operation!"), QStringLiteral("Error"));
        auto pick = onNextModal<TWebSelectForm>([](TWebSelectForm *w) {
            QCOMPARE(w->ListBox1->count(), 1);
            QVERIFY(w->ListBox1->item(0)->text().contains(QStringLiteral("No downloads available")));
            QCOMPARE(w->ListBox1->item(0)->sizeHint().height(), 42);
            QVERIFY(!w->ListBox1->isEnabled());
            QVERIFY(!w->btnSelectAll->isEnabled());
            QVERIFY(!w->btnOk->isEnabled());
            QTest::mouseClick(w->btnCancel, Qt::LeftButton);
        });
        QVERIFY(clickButton(&lab.form, QStringLiteral("btnWebProtocols")));
        // Gives a list that opens late a moment to appear before acted() is read.
        QTest::qWait(30);
        QCOMPARE(pick->acted(), windowShown);
        QCOMPARE(lab.prompts.pending(), 0);
        // Whatever the count, only the index is requested.
        QCOMPARE(FServer->requestPaths(), QStringList{QStringLiteral("/svdownloads/svfilelist.ini")});
        QVERIFY(lab.form.DuvoTimer.isActive());
    }

    void cancelledFolderDialogUsesTheDefaultFolder()
    {
        Lab lab;
        FServer->putFile(QStringLiteral("/svdownloads/svfilelist.ini"), index({{"a.svp", "First"}}));
        FServer->putFile(QStringLiteral("/svdownloads/a.svp"), "AAAA");
        // An empty path stands for a cancelled folder dialog. It is followed by an information box
        // naming the default folder, and the file then lands there.
        lab.prompts.answerPath(QString())
            .answer(Ok, QStringLiteral("Default download folder: ") + lab.form.FDefaultFolder + QStringLiteral(" will be used!"),
                    QStringLiteral("Information"));
        auto pick = onNextModal<TWebSelectForm>(checkRows({0}));
        QVERIFY(clickButton(&lab.form, QStringLiteral("btnWebProtocols")));
        QVERIFY(pick->acted());
        QCOMPARE(lab.prompts.pending(), 0);
        QCOMPARE(readAll(lab.form.FDefaultFolder + QStringLiteral("a.svp")), QByteArray("AAAA"));
    }

    void overwriteQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Cancel keeps the file") << int(Cancel);
        QTest::newRow("OK replaces it") << int(Ok);
    }
    void overwriteQuestion()
    {
        QFETCH(int, answer);
        Lab lab;
        FServer->putFile(QStringLiteral("/svdownloads/svfilelist.ini"), index({{"a.svp", "First"}, {"b.svp", "Second"}}));
        FServer->putFile(QStringLiteral("/svdownloads/a.svp"), "new a");
        FServer->putFile(QStringLiteral("/svdownloads/b.svp"), "new b");
        // The target already holds a.svp, so downloading it must raise the overwrite question.
        writeFile(lab.targetFolder() + QStringLiteral("a.svp"), "old a");
        // A file of that name in the current folder is not the one the question is about.
        const QString address = base() + QStringLiteral("/a.svp");
        // The expected text must match the program's wording letter for letter, including the
        // spacing around the address.
        lab.prompts.answerPath(lab.target.path())
            .answer(answer, QStringLiteral("The file ") + address + QStringLiteral("exsists already.  Do you want to overwrite?"),
                    QStringLiteral("Confirmation"));
        auto pick = onNextModal<TWebSelectForm>(checkRows({0, 1}));
        QVERIFY(clickButton(&lab.form, QStringLiteral("btnWebProtocols")));
        QVERIFY(pick->acted());
        QCOMPARE(lab.prompts.pending(), 0);
        // The first prompt is the folder question; the second is the overwrite question.
        QCOMPARE(lab.prompts.asked().at(1).icon, PromptIcon::Question);
        QCOMPARE(lab.prompts.asked().at(1).buttons, int(Ok | Cancel));
        QCOMPARE(readAll(lab.targetFolder() + QStringLiteral("a.svp")), answer == Ok ? QByteArray("new a") : QByteArray("old a"));
        QCOMPARE(readAll(lab.targetFolder() + QStringLiteral("b.svp")), QByteArray("new b"));
        // The question comes before the transfer: on Cancel, a.svp is never requested, and b.svp
        // is still downloaded either way.
        QCOMPARE(FServer->requestPaths().contains(QStringLiteral("/svdownloads/a.svp")), answer == Ok);
    }

    void failedDownload_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Cancel ends the downloads") << int(Cancel);
        QTest::newRow("OK goes on") << int(Ok);
    }
    void failedDownload()
    {
        QFETCH(int, answer);
        Lab lab;
        // gone.svp is not put on the server, so its request fails.
        FServer->putFile(QStringLiteral("/svdownloads/svfilelist.ini"),
                         index({{"gone.svp", "Gone"}, {"b.svp", "Second"}, {"c.svp", "Third"}}));
        FServer->putFile(QStringLiteral("/svdownloads/b.svp"), "bbb");
        FServer->putFile(QStringLiteral("/svdownloads/c.svp"), "ccc");
        lab.prompts.answerPath(lab.target.path())
            .answer(answer, QStringLiteral("There was an error downloading ") + base()
                                + QStringLiteral("/gone.svp.  Do you want to continue?"), QStringLiteral("Error"));
        auto pick = onNextModal<TWebSelectForm>(checkRows({0, 1, 2}));
        QVERIFY(clickButton(&lab.form, QStringLiteral("btnWebProtocols")));
        QVERIFY(pick->acted());
        QCOMPARE(lab.prompts.pending(), 0);
        QCOMPARE(lab.prompts.asked().at(1).icon, PromptIcon::Error);
        QStringList expected{QStringLiteral("/svdownloads/svfilelist.ini"), QStringLiteral("/svdownloads/gone.svp")};
        if (answer == Ok)
            expected << QStringLiteral("/svdownloads/b.svp") << QStringLiteral("/svdownloads/c.svp");
        // Cancel ends the run right after the failed file; OK goes on to b.svp and c.svp in list
        // order.
        QCOMPARE(FServer->requestPaths(), expected);
        // A failed transfer creates no file under its name.
        QVERIFY(!QFile::exists(lab.targetFolder() + QStringLiteral("gone.svp")));
        QCOMPARE(QFile::exists(lab.targetFolder() + QStringLiteral("c.svp")), answer == Ok);
        QVERIFY(lab.form.DuvoTimer.isActive());
    }

    void cutTransferKeepsTheOldFile()
    {
        Lab lab;
        FServer->putFile(QStringLiteral("/svdownloads/svfilelist.ini"), index({{"a.svp", "First"}}));
        FServer->putFile(QStringLiteral("/svdownloads/a.svp"), QByteArray(4096, 'n'));
        // The server sends only 100 of the 4096 bytes before closing.
        FServer->setRules({{QStringLiteral("/svdownloads/a.svp"), QJsonObject{{QStringLiteral("short"), 100}}}});
        writeFile(lab.targetFolder() + QStringLiteral("a.svp"), "old a");
        // First the overwrite question and then the error question, both answered with OK.
        lab.prompts.answerPath(lab.target.path())
            .answer(Ok, QStringLiteral("exsists already"))
            .answer(Ok, QStringLiteral("There was an error downloading"));
        auto pick = onNextModal<TWebSelectForm>(checkRows({0}));
        QVERIFY(clickButton(&lab.form, QStringLiteral("btnWebProtocols")));
        QVERIFY(pick->acted());
        QCOMPARE(lab.prompts.pending(), 0);
        QCOMPARE(readAll(lab.targetFolder() + QStringLiteral("a.svp")), QByteArray("old a"));
        // Hidden files are listed too, so a leftover partial file with a dot name would also fail
        // the test.
        QCOMPARE(QDir(lab.target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.svp")});
    }

    void hostileNamesRequestAndWriteNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("up two") << QStringLiteral("../../outside.txt");
        QTest::newRow("up one") << QStringLiteral("../outside.txt");
        QTest::newRow("dot dot") << QStringLiteral("..");
        QTest::newRow("absolute") << QStringLiteral("/tmp/outside.txt");
        QTest::newRow("backslash") << QStringLiteral("..\\outside.txt");
        QTest::newRow("control") << QStringLiteral("out\x07side.txt");
        QTest::newRow("too long") << QString(300, QLatin1Char('x'));
    }
    void hostileNamesRequestAndWriteNothing()
    {
        QFETCH(QString, name);
        Lab lab;
        // target/inner is the download folder; target/outside.txt must stay as it is.
        const QString inner = lab.targetFolder() + QStringLiteral("inner/sub/");
        QVERIFY(QDir().mkpath(inner));
        writeFile(lab.targetFolder() + QStringLiteral("outside.txt"), "mine");
        writeFile(lab.targetFolder() + QStringLiteral("inner/outside.txt"), "mine too");
        FServer->putFile(QStringLiteral("/svdownloads/svfilelist.ini"), index({{name, "Evil"}, {"b.svp", "Second"}}));
        // The server also holds /outside.txt, so a request that escaped the svdownloads path would
        // find a file and write it.
        FServer->putFile(QStringLiteral("/outside.txt"), "server text");
        FServer->putFile(QStringLiteral("/svdownloads/b.svp"), "bbb");
        // The unusable name raises the error question; answering OK lets b.svp follow.
        lab.prompts.answerPath(inner).answer(Ok, QStringLiteral("There was an error downloading"), QStringLiteral("Error"));
        auto pick = onNextModal<TWebSelectForm>(checkRows({0, 1}));
        QVERIFY(clickButton(&lab.form, QStringLiteral("btnWebProtocols")));
        QVERIFY(pick->acted());
        QCOMPARE(lab.prompts.pending(), 0);
        // The hostile entry is never requested; only the index and b.svp are.
        QCOMPARE(FServer->requestPaths(),
                 (QStringList{QStringLiteral("/svdownloads/svfilelist.ini"), QStringLiteral("/svdownloads/b.svp")}));
        QCOMPARE(readAll(lab.targetFolder() + QStringLiteral("outside.txt")), QByteArray("mine"));
        QCOMPARE(readAll(lab.targetFolder() + QStringLiteral("inner/outside.txt")), QByteArray("mine too"));
        // Nothing but b.svp ends up in the download folder.
        QCOMPARE(QDir(inner).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("b.svp")});
    }

    // File names that are no valid address text as they stand are requested under their own
    // name and written under it.
    void namesAreEncodedIntoTheAddress_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("requested");  // the request target as it goes on the wire
        QTest::newRow("blank") << QStringLiteral("My Protocol.svp") << QStringLiteral("/svdownloads/My%20Protocol.svp");
        // The percent sign must be encoded first as %25, so the later escapes are not read twice,
        // and '#' must be encoded so it is not taken as a fragment.
        QTest::newRow("percent and hash") << QStringLiteral("50% mix #2.svp")
                                          << QStringLiteral("/svdownloads/50%25%20mix%20%232.svp");
        QTest::newRow("question mark") << QStringLiteral("why?.svp") << QStringLiteral("/svdownloads/why%3F.svp");
        // Non-ASCII characters go out as percent-encoded UTF-8 bytes: ü is C3 BC.
        QTest::newRow("umlaut") << QStringLiteral("Grün.svp") << QStringLiteral("/svdownloads/Gr%C3%BCn.svp");
    }
    void namesAreEncodedIntoTheAddress()
    {
        QFETCH(QString, name);
        QFETCH(QString, requested);
        Lab lab;
        FServer->putFile(QStringLiteral("/svdownloads/svfilelist.ini"), index({{name, "Odd name"}, {"b.svp", "Second"}}));
        // The server stores the file under its raw name, so it is found only if the encoded
        // request decodes back to that name.
        FServer->putFile(QStringLiteral("/svdownloads/") + name, "odd bytes");
        FServer->putFile(QStringLiteral("/svdownloads/b.svp"), "bbb");
        lab.prompts.answerPath(lab.target.path());
        auto pick = onNextModal<TWebSelectForm>(checkRows({0, 1}));
        QVERIFY(clickButton(&lab.form, QStringLiteral("btnWebProtocols")));
        QVERIFY(pick->acted());
        QCOMPARE(lab.prompts.pending(), 0);
        QCOMPARE(lab.prompts.asked().size(), 1);  // the folder only: no error box
        // requestPaths holds the decoded path, while the logged "target" below holds the raw form
        // as it went on the wire.
        QCOMPARE(FServer->requestPaths(), (QStringList{QStringLiteral("/svdownloads/svfilelist.ini"),
                                                       QStringLiteral("/svdownloads/") + name,
                                                       QStringLiteral("/svdownloads/b.svp")}));
        QCOMPARE(FServer->requests().at(1).value(QStringLiteral("target")).toString(), requested);
        QCOMPARE(readAll(lab.targetFolder() + name), QByteArray("odd bytes"));
        QCOMPARE(readAll(lab.targetFolder() + QStringLiteral("b.svp")), QByteArray("bbb"));
    }

    // A download that redirects to itself is asked for once and then after each of five
    // redirects: six requests, then the error question. Four such downloads in a row, since
    // a request too many went out only now and then.
    void selfRedirectStopsAfterFiveRedirects()
    {
        Lab lab;
        QList<QPair<QString, QString>> entries;
        QJsonObject rules;
        // Four entries, each redirecting to its own address.
        for (int i = 1; i <= 4; ++i) {
            const QString name = QStringLiteral("loop%1.svp").arg(i);
            entries << qMakePair(name, QStringLiteral("Loop %1").arg(i));
            rules.insert(QStringLiteral("/svdownloads/") + name,
                         QJsonObject{{QStringLiteral("redirect"), QStringLiteral("/svdownloads/") + name}});
        }
        FServer->putFile(QStringLiteral("/svdownloads/svfilelist.ini"), index(entries));
        FServer->setRules(rules);
        lab.prompts.answerPath(lab.target.path());
        // One error answer for each file, in list order.
        for (int i = 1; i <= 4; ++i)
            lab.prompts.answer(Ok, QStringLiteral("There was an error downloading ") + base()
                                       + QStringLiteral("/loop%1.svp.  Do you want to continue?").arg(i),
                               QStringLiteral("Error"));
        auto pick = onNextModal<TWebSelectForm>(checkRows({0, 1, 2, 3}));
        QVERIFY(clickButton(&lab.form, QStringLiteral("btnWebProtocols")));
        QVERIFY(pick->acted());
        QCOMPARE(lab.prompts.pending(), 0);
        // errorText holds the reason for the last failure.
        QVERIFY(lab.form.WC1.errorText().contains(QStringLiteral("More than 5 redirects")));
        // Requests still on their way would show up here.
        QTest::qWait(300);
        const QStringList paths = FServer->requestPaths();
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(paths.count(QStringLiteral("/svdownloads/loop%1.svp").arg(i)), 6);
        QCOMPARE(QDir(lab.target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }

    // ---- the shared start

    void offlineRequestsNothing()
    {
        Lab lab;
        // No address and not connected, so the shared start stops before any request.
        setIpWatchOverride(IpWatchState{QString(), false});
        lab.prompts.answer(Ok, QStringLiteral("PC seems not to be connected to the Internet."), QStringLiteral("Error"));
        QVERIFY(clickButton(&lab.form, QStringLiteral("btnWebProtocols")));
        QCOMPARE(lab.prompts.pending(), 0);
        // The box is titled Error but carries the warning icon.
        QCOMPARE(lab.prompts.asked().first().icon, PromptIcon::Warning);
        QVERIFY(FServer->requestPaths().isEmpty());
        QVERIFY(lab.form.DuvoTimer.isActive());
    }

    void oldIndexThatCannotBeDeleted()
    {
        Lab lab;
        // A directory named svfilelist.ini, with an entry inside it, cannot be removed as the old
        // index, so the start stops with an error.
        QVERIFY(QDir().mkpath(lab.form.FDefaultFolder + QStringLiteral("svfilelist.ini/keep")));
        lab.prompts.answer(Ok, QStringLiteral("Could not delete old .ini file"), QStringLiteral("Error"));
        QVERIFY(clickButton(&lab.form, QStringLiteral("btnWebProtocols")));
        QCOMPARE(lab.prompts.pending(), 0);
        QVERIFY(FServer->requestPaths().isEmpty());
        QVERIFY(lab.form.DuvoTimer.isActive());
    }

    void missingIndexEndsSilently()
    {
        Lab lab;
        // An old index is planted so the test can see that it is removed before the new one is
        // requested.
        writeFile(lab.form.FDefaultFolder + QStringLiteral("svfilelist.ini"), "TotalFiles=1\n1=old.svp\n");
        // The 404 for the index ends the download without a prompt.
        FServer->setRules({{QStringLiteral("/svdownloads/svfilelist.ini"), QJsonObject{{QStringLiteral("status"), 404}}}});
        QVERIFY(clickButton(&lab.form, QStringLiteral("btnWebProtocols")));
        QVERIFY(lab.prompts.asked().isEmpty());
        QVERIFY(!QFile::exists(lab.form.FDefaultFolder + QStringLiteral("svfilelist.ini")));  // the old one went first
        QVERIFY(lab.form.DuvoTimer.isActive());
    }

    void updateCheck_data()
    {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QString>("box");
        // Keys match without regard to case and the first line wins, so 2.0 is shown and 9.9 is
        // not.
        QTest::newRow("with current_version")
            << QByteArray("[Update]\r\nCURRENT_VERSION=2.0\r\ncurrent_version=9.9\r\n")
            << QStringLiteral("Your current version: 1.0.0.10.  Available update version: 2.0.");
        // Without a current_version key, the version is shown as empty.
        QTest::newRow("without") << QByteArray("[Update]\nnotes=later\n")
                                 << QStringLiteral("Your current version: 1.0.0.10.  Available update version: .");
    }
    void updateCheck()
    {
        QFETCH(QByteArray, info);
        QFETCH(QString, box);
        Lab lab;
        FServer->putFile(QStringLiteral("/duvostudio/info.ini"), info);
        // Radio button 0 is "Check for updates".
        lab.prompts.answerRadio(Ok, 0, QStringLiteral("Select one of the actions below:"));
        lab.prompts.answer(Ok, box, QStringLiteral("Update Information"));
        QVERIFY(triggerAction(&lab.form, QStringLiteral("UpdateSoftware1")));
        QCOMPARE(lab.prompts.pending(), 0);
        const PromptRequest task = lab.prompts.asked().first();
        QCOMPARE(task.title, QStringLiteral("Software Updates"));
        QCOMPARE(task.instruction, QStringLiteral("Verify your version or select to go to the update site."));
        QCOMPARE(task.radioButtons, (QStringList{QStringLiteral("Check for updates"), QStringLiteral("Software update site")}));
        QCOMPARE(lab.prompts.asked().last().icon, PromptIcon::Information);
        QCOMPARE(FServer->requestPaths(), QStringList{QStringLiteral("/duvostudio/info.ini")});
        QVERIFY(lab.form.DuvoTimer.isActive());
        // The dialog's radio buttons are cleared once it has closed.
        QVERIFY(lab.form.TaskDialog1.RadioButtons.isEmpty());
    }

    void updatePage_data()
    {
        QTest::addColumn<bool>("shellWorks");
        QTest::newRow("opened") << true;
        QTest::newRow("shell fails") << false;
    }
    void updatePage()
    {
        QFETCH(bool, shellWorks);
        // Records each document the program opens instead of handing it to the system; result
        // decides whether the open succeeds.
        struct Recorder : Shell {
            QStringList calls;
            bool result = true;
            bool openDocument(const QString &t) override { calls << t; return result; }
            bool startProgram(const QString &, const QStringList &, const QString &) override { return false; }
        } shell;
        shell.result = shellWorks;
        // install returns the shell it replaces, which is put back right after the action.
        Shell *previous = Shell::install(&shell);
        Lab lab;
        // Radio button 1 is "Software update site".
        lab.prompts.answerRadio(Ok, 1);
        if (!shellWorks)
            lab.prompts.answer(Ok, QStringLiteral("Error starting browser!"), QStringLiteral("Error"));
        QVERIFY(triggerAction(&lab.form, QStringLiteral("UpdateSoftware1")));
        Shell::install(previous);
        QCOMPARE(lab.prompts.pending(), 0);
        QCOMPARE(shell.calls, QStringList{FServer->url(QStringLiteral("/download_solvirant.html"))});
        // Opening the update page sends no request of its own to the server.
        QVERIFY(FServer->requestPaths().isEmpty());
    }

    void updateDialogCancelled()
    {
        Lab lab;
        // Cancelling the choice sends no request.
        lab.prompts.answerRadio(Cancel, 0);
        QVERIFY(triggerAction(&lab.form, QStringLiteral("UpdateSoftware1")));
        QVERIFY(FServer->requestPaths().isEmpty());
    }

    void proxyOnlyWhileSwitchedOn()
    {
        // The proxy needs the fixed port 8080 and a user and password; the password holds a colon,
        // so the credentials are sent as they stand.
        HttpServerOptions options{QLatin1String(kProxyHost), 8080, false, QStringLiteral("lab user"), QStringLiteral("p:ss")};
        HttpTestServer proxy(options);
        // Another program may hold port 8080, so the test is skipped rather than failed.
        if (!proxy.start())
            QSKIP(qPrintable(QStringLiteral("no proxy on 8080: ") + proxy.errorText()));
        // The proxy and the server hold different versions, so the version shown tells which one
        // answered.
        proxy.putFile(QStringLiteral("/duvostudio/info.ini"), "current_version=3.1\n");
        FServer->putFile(QStringLiteral("/duvostudio/info.ini"), "current_version=2.0\n");
        Lab lab;
        lab.form.FUseProxy = true;
        lab.form.FProxyServer = QLatin1String(kProxyHost);
        lab.form.FProxyUser = QStringLiteral("lab user");
        lab.form.FProxyPassword = QStringLiteral("p:ss");
        lab.prompts.answerRadio(Ok, 0).answer(Ok, QStringLiteral("Available update version: 3.1."));
        QVERIFY(triggerAction(&lab.form, QStringLiteral("UpdateSoftware1")));
        QCOMPARE(lab.prompts.pending(), 0);
        const QList<QJsonObject> seen = proxy.requests();
        QVERIFY(!seen.isEmpty());
        // Through the proxy, the request target is the full address of the server's file.
        QCOMPARE(seen.last().value(QStringLiteral("target")).toString(), FServer->url(QStringLiteral("/duvostudio/info.ini")));
        // The credentials go base64-encoded in a Basic Proxy-Authorization header.
        QCOMPARE(seen.last().value(QStringLiteral("proxy_authorization")).toString(),
                 QStringLiteral("Basic ") + QString::fromLatin1(QByteArray("lab user:p:ss").toBase64()));
        // With the proxy switched on, nothing reaches the server directly.
        QVERIFY(FServer->requestPaths().isEmpty());

        // Switched off on the same window, the next check must go straight to the server.
        lab.form.FUseProxy = false;
        proxy.clearRequests();
        lab.prompts.answerRadio(Ok, 0).answer(Ok, QStringLiteral("Available update version: 2.0."));
        QVERIFY(triggerAction(&lab.form, QStringLiteral("UpdateSoftware1")));
        QCOMPARE(lab.prompts.pending(), 0);
        QVERIFY(proxy.requests().isEmpty());
        // Sent directly, the target is the bare path and carries no proxy header.
        QCOMPARE(FServer->requests().last().value(QStringLiteral("target")).toString(), QStringLiteral("/duvostudio/info.ini"));
        QCOMPARE(FServer->requests().last().value(QStringLiteral("proxy_authorization")).toString(), QString());
    }

    // ---- WC1 against a broken or hostile server

    void hostileServer_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<qint64>("limit");
        // A limit of -1 leaves the size cap unset for the cases that test other faults.
        QTest::newRow("404") << QJsonObject{{QStringLiteral("status"), 404}} << qint64(-1);
        QTest::newRow("500") << QJsonObject{{QStringLiteral("status"), 500}} << qint64(-1);
        QTest::newRow("cut short") << QJsonObject{{QStringLiteral("short"), 3}} << qint64(-1);
        QTest::newRow("stall after header") << QJsonObject{{QStringLiteral("stall"), true}} << qint64(-1);
        QTest::newRow("never answers") << QJsonObject{{QStringLiteral("silent"), true}} << qint64(-1);
        // f.bin redirects to g.bin and g.bin back to f.bin, so the chain never reaches content.
        QTest::newRow("redirect loop") << QJsonObject{{QStringLiteral("redirect"), QStringLiteral("/loop/g.bin")}} << qint64(-1);
        // A redirect to another scheme must not be followed.
        QTest::newRow("redirect to ftp") << QJsonObject{{QStringLiteral("redirect"), QStringLiteral("ftp://127.0.230.1/x")}}
                                         << qint64(-1);
        // 3 MiB of zeros against a 1 MiB cap.
        QTest::newRow("huge ini") << QJsonObject{{QStringLiteral("zeros"), 3 << 20}} << qint64(1 << 20);
        // 2 MiB with no length header, so the cap must be enforced while the body streams, not
        // from a declared size.
        QTest::newRow("huge ini without length") << QJsonObject{{QStringLiteral("body"), QString(2 << 20, QLatin1Char('x'))},
                                                                {QStringLiteral("nolength"), true}}
                                                 << qint64(1 << 20);
    }
    void hostileServer()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(qint64, limit);
        // Each case starts from an existing f.bin with content "old", which must survive the
        // failure.
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("f.bin")), "old");
        FServer->putFile(QStringLiteral("/loop/f.bin"), "fresh content");
        FServer->setRules({{QStringLiteral("/loop/f.bin"), rule},
                           {QStringLiteral("/loop/g.bin"), QJsonObject{{QStringLiteral("redirect"), QStringLiteral("/loop/f.bin")}}}});
        WebCopy wc;
        // Tight timeouts, so the stall and silent cases end well inside the 5 s budget below.
        wc.ConnectTimeoutMs = 800;
        wc.StallTimeoutMs = 500;
        wc.MaxBytes = limit;
        wc.Item = {FServer->url(QStringLiteral("/loop/f.bin")), dir.path(), QStringLiteral("f.bin"), true};
        QString notice;
        connect(&wc, &WebCopy::transferFinished, this, [&](bool, const QString &n) { notice = n; });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!wc.Execute());
        // Each failure must come within 5 s; elapsed time is printed when it does not.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!wc.Item.Success);
        QVERIFY(!notice.isEmpty());
        QCOMPARE(readAll(dir.filePath(QStringLiteral("f.bin"))), QByteArray("old"));
        // No temporary or partial file is left beside f.bin.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("f.bin")});
    }

    // A body of many pieces, longer than the stretches that go to the disk ahead of the
    // commit: the file holds every byte in order, and a transfer cut after some stretches
    // went to the disk still leaves the old file as it was.
    void largeBodyStreamsToTheFile_data()
    {
        QTest::addColumn<int>("sent");
        QTest::newRow("whole") << -1;
        QTest::newRow("cut after 10 MiB") << (10 << 20);
    }
    void largeBodyStreamsToTheFile()
    {
        QFETCH(int, sent);
        // 12 MiB, enough to need several stretches on disk before the commit.
        QByteArray body(12 << 20, Qt::Uninitialized);
        auto *words = reinterpret_cast<quint32 *>(body.data());
        // Each 32-bit word gets its own value, so a dropped, repeated or misplaced piece shows up
        // as a mismatch.
        for (qsizetype i = 0; i < body.size() / 4; ++i)
            words[i] = static_cast<quint32>(i) * 2654435761u;
        FServer->putFile(QStringLiteral("/large/f.bin"), body);
        // A negative sent means the whole body is served; otherwise the server stops after that
        // many bytes.
        FServer->setRules(sent < 0 ? QJsonObject{}
                                   : QJsonObject{{QStringLiteral("/large/f.bin"), QJsonObject{{QStringLiteral("short"), sent}}}});
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("f.bin")), "old");
        WebCopy wc;
        wc.Item = {FServer->url(QStringLiteral("/large/f.bin")), dir.path(), QStringLiteral("f.bin"), false};
        // Only the whole transfer succeeds.
        QCOMPARE(wc.Execute(), sent < 0);
        const QByteArray got = readAll(dir.filePath(QStringLiteral("f.bin")));
        if (sent < 0)
            QVERIFY2(got == body, qPrintable(QStringLiteral("%1 bytes, first difference at %2")
                                                 .arg(got.size())
                                                 .arg(std::mismatch(got.begin(), got.end(), body.begin(), body.end()).first
                                                      - got.begin())));
        else
            QCOMPARE(got, QByteArray("old"));
        // Stretches already written for the cut transfer leave no file behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("f.bin")});
    }

    void redirectLimit_data()
    {
        QTest::addColumn<int>("hops");
        QTest::addColumn<bool>("followed");
        QTest::newRow("five redirects") << 5 << true;
        QTest::newRow("six redirects") << 6 << false;
    }
    void redirectLimit()
    {
        QFETCH(int, hops);
        QFETCH(bool, followed);
        QTemporaryDir dir;
        FServer->putFile(QStringLiteral("/moved/f.bin"), "moved content");
        // /hop1 -> ... -> /hopN -> /moved/f.bin
        QJsonObject rules;
        // For example, hops = 5 gives /hop1 → /hop2 → /hop3 → /hop4 → /hop5 → /moved/f.bin: five
        // redirects, then the content. hops = 6 needs a sixth redirect, which is over the limit.
        for (int i = 1; i <= hops; ++i)
            rules.insert(QStringLiteral("/hop%1").arg(i),
                         QJsonObject{{QStringLiteral("redirect"),
                                      i < hops ? QStringLiteral("/hop%1").arg(i + 1) : QStringLiteral("/moved/f.bin")}});
        FServer->setRules(rules);
        WebCopy wc;
        wc.Item = {FServer->url(QStringLiteral("/hop1")), dir.path(), QStringLiteral("f.bin"), false};
        QCOMPARE(wc.Execute(), followed);
        QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("f.bin"))), followed);
        // Over the limit, the final address is never even requested.
        QCOMPARE(FServer->requestPaths().contains(QStringLiteral("/moved/f.bin")), followed);
        if (followed)
            QCOMPARE(readAll(dir.filePath(QStringLiteral("f.bin"))), QByteArray("moved content"));
        else
            QVERIFY(wc.errorText().contains(QStringLiteral("More than 5 redirects")));
    }

    // Each transfer of an address that redirects to itself sends exactly six requests, one
    // after the other on the wire; the extra request came only now and then, so ten
    // transfers, each with a download component of its own as at the program's start.
    void selfRedirectSendsSixRequests()
    {
        // One rule serves every iteration; the request log is cleared at the start of each.
        FServer->setRules({{QStringLiteral("/self.bin"), QJsonObject{{QStringLiteral("redirect"), QStringLiteral("/self.bin")}}}});
        QTemporaryDir dir;
        for (int i = 0; i < 10; ++i) {
            FServer->clearRequests();
            // A new WebCopy each time, so no state carries over from one transfer to the next.
            WebCopy wc;
            wc.Item = {FServer->url(QStringLiteral("/self.bin")), dir.path(), QStringLiteral("f.bin"), false};
            QVERIFY(!wc.Execute());
            QCOMPARE(wc.errorText(), QStringLiteral("More than 5 redirects"));
            // Gives a stray seventh request time to arrive before the requests are counted.
            QTest::qWait(100);
            QCOMPARE(FServer->requestPaths().size(), 6);
        }
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("f.bin"))));
    }

    void httpsWithTheTestsAuthority()
    {
        HttpServerOptions options;
        // A TLS server of its own, on a third loopback address.
        options.host = QStringLiteral("127.0.230.3");
        options.tls = true;
        HttpTestServer tls(options);
        QVERIFY2(tls.start(), qPrintable(tls.errorText()));
        tls.putFile(QStringLiteral("/svdownloads/a.svp"), "secure bytes");
        QTemporaryDir dir;
        WebCopy wc;
        wc.ConnectTimeoutMs = 3000;
        wc.Item = {tls.url(QStringLiteral("/svdownloads/a.svp")), dir.path(), QStringLiteral("a.svp"), false};
        // The same WebCopy is used for both attempts; only CaFile changes between them.
        QVERIFY(!wc.Execute());  // not trusted without the authority
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("a.svp"))));
        wc.CaFile = tls.caFile();
        // With the test authority loaded, the same address succeeds.
        QVERIFY2(wc.Execute(), qPrintable(wc.errorText()));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("a.svp"))), QByteArray("secure bytes"));
        QCOMPARE(tls.requests().last().value(QStringLiteral("user_agent")).toString(), QStringLiteral("WebCopy"));
    }

    void progressWindow()
    {
        ScriptedPrompts prompts;
        QTemporaryDir dir;
        // 4 MiB of zeros is large enough to emit progress signals during the transfer.
        FServer->setRules({{QStringLiteral("/big.bin"), QJsonObject{{QStringLiteral("zeros"), 4 << 20}}}});
        WebCopy wc;
        // The form follows wc's signals; it is built before the transfer starts.
        TWebCopyProgressForm form(nullptr, wc);
        wc.Item = {FServer->url(QStringLiteral("/big.bin")), dir.path(), QStringLiteral("big.bin"), false};
        // On top while the transfer runs; once it has ended, no longer over what follows.
        QList<bool> onTop;
        // Records at each progress signal whether the native window is kept on top.
        connect(&wc, &WebCopy::transferProgress, this,
                [&] { onTop << bool(form.windowHandle()->flags() & Qt::WindowStaysOnTopHint); });
        QVERIFY(wc.Execute());
        QVERIFY(!onTop.isEmpty() && !onTop.contains(false));
        QCOMPARE(form.windowTitle(), QStringLiteral("Downloading"));
        QVERIFY(form.isVisible());
        // After the end, the stay-on-top flag is cleared on both the widget and its native window.
        QVERIFY(!(form.windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(!(form.windowHandle()->flags() & Qt::WindowStaysOnTopHint));
        QCOMPARE(form.lblFile->text(), QStringLiteral("big.bin"));
        // A finished transfer leaves the bar at 1000.
        QCOMPARE(form.Progress->value(), 1000);
        QCOMPARE(form.lblNotice->text(), QStringLiteral("Download complete"));
        // /none.bin is not on the server, so the second transfer on the same form fails with 404.
        wc.Item = {FServer->url(QStringLiteral("/none.bin")), dir.path(), QStringLiteral("none.bin"), false};
        QVERIFY(!wc.Execute());
        QVERIFY(form.lblNotice->text().startsWith(QStringLiteral("Download failed: HTTP 404")));
        saveShot(form, QStringLiteral("Downloading"));
    }
};

// QTEST_MAIN creates the QApplication that the widgets and modal windows need.
QTEST_MAIN(TestDownloads)
#include "tst_downloads.moc"
