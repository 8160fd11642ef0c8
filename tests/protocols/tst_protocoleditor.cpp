// The protocol editor window offscreen (127.0.112.0/24): the name field, the add buttons at 99
// items, Delete All, the detail panels, the graph's marks and pages, Save and Open of protocol
// files, the raw view, and "Save changes to Duvo" with the window disabled while it runs.

#include "common/ProgramFolder.h"
#include "common/Shell.h"
#include "link/Workstation.h"
#include "protocols/ProtocolDocument.h"
#include "protocols/ProtocolEditing.h"
#include "protocols/ProtocolFile.h"
#include "protocols/forms/TOpenProtocolForm.h"
#include "protocols/forms/TProtocolEditorForm.h"
#include "protocols/forms/TRawProtocolForm.h"
#include "common/forms/ElidedLabel.h"
#include "GuiTest.h"
#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "TestFolders.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <cmath>

using namespace duvo;
using namespace duvo::test;

namespace {

// Address prefix for the simulated lab in saveToDuvoDisablesTheWindow; that test connects to
// whatever lab.address(0) reports rather than building an address from this prefix.
const char *const Base = "127.0.112";

// Stands in as the Shell while it lives: a document the code under test asks to open is only
// recorded in opened, and startProgram reports success without doing anything. The destructor puts
// back whatever Shell::install returned, so each instance must be destroyed before any shell
// installed earlier.
class RecorderShell : public Shell {
public:
    RecorderShell() : FPrevious(Shell::install(this)) {}
    ~RecorderShell() override { Shell::install(FPrevious); }
    bool openDocument(const QString &target) override
    {
        // Returning true tells the caller the open succeeded; rawView expects exactly the temp
        // file here, and rawViewTempFileInTheWay expects nothing.
        opened << target;
        return true;
    }
    bool startProgram(const QString &, const QStringList &, const QString &) override { return true; }
    QStringList opened;

private:
    Shell *FPrevious;
};

// Gives an empty array when the file cannot be opened, so a missing file shows up as a failed
// comparison in the caller.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds the bytes a PDF title entry holds for the title: the ten-byte literal prefix, then each
// UTF-16 unit as two bytes, high byte first, then ')'. For "Du" that is 0x00 0x44 0x00 0x75 after
// the prefix; rawView looks for this sequence inside the printed file.
QByteArray pdfTitle(const QString &title)
{
    QByteArray out("/Title (\xfe\xff", 10);
    for (QChar c : title) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xff));
    }
    return out + ')';
}

// The default protocol as XML under the given name: ProtocolNew fills the list with the seven
// records newProtocolShowsTheDefault counts, and the same text serves as editor input and as an
// instrument's stored protocol.
std::string newDocument(const QString &name)
{
    CyclerStepList list;
    ProtocolNew(list);
    std::string text;
    list.WriteProtocolXml(name, text);
    return text;
}

// Builds and shows the editor without exec(), so a test drives it directly and the window is
// destroyed when the returned pointer goes out of scope. The unnamed empty QString is passed in
// the constructor's fourth place.
std::unique_ptr<TProtocolEditorForm> editor(bool newProtocol, const QString &xml = {}, bool fromDevice = false,
                                            const QString &name = {}, const QString &folder = {},
                                            const QString &ip = {})
{
    auto f = std::make_unique<TProtocolEditorForm>(nullptr, newProtocol, xml, fromDevice, QString(), name, folder, ip);
    f->show();
    return f;
}

// Appends a step at 7 C/s with no changes per cycle; a hold keeps no time.
void addStep(CyclerStepList &list, const char *temperature, const char *time, bool hold = false, int indent = 0)
{
    // The per-cycle changes are "00:00" and "0.0"; indent is passed straight through, and
    // loopAndHoldDocument gives 20 to the two steps after its loop.
    list.AddStepItem(QString::fromLatin1(temperature), QString::fromLatin1(time), QStringLiteral("7.0"),
                     QStringLiteral("00:00"), QStringLiteral("0.0"), hold, false, true, indent);
}

// Rebuilds the list from the items just added before writing it; the result of WriteProtocolXml is
// not checked here, so a failed write reaches the editor as whatever text was produced.
std::string documentOf(CyclerStepList &list, const QString &name)
{
    list.RebuildStepList();
    std::string text;
    list.WriteProtocolXml(name, text);
    return text;
}

// A loop at the very start (drawn at the temperature of the step after it), a hold between two
// steps and a hold at the end.
std::string loopAndHoldDocument()
{
    CyclerStepList list;
    // Per the "loop first, hold between steps" row, the graph gives this loop 0-40 s at 95, then
    // 95 C runs 40-55 s, 60 C 55-100 s, the hold sits at 100 s with no time, 72 C runs 100-700 s
    // and the final hold sits at 700 s.
    list.AddLoopItem(QStringLiteral("2"), QStringLiteral("5"), true, 0);
    addStep(list, "95.0", "00:15", false, 20);
    addStep(list, "60.0", "00:45", false, 20);
    addStep(list, "37.0", "00:00", true);
    addStep(list, "72.0", "10:00");
    addStep(list, "4.0", "00:00", true);
    return documentOf(list, QStringLiteral("LOOPHOLD"));
}

// Pairs of short steps at the start of a long protocol: their marks share little room.
std::string shortStepsDocument(int pairs)
{
    // Each pair takes 15 s; with pairs = 4 the short steps end at 60 s, the 10:00 step ends at 660
    // s and the hold closes at 660 s, ten records in all as the "short steps" row expects.
    CyclerStepList list;
    for (int i = 0; i < pairs; ++i) {
        addStep(list, "95.0", "00:10");
        addStep(list, "60.0", "00:05");
    }
    addStep(list, "72.0", "10:00");
    addStep(list, "4.0", "00:00", true);
    return documentOf(list, QStringLiteral("SHORT"));
}

// The level of a stairs line at time x: the y of the level part that runs over x (NaN when the
// line rises or falls there, or does not reach x).
double levelAt(const QList<QPointF> &line, double x)
{
    // Only strictly interior x values count, so at a point's own time the result is NaN; that is
    // why the graph test samples 1 ms inside each record. NaN compares unequal to every
    // temperature, so a slope or a gap fails the check. Example: points (0,98),(30000,98) give 98
    // at x = 15000.
    for (qsizetype j = 0; j + 1 < line.size(); ++j)
        if (line[j].x() < x && x < line[j + 1].x())
            return line[j].y() == line[j + 1].y() ? line[j].y() : std::nan("");
    return std::nan("");
}

// What a user sees of the marks of the page: their labels, the plot they lie in, and the
// record whose panel a click on each label opened (-1: none; Escape closes each again).
struct MarksSeen {
    // In the order markLabels returns them; rect is in scene coordinates.
    std::vector<TProtocolEditorForm::MarkLabel> labels;
    // Mapped to scene coordinates so it compares directly with each label's rect.
    QRectF plot;
    // Parallel to labels: entry k belongs to the k-th label.
    QList<int> opened;
};

// Waits until the editor is on screen and its chart has settled: the plot area is laid out and
// stays the same across a pass of the event loop (the marks are placed again on each change).
bool chartSettled(TProtocolEditorForm *editor)
{
    // The exposure wait comes first because the plot area is not laid out before the window is on
    // screen.
    if (!QTest::qWaitForWindowExposed(editor))
        return false;
    QRectF last;
    // A sample counts as settled only when it is non-empty and equal to the previous one; the
    // first sample can never settle because last starts empty, so at least two passes are needed.
    return waitFor([&] {
        const QRectF now = editor->Chart1->plotArea();
        const bool settled = !now.isEmpty() && now == last;
        last = now;
        return settled;
    });
}

// Labels are read once before any click, so the clicks and the texts refer to the same placement.
// Each click goes to the label's centre mapped from scene to viewport coordinates; Escape closes
// any panel it opened so the next click starts from a closed panel.
MarksSeen lookAtMarks(TProtocolEditorForm *editor)
{
    MarksSeen seen;
    seen.labels = editor->markLabels();
    seen.plot = editor->Chart1->mapRectToScene(editor->Chart1->plotArea());
    for (const TProtocolEditorForm::MarkLabel &label : seen.labels) {
        QTest::mouseClick(editor->Chart1View->viewport(), Qt::LeftButton, {},
                          editor->Chart1View->mapFromScene(label.rect.center()));
        seen.opened << (editor->detailOpen() ? editor->detailIndex() : -1);
        if (editor->detailOpen())
            QTest::keyClick(editor->InspectorBar1, Qt::Key_Escape);
    }
    return seen;
}

// Labels a reader tells apart: inside the plot, with room between the frames of any two; and
// a click on each opens the record of its point.
void readableAndClickable(const MarksSeen &seen)
{
    // Each label must lie inside the plot grown by 1 px on each side; any two must stay apart even
    // with one of them grown by 0.5 px, so frames that merely touch fail. The expected record is
    // point - 1 because point 0 is the start point: point 3 opens record 2, as in
    // clickOnAMarkOpensItsRecord.
    const std::vector<TProtocolEditorForm::MarkLabel> &labels = seen.labels;
    QList<int> records;
    for (size_t a = 0; a < labels.size(); ++a) {
        QVERIFY2(seen.plot.adjusted(-1, -1, 1, 1).contains(labels[a].rect), qPrintable(labels[a].text));
        for (size_t b = a + 1; b < labels.size(); ++b)
            QVERIFY2(!labels[a].rect.adjusted(-0.5, -0.5, 0.5, 0.5).intersects(labels[b].rect),
                     qPrintable(labels[a].text + QStringLiteral(" touches ") + labels[b].text));
        records << labels[a].point - 1;
    }
    QCOMPARE(seen.opened, records);
}

// A record's time on the graph (seconds from the start of the protocol) and the temperature
// its level shows.
struct Level {
    // Seconds from the protocol's start at which the record's level begins.
    int from;
    // Seconds at which it ends; equal to from for a record with no time of its own, such as a
    // hold.
    int to;
    double temperature;
};

// One letter per record, L for a loop and S for a step, so a whole list compares as one string
// such as "SLLSSSSS".
QString describe(const CyclerStepList &list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out << (list.at(i)->isLoop() ? QStringLiteral("L") : QStringLiteral("S"));
    return out.join(QString());
}

} // namespace

// Needed so QList<Level> can be a QTest data column and pass through QFETCH.
Q_DECLARE_METATYPE(Level)

class TestProtocolEditor : public QObject {
    Q_OBJECT
private:
    // Used as the program folder by every test, so files such as RawDuvoTemp.xml land in a folder
    // removed with the test object.
    QTemporaryDir FProgramFolder;

private slots:
    void initTestCase()
    {
        QVERIFY(FProgramFolder.isValid());
        // From here on ProgramFolder() answers with this path; rawView and rawViewTempFileInTheWay
        // build the temp file's path from it.
        setProgramFolderOverride(FProgramFolder.path());
    }

    // The default is seven records, six steps and one loop of 35 cycles; the graph holds one point
    // per record plus the start point, 7 + 1 = 8. The form also registers itself as
    // ProtocolEditorForm while it lives.
    void newProtocolShowsTheDefault()
    {
        ScriptedPrompts prompts;
        auto f = editor(true);
        QCOMPARE(f->lbProtoList->count(), 7);
        QCOMPARE(f->footerText(), QStringLiteral("Temp. Steps: 6   Loops: 1   Cycles: 35"));
        QCOMPARE(f->selectedIndex(), 0);
        QCOMPARE(f->windowTitle(), QStringLiteral("Protocol Editor"));
        QVERIFY(!f->btnViewProtocol->isEnabled());
        QVERIFY(!f->btnUpdateOrig->isEnabled());
        QVERIFY(f->btnImport->isEnabled());
        QVERIFY(!f->grpSource->isVisible());
        QCOMPARE(ProtocolEditorForm, f.get());
        // The graph: a start point and one point per record, marks for the page only.
        QCOMPARE(f->pointCount(), 8);
        QCOMPARE(f->Series1->count(), 15);
    }

    // With a single record Delete is disabled, so the list cannot be emptied that way.
    void editWithoutProtocolHasOneStep()
    {
        ScriptedPrompts prompts;
        auto f = editor(false);
        QCOMPARE(f->lbProtoList->count(), 1);
        QCOMPARE(f->footerText(), QStringLiteral("Temp. Steps: 1   Loops: 0   Cycles: 0"));
        QVERIFY(!f->btnDelete->isEnabled());
    }

    // Letters are upper-cased and '*' is dropped: "abc*" gives "ABC", and "*" alone leaves the
    // field empty. The field takes at most eight characters, so "abcdefghij" stops at "ABCDEFGH".
    void nameField()
    {
        ScriptedPrompts prompts;
        auto f = editor(true);
        // Close stays enabled, with a name or without one.
        QVERIFY(f->btnClose->isEnabled());
        QTest::keyClicks(f->edtName1, "abc*");
        QCOMPARE(f->edtName1->text(), QStringLiteral("ABC"));
        QVERIFY(f->btnClose->isEnabled());
        f->edtName1->selectAll();
        QTest::keyClick(f->edtName1, Qt::Key_Backspace);
        QVERIFY(f->btnClose->isEnabled());
        QTest::keyClicks(f->edtName1, "*");
        QCOMPARE(f->edtName1->text(), QString());
        QTest::keyClicks(f->edtName1, "abcdefghij");
        QCOMPARE(f->edtName1->text(), QStringLiteral("ABCDEFGH"));
    }

    // A protocol from an instrument: the name is fixed, Import is off, the source box shows folder
    // and address, and Save changes to Duvo is on. The leading '/' of "/DATA" is not shown;
    // loadedSize is the length of the text in characters.
    void fromDeviceWindow()
    {
        ScriptedPrompts prompts;
        const QString xml = QString::fromStdString(newDocument(QStringLiteral("PCR1")));
        auto f = editor(false, xml, true, QStringLiteral("PCR1"), QStringLiteral("/DATA"), QStringLiteral("127.0.112.10"));
        QCOMPARE(f->lbProtoList->count(), 7);
        QVERIFY(f->btnUpdateOrig->isEnabled());
        QVERIFY(!f->btnImport->isEnabled());
        QVERIFY(f->edtName1->isReadOnly());
        QVERIFY(f->btnViewProtocol->isEnabled());
        QVERIFY(f->grpSource->isVisible());
        QCOMPARE(f->lblFolder->text(), QStringLiteral("Folder: DATA"));
        QCOMPARE(f->lblIP->text(), QStringLiteral("IP: 127.0.112.10"));
        QCOMPARE(f->loadedSize(), QString::number(xml.size()));
        QVERIFY(f->btnClose->isEnabled());
        f->resize(1100, 680);
        QTest::qWait(50);
        saveShot(*f, QStringLiteral("TProtocolEditorForm_device"));
    }

    // Opened for viewing as the program opens it (exec()), at its own size: the source's
    // address is drawn whole, the longest one too, beside a folder name of 12 characters.
    void sourceAddressIsDrawnWhole()
    {
        ScriptedPrompts prompts;
        const QString xml = QString::fromStdString(newDocument(QStringLiteral("PCR1")));
        TProtocolEditorForm f(nullptr, false, xml, true, QString(), QStringLiteral("PCR1"),
                              QStringLiteral("/ABCDEFGHIJKL"), QStringLiteral("255.255.255.255"));
        QStringList shown;
        auto watch = onNextModal<TProtocolEditorForm>([&](TProtocolEditorForm *w) {
            shown = qobject_cast<duvo::ElidedLabel *>(w->lblIP)->shownLines();
            saveShot(*w, QStringLiteral("TProtocolEditorForm_longestAddress"));
            w->reject();
        });
        f.exec();
        QVERIFY(watch->acted());
        QCOMPARE(shown, QStringList{QStringLiteral("IP: 255.255.255.255")});
    }

    void badProtocolText_data()
    {
        // Text that is no XML at all, and a well-formed document whose only record is a loop
        // claiming five steps after it when none follow; both must end in the same parse error.
        QTest::addColumn<QString>("xml");
        QTest::newRow("not xml") << "this is <no document";
        QTest::newRow("loops past the end")
            << "<Root><CyclerProtocol><NumberOfSteps>1</NumberOfSteps><CyclerSteps><CyclerStep Index=\"0\">"
               "<StepType>CyclerLoopStep</StepType><NumberOfCyclesToLoop>2</NumberOfCyclesToLoop>"
               "<NumberOfStepsInsideLoop>5</NumberOfStepsInsideLoop></CyclerStep></CyclerSteps></CyclerProtocol></Root>";
    }
    void badProtocolText()
    {
        // The prompt is scripted before the editor is built because the constructor parses the
        // text; pending() at zero afterwards shows the error box was shown.
        QFETCH(QString, xml);
        ScriptedPrompts prompts;
        prompts.answer(Ok, QStringLiteral("Error parsing passed XML file!"), QStringLiteral("Error"));
        auto f = editor(false, xml, true, QStringLiteral("BAD"), QStringLiteral("DATA"), QStringLiteral("127.0.112.10"));
        QCOMPARE(f->lbProtoList->count(), 0);
        QCOMPARE(prompts.pending(), 0);
        // An empty graph: one page, no page to go to, time labels that differ.
        QCOMPARE(f->lblPage->text(), QStringLiteral("Page 1 of 1"));
        for (const QToolButton *b : {f->btnFirstPage, f->btnPriorPage, f->btnNextPage, f->btnLastPage})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QCOMPARE(f->Series1->count(), 0);
        QStringList times;
        // The tick labels are rebuilt by spreading tickCount ticks evenly from min to max; max(1,
        // ...) keeps a single tick from dividing by zero. A zero-width range would give equal
        // labels, which the check below rejects.
        const qint64 from = f->AxisX->min().toMSecsSinceEpoch();
        const qint64 to = f->AxisX->max().toMSecsSinceEpoch();
        for (int i = 0; i < f->AxisX->tickCount(); ++i)
            times << QDateTime::fromMSecsSinceEpoch(from + (to - from) * i / std::max(1, f->AxisX->tickCount() - 1), Qt::UTC)
                         .toString(f->AxisX->format());
        QStringList once = times;
        once.removeDuplicates();
        QVERIFY2(times.size() >= 2 && once == times, qPrintable(times.join(QLatin1Char(' '))));
        saveShot(*f, QStringLiteral("TProtocolEditorForm-unreadable"));
        // Nothing to send: the instrument keeps its protocol.
        prompts.answer(Ok, QStringLiteral("There was an error creating the protocol!"));
        QVERIFY(clickButton(f.get(), QStringLiteral("btnUpdateOrig")));
        QCOMPARE(prompts.pending(), 0);
        // New Step starts a new protocol.
        QVERIFY(clickButton(f.get(), QStringLiteral("btnNewStep")));
        QCOMPARE(f->lbProtoList->count(), 1);
    }

    // 2000 records give 2001 points; the first page shows ten dots and marks for points 1-9, each
    // mark counted with its pin, 10 + 2 × 9 = 28. A list loaded this long keeps New Step enabled,
    // unlike the 99-item limit reached by clicking.
    void thousandsOfRecordsLoad()
    {
        ScriptedPrompts prompts;
        CyclerStepList list;
        for (int i = 0; i < 2000; ++i)
            ProtocolNewStep(list, 0);
        std::string text;
        QVERIFY(list.WriteProtocolXml(QStringLiteral("BIG"), text));
        auto f = editor(false, QString::fromStdString(text));
        QCOMPARE(f->lbProtoList->count(), 2000);
        QCOMPARE(f->pointCount(), 2001);
        QCOMPARE(f->visibleMarkCount(), 10 + 2 * 9);   // page 1: ten dots, marks with pins for points 1-9 (point 0 has no mark)
        // More than 99 records stay open to additions.
        QVERIFY(f->btnNewStep->isEnabled());
        QVERIFY(clickButton(f.get(), QStringLiteral("btnNewStep")));
        QCOMPARE(f->lbProtoList->count(), 2001);
    }

    // The default's 7 records plus 92 clicks make 99, where both add buttons turn off; one Delete
    // brings the count to 98 and turns them on again.
    void ninetyNineItemsStopTheAddButtons()
    {
        ScriptedPrompts prompts;
        auto f = editor(true);
        for (int i = 0; i < 92; ++i)
            QVERIFY(clickButton(f.get(), QStringLiteral("btnNewStep")));
        QCOMPARE(f->lbProtoList->count(), 99);
        QVERIFY(!f->btnNewStep->isEnabled());
        QVERIFY(!f->btnNewLoop->isEnabled());
        QVERIFY(clickButton(f.get(), QStringLiteral("btnDelete")));
        QVERIFY(f->btnNewStep->isEnabled());
        QVERIFY(f->btnNewLoop->isEnabled());
    }

    // Cancel leaves all seven records; Ok resets to one step. asked().first() is the Cancel round,
    // which shows the Ok/Cancel buttons and the question icon.
    void deleteAll()
    {
        ScriptedPrompts prompts;
        auto f = editor(true);
        prompts.answer(Cancel, QStringLiteral("Deleting all steps. Are you sure?"), QStringLiteral("Deleting Steps"));
        QVERIFY(clickButton(f.get(), QStringLiteral("btnDeleteAll")));
        QCOMPARE(f->lbProtoList->count(), 7);
        prompts.answer(Ok, QStringLiteral("Deleting all steps. Are you sure?"));
        QVERIFY(clickButton(f.get(), QStringLiteral("btnDeleteAll")));
        QCOMPARE(f->lbProtoList->count(), 1);
        QCOMPARE(f->footerText(), QStringLiteral("Temp. Steps: 1   Loops: 0   Cycles: 0"));
        QCOMPARE(prompts.asked().first().buttons, Ok | Cancel);
        QCOMPARE(prompts.asked().first().icon, PromptIcon::Question);
    }

    // Deleting the last record (index 6) leaves six, and the selection moves to the new last
    // record, index 5.
    void deleteKey()
    {
        ScriptedPrompts prompts;
        auto f = editor(true);
        f->selectIndex(6);
        QTest::keyClick(f->lbProtoList, Qt::Key_Delete);
        QCOMPARE(f->lbProtoList->count(), 6);
        QCOMPARE(f->selectedIndex(), 5);
    }

    // The step panel edits a copy: while it is open New Step changes nothing. 120 is clamped to
    // 99.9 on Return, text that is no number brings an error box and the last good value back, and
    // ticking hold zeroes both times with a notice. Only the panel's own Close writes the values
    // into record 3.
    void stepPanel()
    {
        ScriptedPrompts prompts;
        auto f = editor(true);
        f->lbProtoListDblClick(3);
        QVERIFY(f->detailOpen());
        // Commands are inert while the panel is open.
        QVERIFY(clickButton(f.get(), QStringLiteral("btnNewStep")));
        QCOMPARE(f->stepList().Count(), 7);

        auto *temp = f->findChild<QLineEdit *>(QStringLiteral("edtTemperature"));
        QVERIFY(temp);
        QCOMPARE(temp->text(), QStringLiteral("65.0"));
        auto *ramp = f->findChild<QLineEdit *>(QStringLiteral("edtRampRate"));
        QCOMPARE(ramp->text(), QStringLiteral("07.0"));
        temp->setFocus();
        temp->selectAll();
        QTest::keyClicks(temp, "120");
        QTest::keyClick(temp, Qt::Key_Return);
        QCOMPARE(temp->text(), QStringLiteral("99.9"));

        // Not a number: an error box, the last good value comes back.
        prompts.answer(Ok, QStringLiteral("abc"), QStringLiteral("Error"));
        temp->selectAll();
        QTest::keyClicks(temp, "abc");
        QTest::keyClick(temp, Qt::Key_Return);
        QCOMPARE(temp->text(), QStringLiteral("99.9"));
        QCOMPARE(prompts.pending(), 0);

        // The hold switch zeroes both times and says so.
        prompts.answer(Ok, QStringLiteral("Setting 'Incubation Time' and 'Time Inc-/Decrement' to 00:00!"),
                       QStringLiteral("Information"));
        f->findChild<QCheckBox *>(QStringLiteral("chkInfiniteHold"))->setChecked(true);
        QCOMPARE(prompts.pending(), 0);

        QVERIFY(clickButton(f.get(), QStringLiteral("btnStepPanelClose")));
        QVERIFY(!f->detailOpen());
        const CyclerStepRecord &r = *f->stepList().at(3);
        QCOMPARE(r.Temperature, 99.9);
        QVERIFY(r.InfiniteHoldOn);
        QCOMPARE(MinuteSecondTotal(r.IncubationTime), 0);
        QCOMPARE(f->selectedIndex(), 3);
    }

    // Escape closes the panel without applying, so record 0 keeps the default's 98.0 although the
    // field read 50.0.
    void panelClosedOtherwiseAppliesNothing()
    {
        ScriptedPrompts prompts;
        auto f = editor(true);
        f->lbProtoListDblClick(0);
        auto *temp = f->findChild<QLineEdit *>(QStringLiteral("edtTemperature"));
        temp->setText(QStringLiteral("50.0"));
        QTest::keyClick(f->InspectorBar1, Qt::Key_Escape);
        QVERIFY(!f->detailOpen());
        QCOMPARE(f->stepList().at(0)->Temperature, 98.0);
    }

    // "Steps in Loop" of a top-level loop around a nested loop: values ending inside the
    // nested body are refused.
    void loopPanelRefusesAnEndInsideANestedLoop()
    {
        // With record 2 selected New Loop inserts a loop there, giving "SLLSSSSS", and the outer
        // loop at index 1 now spans 4. lblAvailableSteps counts the records after it, 8 - 2 = 6.
        // An end of 1 falls inside the nested body: refused with a box, the panel stays open and 4
        // is kept. 5 is taken, and 0 cycles become 1.
        ScriptedPrompts prompts;
        auto f = editor(true);
        // Make the loop's first body step a nested loop: 98 C 0:30, L(4), L(1), 98, 65, 72 ...
        f->selectIndex(2);
        QVERIFY(clickButton(f.get(), QStringLiteral("btnNewLoop")));
        QCOMPARE(describe(f->stepList()), QStringLiteral("SLLSSSSS"));
        QCOMPARE(f->stepList().at(1)->NumberOfStepsInsideLoop, 4);
        f->lbProtoListDblClick(1);
        auto *steps = f->findChild<QComboBox *>(QStringLiteral("cmbStepsInLoop"));
        QCOMPARE(f->findChild<QLabel *>(QStringLiteral("lblAvailableSteps"))->text(), QStringLiteral("6"));
        steps->setCurrentText(QStringLiteral("1"));
        prompts.answer(Ok, LoopStepsRefusedText());
        QVERIFY(clickButton(f.get(), QStringLiteral("btnLoopPanelClose")));
        QVERIFY(f->detailOpen());
        QCOMPARE(f->stepList().at(1)->NumberOfStepsInsideLoop, 4);
        steps->setCurrentText(QStringLiteral("5"));
        auto *cycles = f->findChild<QLineEdit *>(QStringLiteral("edtCycles"));
        cycles->setText(QStringLiteral("0"));
        QVERIFY(clickButton(f.get(), QStringLiteral("btnLoopPanelClose")));
        QVERIFY(!f->detailOpen());
        QCOMPARE(f->stepList().at(1)->NumberOfStepsInsideLoop, 5);
        QCOMPARE(f->stepList().at(1)->NumberOfCyclesToLoop, 1);
    }

    // After the loop is set to 995 cycles, adding a loop pushes the total over the limit and the
    // warning shows; adding a step afterwards shows it again, because it comes with each redraw of
    // the summary rather than once.
    void summaryWarnsOnEveryRedraw()
    {
        ScriptedPrompts prompts;
        auto f = editor(true);
        f->lbProtoListDblClick(1);
        f->findChild<QLineEdit *>(QStringLiteral("edtCycles"))->setText(QStringLiteral("995"));
        QVERIFY(clickButton(f.get(), QStringLiteral("btnLoopPanelClose")));
        f->selectIndex(0);
        prompts.answer(Ok, CycleLimitText());
        QVERIFY(clickButton(f.get(), QStringLiteral("btnNewLoop")));   // 995 + 9
        QCOMPARE(prompts.pending(), 0);
        prompts.answer(Ok, CycleLimitText());
        QVERIFY(clickButton(f.get(), QStringLiteral("btnNewStep")));
        QCOMPARE(prompts.pending(), 0);
    }

    // A mark numbers points, with point 0 the start: markClicked(3) opens and selects record 2 and
    // clears FMarkPending. Point 0 has no record, so nothing opens.
    void clickOnAMarkOpensItsRecord()
    {
        ScriptedPrompts prompts;
        auto f = editor(true);
        f->markClicked(3);
        QVERIFY(f->detailOpen());
        QCOMPARE(f->detailIndex(), 2);
        QCOMPARE(f->selectedIndex(), 2);
        QVERIFY(!f->FMarkPending);
        QTest::keyClick(f->InspectorBar1, Qt::Key_Escape);
        // The start point opens nothing.
        f->markClicked(0);
        QVERIFY(!f->detailOpen());
    }

    // At 3 points per page the default's 8 points make ceil(8 / 3) = 3 pages. Page 1 shows 3 dots
    // and marks for points 1 and 2 (3 + 2 × 2); setPage is zero-based, so setPage(2) is "Page 3 of
    // 3", showing points 6 and 7 (2 + 2 × 2). Unticking MarksBox1 hides dots too, leaving 0.
    void graphPages()
    {
        ScriptedPrompts prompts;
        auto f = editor(true);
        QCOMPARE(f->pageCount(), 1);
        f->PPPSpinEdit1->setValue(3);
        QCOMPARE(f->pageCount(), 3);
        QCOMPARE(f->visibleMarkCount(), 3 + 2 * 2);   // the start point has a dot, no mark
        f->setPage(2);
        QCOMPARE(f->visibleMarkCount(), 2 + 2 * 2);
        QCOMPARE(f->lblPage->text(), QStringLiteral("Page 3 of 3"));
        f->MarksBox1->setChecked(false);
        QCOMPARE(f->visibleMarkCount(), 0);
        f->MarksBox1->setChecked(true);
        f->PPPSpinEdit1->setValue(10);
        f->resize(1100, 680);
        QTest::qWait(50);
        saveShot(*f, QStringLiteral("TProtocolEditorForm"));
    }

    // Each record's temperature holds over its own time, from the end of the record before it
    // to its own end (a loop: 40 s at the temperature of the step after it); the time axis
    // reads round times from the start of the protocol; the marks' labels of the page cover
    // none of each other and stay in the plot, and a click on each opens its record. At the
    // editor's own size, opened as its callers open it.
    void graphShowsEachRecordOverItsOwnTime_data()
    {
        // Rows: the default, where the loop takes 30-70 s at 98 and the ticks fall each minute
        // over 415 s; loopAndHoldDocument, which needs 2-minute ticks over 700 s; and four short
        // pairs, where only records 1 to 9 fit on the first page.
        QTest::addColumn<QString>("xml");   // empty: a new protocol
        QTest::addColumn<QList<Level>>("levels");
        QTest::addColumn<QStringList>("ticks");
        QTest::addColumn<QStringList>("marks");
        const QStringList steps = {QStringLiteral("Step 1"), QStringLiteral("Loop Step 2"), QStringLiteral("Step 3"),
                                   QStringLiteral("Step 4"), QStringLiteral("Step 5"), QStringLiteral("Step 6"),
                                   QStringLiteral("Step 7")};
        QTest::newRow("default")
            << QString() << QList<Level>{{0, 30, 98}, {30, 70, 98}, {70, 75, 98}, {75, 85, 65}, {85, 115, 72},
                                         {115, 415, 72}, {415, 415, 4}}
            << QString("00:00 01:00 02:00 03:00 04:00 05:00 06:00 07:00").split(' ') << steps;
        QTest::newRow("loop first, hold between steps")
            << QString::fromStdString(loopAndHoldDocument())
            << QList<Level>{{0, 40, 95}, {40, 55, 95}, {55, 100, 60}, {100, 100, 37}, {100, 700, 72}, {700, 700, 4}}
            << QString("00:00 02:00 04:00 06:00 08:00 10:00 12:00").split(' ')
            << QStringList{QStringLiteral("Loop Step 1"), QStringLiteral("Step 2"), QStringLiteral("Step 3"),
                           QStringLiteral("Step 4"), QStringLiteral("Step 5"), QStringLiteral("Step 6")};
        QStringList nine;
        for (int i = 1; i <= 9; ++i)
            nine << QStringLiteral("Step %1").arg(i);
        QTest::newRow("short steps")   // the first page's marks: records 1 to 9
            << QString::fromStdString(shortStepsDocument(4))
            << QList<Level>{{0, 10, 95}, {10, 15, 60}, {15, 25, 95}, {25, 30, 60}, {30, 40, 95}, {40, 45, 60},
                            {45, 55, 95}, {55, 60, 60}, {60, 660, 72}, {660, 660, 4}}
            << QString("00:00 02:00 04:00 06:00 08:00 10:00 12:00").split(' ') << nine;
    }
    // A new protocol is asked for only when the row has no text. The form runs modal, so the line,
    // axis and marks are captured inside the callback. The data tag becomes the screenshot name
    // with spaces turned to '-' and commas removed, e.g. "loop-first-hold-between-steps".
    void graphShowsEachRecordOverItsOwnTime()
    {
        QFETCH(QString, xml);
        QFETCH(QList<Level>, levels);
        QFETCH(QStringList, ticks);
        QFETCH(QStringList, marks);
        ScriptedPrompts prompts;
        TProtocolEditorForm f(nullptr, xml.isEmpty(), xml, false, QString(), QStringLiteral("PCR1"), QString(),
                              QString());
        QList<QPointF> line;
        QStringList tickTexts;
        qint64 axisFrom = 0;
        MarksSeen marksSeen;
        auto watch = onNextModal<TProtocolEditorForm>([&](TProtocolEditorForm *w) {
            QVERIFY(chartSettled(w));
            saveShot(*w, QStringLiteral("TProtocolEditorForm-graph-") + QString::fromLatin1(QTest::currentDataTag())
                                 .replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(',')));
            line = w->Series1->points();
            const qint64 from = w->AxisX->min().toMSecsSinceEpoch();
            const qint64 to = w->AxisX->max().toMSecsSinceEpoch();
            axisFrom = from;
            // The labels as the axis writes them: its ticks spread evenly over its range.
            for (int i = 0; i < w->AxisX->tickCount(); ++i)
                tickTexts << QDateTime::fromMSecsSinceEpoch(from + (to - from) * i / std::max(1, w->AxisX->tickCount() - 1))
                                 .toString(w->AxisX->format());
            marksSeen = lookAtMarks(w);
            w->reject();
        });
        f.exec();
        QVERIFY(watch->acted());

        QVERIFY(!line.isEmpty());
        // Points are in milliseconds from the first one, so a record's seconds s sit at start + s
        // × 1000, and the samples at from + 1 and to - 1 are 1 ms inside its level.
        const double start = line.first().x();
        for (qsizetype i = 0; i < levels.size(); ++i) {
            const Level &l = levels[i];
            const double from = start + l.from * 1000.0, to = start + l.to * 1000.0;
            for (const double x : {from + 1, (from + to) / 2, to - 1}) {
                if (l.to == l.from)
                    continue;   // no time of its own
                QVERIFY2(levelAt(line, x) == l.temperature,
                         qPrintable(QStringLiteral("record %1 at %2 s: %3 instead of %4")
                                        .arg(i + 1).arg((x - start) / 1000.0).arg(levelAt(line, x)).arg(l.temperature)));
            }
            // The record's point at its end.
            QVERIFY2(line.contains(QPointF(to, l.temperature)), qPrintable(QStringLiteral("record %1").arg(i + 1)));
        }
        // The line ends at the last record's point.
        QCOMPARE(line.last(), QPointF(start + levels.last().to * 1000.0, levels.last().temperature));

        // The axis must begin exactly at the protocol's start, or the tick labels would not read
        // times from the start.
        QCOMPARE(axisFrom, qint64(start));
        QCOMPARE(tickTexts, ticks);

        QStringList texts;
        for (const TProtocolEditorForm::MarkLabel &label : marksSeen.labels)
            texts << label.text;
        QCOMPARE(texts, marks);
        readableAndClickable(marksSeen);
    }

    // Thirty short steps on one page ("Steps per Page" typed up to 40): the marks that find room
    // keep apart, and a click on each opens its record. A mark without room leaves its point a
    // dot.
    void crowdedMarksKeepApart()
    {
        ScriptedPrompts prompts;
        // Fifteen pairs give 30 short steps plus the 10:00 step and the hold, 32 records. The
        // click, Ctrl+A and the typed "40" with Return go through the spin box as a user would, so
        // its committed value redraws the chart before chartSettled. At least 15 labels must find
        // room.
        const QString xml = QString::fromStdString(shortStepsDocument(15));
        TProtocolEditorForm f(nullptr, false, xml, false, QString(), QStringLiteral("SHORT"), QString(), QString());
        MarksSeen marksSeen;
        auto watch = onNextModal<TProtocolEditorForm>([&](TProtocolEditorForm *w) {
            QSpinBox *box = w->PPPSpinEdit1;
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, "40");
            QTest::keyClick(box, Qt::Key_Return);
            QVERIFY(chartSettled(w));
            saveShot(*w, QStringLiteral("TProtocolEditorForm-graph-crowded"));
            marksSeen = lookAtMarks(w);
            w->reject();
        });
        f.exec();
        QVERIFY(watch->acted());
        QVERIFY2(marksSeen.labels.size() >= 15, qPrintable(QString::number(marksSeen.labels.size())));
        readableAndClickable(marksSeen);
    }

    // ---- files ------------------------------------------------------------------------------

    void saveChecksCyclesBeforeTheName()
    {
        // The cycle check comes before the name check: with 1000 cycles on the loop the limit
        // notice shows although no name is set. Back at 35 cycles the name notice shows, and
        // exactly two prompts mean no file dialog was opened.
        ScriptedPrompts prompts;
        auto f = editor(true);
        f->stepList().at(1)->NumberOfCyclesToLoop = 1000;
        prompts.answer(Ok, CycleLimitText(), QStringLiteral("Information"));
        QVERIFY(clickButton(f.get(), QStringLiteral("btnExport")));
        QCOMPARE(prompts.pending(), 0);
        f->stepList().at(1)->NumberOfCyclesToLoop = 35;
        prompts.answer(Ok, QStringLiteral("You need to give the protocol a name before saving!"), QStringLiteral("Save"));
        QVERIFY(clickButton(f.get(), QStringLiteral("btnExport")));
        QCOMPARE(prompts.pending(), 0);
        QCOMPARE(prompts.asked().size(), 2);
    }

    void saveWritesTheFile()
    {
        // The file written is an SQLite database, read back with the sqlite3 command-line tool,
        // which must be on the PATH. It must hold one row whose id is 1, whose filename is the
        // upper-cased name, and whose protocolsize is the byte length of the XML the list writes
        // under that name.
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        auto f = editor(true);
        QTest::keyClicks(f->edtName1, "abc");
        const QString path = dir.filePath(QStringLiteral("ABC.SVP"));
        prompts.answerPath(path);
        QVERIFY(clickButton(f.get(), QStringLiteral("btnExport")));
        const PromptRequest &asked = prompts.asked().last();
        QCOMPARE(asked.kind, PromptKind::SaveFile);
        QCOMPARE(asked.title, QStringLiteral("Save"));
        QCOMPARE(asked.defaultName, QStringLiteral("ABC.SVP"));
        QCOMPARE(asked.defaultSuffix, QStringLiteral("svp"));
        QVERIFY(asked.filter.contains(QStringLiteral("*.svp")));

        std::string document;
        QVERIFY(f->stepList().WriteProtocolXml(QStringLiteral("ABC"), document));
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {path, QStringLiteral("select id, filename, protocolsize from protocol_tbl;")});
        QVERIFY(sqlite.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(),
                 QStringLiteral("1|ABC|%1").arg(document.size()));
    }

    void saveIntoAFolderThatCannotBeWritten()
    {
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        // Lenient prompts let the error box come without a scripted answer; the list must keep its
        // seven records after the failed save.
        prompts.setLenient(true);
        auto f = editor(true);
        QTest::keyClicks(f->edtName1, "abc");
        prompts.answerPath(dir.filePath(QStringLiteral("missing/folder/ABC.SVP")));
        QVERIFY(clickButton(f.get(), QStringLiteral("btnExport")));
        QVERIFY(prompts.texts().contains(QStringLiteral("There was an error saving the protocol file!")));
        QCOMPARE(f->stepList().Count(), 7);
    }

    // Open starts in the default folder and shows it in its folder tree, also when the tree
    // is read after the dialog has opened and many folders stand before it.
    void openShowsTheDefaultFolderInItsTree()
    {
        QTemporaryDir disk;
        // makeCrowdedFolder returns the folder to start in; the trailing '/' is added before it
        // becomes the workstation's default folder. The second look after 300 ms catches a tree
        // that reveals the folder and then scrolls it away.
        const QString start = makeCrowdedFolder(disk.path());
        Workstation ws;
        ws.FDefaultFolder = start + QLatin1Char('/');
        ScriptedPrompts prompts;
        auto f = editor(false);
        bool shown = false;
        auto watch = onNextModal<TOpenProtocolForm>([&](TOpenProtocolForm *d) {
            auto *tree = d->findChild<QTreeView *>(QStringLiteral("DirectoryList1"));
            shown = waitFor([&] { return folderInView(tree, start); });
            QTest::qWait(300);
            shown = shown && folderInView(tree, start);
            saveShot(*d, QStringLiteral("TOpenProtocolForm-tree"));
            d->reject();
        });
        QVERIFY(clickButton(f.get(), QStringLiteral("btnImport")));
        QVERIFY(watch->acted());
        QVERIFY(shown);
    }

    void openFiles()
    {
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        // Three files: a protocol file written under an upper-case name, a byte-for-byte copy
        // under a lower-case name, and a plain-text file with the .SVP suffix.
        const std::string doc = newDocument(QStringLiteral("PCR9"));
        const QString upper = dir.filePath(QStringLiteral("P9.SVP"));
        QVERIFY(WriteProtocolFile(upper, "PCR9", doc, int(doc.size())));
        const QString lower = dir.filePath(QStringLiteral("a.svp"));
        QVERIFY(QFile::copy(upper, lower));
        const QString junk = dir.filePath(QStringLiteral("JUNK.SVP"));
        {
            QFile j(junk);
            QVERIFY(j.open(QIODevice::WriteOnly));
            j.write("this is no database, just text that is long enough to look like one ......");
        }
        auto f = editor(false);
        QTest::keyClicks(f->edtName1, "old");
        // The name typed is a change: Open asks before it drops it.
        prompts.answer(Ok, QStringLiteral("open another protocol and lose the changes"));

        // Upper case: details shown, OK opens it.
        QString name, size;
        // Before a file is chosen, OK is disabled and View is hidden; the mask shows only
        // upper-case .SVP names. The size label shows the document's byte length.
        auto watch = onNextModal<TOpenProtocolForm>([&](TOpenProtocolForm *d) {
            QCOMPARE(d->edtMask1->text(), QStringLiteral("*.SVP"));
            QVERIFY(!d->btnOk->isEnabled());
            QVERIFY(!d->btnView->isVisible());
            d->chooseFile(upper);
            QTest::qWait(100);
            saveShot(*d, QStringLiteral("TOpenProtocolForm"));
            name = d->NameLabel1->text();
            size = d->SizeLabel1->text();
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
        });
        QVERIFY(clickButton(f.get(), QStringLiteral("btnImport")));
        QVERIFY(watch->acted());
        QCOMPARE(name, QStringLiteral("PCR9"));
        QCOMPARE(size, QStringLiteral("%1 bytes").arg(doc.size()));
        QCOMPARE(f->openedPath(), upper);
        QCOMPARE(f->edtName1->text(), QStringLiteral("PCR9"));
        QCOMPARE(f->lbProtoList->count(), 7);
        QVERIFY(f->btnViewProtocol->isEnabled());
        QCOMPARE(f->loadedXml(), QString::fromStdString(doc));
        // Save now proposes the opened file.
        prompts.answerPath(QString());
        QVERIFY(clickButton(f.get(), QStringLiteral("btnExport")));
        QCOMPARE(prompts.asked().last().defaultName, QStringLiteral("P9.SVP"));
        QCOMPARE(prompts.asked().last().directory, QDir(dir.path()).absolutePath());

        // Lower case: listed, no details, but it opens.
        auto lowerWatch = onNextModal<TOpenProtocolForm>([&](TOpenProtocolForm *d) {
            d->chooseFile(lower);
            name = d->NameLabel1->text();
            QVERIFY(d->btnOk->isEnabled());
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
        });
        QVERIFY(clickButton(f.get(), QStringLiteral("btnImport")));
        QVERIFY(lowerWatch->acted());
        QCOMPARE(name, QStringLiteral("-"));
        QCOMPARE(f->lbProtoList->count(), 7);

        // Not SQLite: the reader's box at once in the dialog, then the editor's box; the list
        // stays empty and nothing crashes.
        prompts.setLenient(true);
        prompts.clear();
        auto junkWatch = onNextModal<TOpenProtocolForm>([&](TOpenProtocolForm *d) {
            d->chooseFile(junk);
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
        });
        QVERIFY(clickButton(f.get(), QStringLiteral("btnImport")));
        QVERIFY(junkWatch->acted());
        QVERIFY(prompts.texts().contains(QStringLiteral("Error while getting .SVP file!")));
        QCOMPARE(f->lbProtoList->count(), 0);

        // Cancel changes nothing.
        auto cancel = onNextModal<TOpenProtocolForm>([](TOpenProtocolForm *d) { d->reject(); });
        QVERIFY(clickButton(f.get(), QStringLiteral("btnImport")));
        QVERIFY(cancel->acted());
        QCOMPARE(f->lbProtoList->count(), 0);
    }

    // ---- raw view ------------------------------------------------------------------------------

    void rawView()
    {
        ScriptedPrompts prompts;
        // The shell must exist before the raw view opens, since opening the temp file goes through
        // it.
        RecorderShell shell;
        const std::string doc = newDocument(QStringLiteral("PCR1"));
        auto f = editor(false, QString::fromStdString(doc), true, QStringLiteral("PCR1"), QStringLiteral("DATA"),
                        QStringLiteral("127.0.112.10"));
        // Edits do not change what the raw view shows.
        QVERIFY(clickButton(f.get(), QStringLiteral("btnNewStep")));
        // The raw view shows the loaded text in compact form, not the list after the New Step
        // edit, so the expected text is the original document compacted.
        std::string compact = doc;
        QVERIFY(CompactXml(compact));

        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("raw.xml"));
        QString shown;
        // Save runs twice into the same path; one scripted answer is given before each click. Copy
        // puts the text on the clipboard, and Print writes a PDF to the path answered for it.
        auto watch = onNextModal<TRawProtocolForm>([&](TRawProtocolForm *raw) {
            shown = raw->AdvMemo1->toPlainText();
            saveShot(*raw, QStringLiteral("TRawProtocolForm"));
            prompts.answerPath(saved);
            QTest::mouseClick(raw->btnSave, Qt::LeftButton);
            prompts.answerPath(saved);
            QTest::mouseClick(raw->btnSave, Qt::LeftButton);
            QTest::mouseClick(raw->btnCopy, Qt::LeftButton);
            prompts.answerPath(dir.filePath(QStringLiteral("raw.pdf")));
            QTest::mouseClick(raw->btnPrint, Qt::LeftButton);
            QTest::mouseClick(raw->btnClose, Qt::LeftButton);
        });
        QVERIFY(clickButton(f.get(), QStringLiteral("btnViewProtocol")));
        QVERIFY(watch->acted());
        QCOMPARE(shown, QString::fromStdString(compact));
        const QString temp = ProgramFolder() + QStringLiteral("RawDuvoTemp.xml");
        // Both the temp file and the saved file hold the compact text followed by "\r\n"; the
        // shell is asked to open only the temp file. The first prompt was the save dialog,
        // proposing the "doc" suffix.
        QCOMPARE(readAll(temp), QByteArray::fromStdString(compact) + "\r\n");
        QCOMPARE(shell.opened, QStringList{temp});
        QCOMPARE(readAll(saved), QByteArray::fromStdString(compact) + "\r\n");
        QCOMPARE(prompts.asked().at(0).defaultSuffix, QStringLiteral("doc"));
        QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(compact));
        const QByteArray pdf = readAll(dir.filePath(QStringLiteral("raw.pdf")));
        QVERIFY(pdf.startsWith("%PDF-"));
        QVERIFY(pdf.contains(pdfTitle(QStringLiteral("Duvo Protocol"))));
    }

    void rawViewTempFileInTheWay()
    {
        ScriptedPrompts prompts;
        RecorderShell shell;
        // A folder of that name cannot be deleted as a file.
        const QString temp = ProgramFolder() + QStringLiteral("RawDuvoTemp.xml");
        QFile::remove(temp);
        QVERIFY(QDir().mkpath(temp + QStringLiteral("/inside")));
        prompts.answer(Ok, QStringLiteral("Could not delete temp xls file"), QStringLiteral("Error"));
        {
            TRawProtocolForm raw(nullptr, QStringLiteral("<Root/>"));
        }
        QCOMPARE(prompts.pending(), 0);
        QVERIFY(shell.opened.isEmpty());
        QVERIFY(QDir(temp).removeRecursively());
    }

    void rawViewOfTextThatDoesNotParse()
    {
        // "<Root" fails twice: once when the editor loads it and once when the raw view parses it
        // again.
        ScriptedPrompts prompts;
        prompts.answer(Ok, QStringLiteral("Error parsing passed XML file!"));
        auto f = editor(false, QStringLiteral("<Root"));
        prompts.answer(Ok, QStringLiteral("Error parsing document!"), QStringLiteral("Error"));
        QVERIFY(clickButton(f.get(), QStringLiteral("btnViewProtocol")));
        QCOMPARE(prompts.pending(), 0);
    }

    // ---- Save changes to Duvo ------------------------------------------------------------------

    void saveToDuvoDisablesTheWindow()
    {
        // One simulated instrument with folder DATA holding protocol ABC. The 400 ms delay on
        // LoadProtocol keeps the update running long enough for the 20 ms probe to catch the
        // window disabled; the 5000 ms client timeout lies well above that delay.
        SimulatedLab lab(Base, 1);
        QVERIFY2(lab.started(), lab.error().c_str());
        lab.instrument(0).makeFolder("DATA");
        lab.instrument(0).putProtocol("DATA", "ABC", newDocument(QStringLiteral("ABC")));
        duvosim::SimFault delay;
        delay.kind = duvosim::FaultKind::Delay;
        delay.command = "LoadProtocol";
        delay.delayMs = 400;
        lab.addFault(0, delay);
        ScriptedPrompts prompts;
        auto f = editor(false, QString::fromStdString(newDocument(QStringLiteral("ABC"))), true, QStringLiteral("ABC"),
                        QStringLiteral("DATA"), QString::fromStdString(lab.address(0)));
        f->client().setTimeout(5000);
        QVERIFY(clickButton(f.get(), QStringLiteral("btnNewStep")));

        // The probe only fires while the event loop runs during the update, so seeing both the
        // window and the button disabled shows they were off while the update was running.
        bool sawDisabled = false;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (!f->isEnabled() && !f->btnUpdateOrig->isEnabled())
                sawDisabled = true;
        });
        probe.start(20);
        // The click returns only after the update has finished and the completion box was
        // answered, so by then the window and the button must be enabled again.
        prompts.answer(Ok, QStringLiteral("Update completed."), QStringLiteral("Information"));
        QVERIFY(clickButton(f.get(), QStringLiteral("btnUpdateOrig")));
        probe.stop();
        QVERIFY(sawDisabled);
        QVERIFY(f->isEnabled());
        QVERIFY(f->btnUpdateOrig->isEnabled());
        QCOMPARE(prompts.pending(), 0);
        std::vector<CyclerStepRecord> records;
        // The default's seven records plus the added step make eight on the instrument;
        // value_or("") turns a missing protocol into text that does not parse.
        QVERIFY(ReadProtocolRecords(lab.instrument(0).protocol("DATA", "ABC").value_or(""), records));
        QCOMPARE(records.size(), size_t(8));
    }
};

// QTEST_MAIN creates the application and runs every private slot in turn; the moc include is
// needed because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestProtocolEditor)
#include "tst_protocoleditor.moc"
