// The protocol editor's rules without its window (127.0.111.0/24 for the instrument part):
// the editing commands on record lists written in a short notation, the clamps of the detail
// panels, the list's texts, the footer and the button states, the graph's points, the name
// Save proposes, and "Save changes to Duvo" against a simulated instrument.
//
// Notation: "S98" a step at 98 C (00:10, ramp 7), "S4h" one on hold, "L3x35" a loop of 3
// steps and 35 cycles; in results each level of indent is one leading ".".

#include "protocols/ProtocolEditing.h"
#include "protocols/DeviceFileOperations.h"
#include "link/NetExchange.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"

#include <QTest>

using namespace duvo;
using namespace duvo::test;

namespace {

const char *const Base = "127.0.111";

// Rebuilds the list from space-separated tokens and replaces whatever it held. An "L" token
// becomes a loop record with its step and cycle counts and a 20 s incubation time. Any other token
// becomes a step at the given temperature with a 10 s incubation time and ramp rate 7. A trailing
// "h" turns hold on. An empty notation leaves the list empty.
void build(CyclerStepList &list, const QString &notation)
{
    list.Clear();
    // SkipEmptyParts makes the empty start string and any doubled spaces yield no records, so ""
    // builds an empty list.
    for (const QString &t : notation.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        auto r = std::make_unique<CyclerStepRecord>();
        if (t.startsWith(QLatin1Char('L'))) {
            // "L3x35" gives ["3", "35"]. A missing part comes back from value() as an empty
            // string, whose toInt() is 0, so "L2" means two steps and zero cycles.
            const QStringList n = t.mid(1).split(QLatin1Char('x'));
            r->StepType = LoopStepType;
            r->NumberOfStepsInsideLoop = uint16_t(n.value(0).toInt());
            r->NumberOfCyclesToLoop = uint16_t(n.value(1).toInt());
            r->IncubationTime = EncodeTime(0, 0, 20);
        } else {
            QString v = t.mid(1);
            // For "S4h" the text is "4h": hold is set, then chop leaves "4" for the temperature.
            r->InfiniteHoldOn = v.endsWith(QLatin1Char('h')) ? 1 : 0;
            if (r->InfiniteHoldOn)
                v.chop(1);
            // A text that is not a number converts to 0.0 here, so a bad token silently becomes a
            // 0 C step.
            r->Temperature = v.toDouble();
            r->IncubationTime = EncodeTime(0, 0, 10);
            r->RampRate = 7.0;
        }
        list.Append(std::move(r));
    }
    // Indents depend on the loops that come earlier in the list, so they are computed once, after
    // every record has been appended; describe() reads them.
    list.RecomputeIndents();
}

// Turns a list back into the notation, with one leading "." for every 20 units of Indent.
// Temperatures go through QString::number, which drops a zero fraction, so 98.0 prints as "98" and
// 55.5 as "55.5".
QString describe(const CyclerStepList &list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i) {
        const CyclerStepRecord &r = *list.at(i);
        // Integer division: an Indent of 40 gives "..", and 0 gives no dot.
        QString t = QString(r.Indent / 20, QLatin1Char('.'));
        if (r.isLoop())
            t += QStringLiteral("L%1x%2").arg(r.NumberOfStepsInsideLoop).arg(r.NumberOfCyclesToLoop);
        else
            t += QStringLiteral("S") + QString::number(r.Temperature) + (r.InfiniteHoldOn ? QStringLiteral("h") : QString());
        out << t;
    }
    return out.join(QLatin1Char(' '));
}

// Joins n copies of token with single spaces. An n of 0 gives an empty string; repeat("L1x1 S1",
// 49) gives 98 tokens, each a one-step, one-cycle loop followed by its body.
QString repeat(const QString &token, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << token;
    return out.join(QLatin1Char(' '));
}

} // namespace

// Qt Test drives each slot; for a slot with a matching _data slot it runs once per row, and QFETCH
// reads that row's columns.
class TestProtocolEditing : public QObject {
    Q_OBJECT
private slots:
    // ProtocolNew discards the two built records and fills the list with the default protocol. It
    // returns 0, the index to select.
    void newProtocol()
    {
        CyclerStepList list;
        build(list, QStringLiteral("S1 S2"));
        QCOMPARE(ProtocolNew(list), 0);
        // The default has seven records: one 98 C step, a loop over the next three steps for 35
        // cycles, then two top-level steps with the last on hold.
        QCOMPARE(describe(list), QStringLiteral("S98 L3x35 .S98 .S65 .S72 S72 S4h"));
        // The footer counts six step records and one loop, and gives the cycle total of that loop.
        QCOMPARE(ProtocolFooter(list), QStringLiteral("Temp. Steps: 6   Loops: 1   Cycles: 35"));
        QCOMPARE(FormatMinutesSeconds(list.at(0)->IncubationTime), QStringLiteral("00:30"));
        // Record 5 is the 72 C step after the loop; it holds for five minutes, against 30 s for
        // the first step.
        QCOMPARE(FormatMinutesSeconds(list.at(5)->IncubationTime), QStringLiteral("05:00"));
        QCOMPARE(list.at(3)->RampRate, 7.0);
    }

    void commands_data()
    {
        // start is the notation before the command, selected the index it acts on, result the
        // expected notation afterwards, and select the index the command returns for the new
        // selection.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("select");

        // New Step
        QTest::newRow("step on an empty list") << "" << "step" << -1 << "S98" << 0;
        // The selected step is copied in right after itself, yet the returned selection stays on
        // the original, index 1.
        QTest::newRow("step copies a top-level step") << "S10 S20" << "step" << 1 << "S10 S20 S20" << 1;
        // The copy of the selected S20 goes in after it. The nested loop it sits in goes from 2 to
        // 3 steps, and the outer loop, which also covers it, goes from 4 to 5.
        QTest::newRow("step in a nested loop grows both loops")
            << "L4x2 L2x5 S10 S20 S30 S40" << "step" << 3 << "L5x2 .L3x5 ..S10 ..S20 ..S20 .S30 S40" << 3;
        // Index 2 is the second top-level loop. The new 65 C step goes in before it as the last
        // body step of the previous loop, whose count goes from 1 to 2.
        QTest::newRow("step before a top-level loop joins the loop before it")
            << "L1x3 S10 L1x4 S20" << "step" << 2 << "L2x3 .S10 .S65 L1x4 .S20" << 2;
        // With no loop before the selected one, the new 65 C step goes in before it at the top
        // level.
        QTest::newRow("step before a top-level loop with no loop before it")
            << "S10 L1x4 S20" << "step" << 1 << "S10 S65 L1x4 .S20" << 1;
        // Index 3 is the second nested loop. The 65 C step joins the nested loop before it, which
        // goes from 1 to 2 steps, and the outer loop grows from 4 to 5.
        QTest::newRow("step before a nested loop joins the nested loop before it")
            << "L4x2 L1x5 S10 L1x6 S20" << "step" << 3 << "L5x2 .L2x5 ..S10 ..S65 .L1x6 ..S20" << 3;
        // A top-level body step between the two nested loops: the new step stays out of the
        // first one (it would run that loop's cycles).
        QTest::newRow("step before a nested loop after a body step")
            << "L5x2 L1x5 S10 S30 L1x6 S20" << "step" << 4 << "L6x2 .L1x5 ..S10 .S30 .S65 .L1x6 ..S20" << 4;

        // New Loop
        QTest::newRow("loop wraps a top-level step after a loop body")
            << "L1x3 S10 S20" << "loop" << 2 << "L1x3 .S10 L1x9 .S20" << 2;
        // Index 2 is S20, the last body step of L2x3. The new one-step loop of 9 cycles is
        // inserted around it. The outer count goes from 2 to 3 because the new loop record now
        // sits inside it too.
        QTest::newRow("loop wraps a step of a top-level loop")
            << "L2x3 S10 S20" << "loop" << 2 << "L3x3 .S10 .L1x9 ..S20" << 2;
        // Wrapping a loop takes in its body as well. The new loop covers 4 records, the old loop
        // plus its 3 steps, and gets 3 cycles in this case rather than 9.
        QTest::newRow("loop wraps a top-level loop of 3 steps")
            << "L3x7 S1 S2 S3" << "loop" << 0 << "L4x3 .L3x7 ..S1 ..S2 ..S3" << 0;

        // Delete
        QTest::newRow("last body step of a loop at 0 takes the loop along")
            << "L1x3 S10 S20" << "delete" << 1 << "S20" << 0;
        // After the last record is deleted, the returned selection moves to the record that is now
        // last.
        QTest::newRow("last of three selects the new last") << "S1 S2 S3" << "delete" << 2 << "S1 S2" << 1;
        // Deleting the loop's only body step also removes the loop record, leaving S10 selected at
        // 0.
        QTest::newRow("two records: the loop goes, the step stays") << "L1x3 S10" << "delete" << 1 << "S10" << 0;
        QTest::newRow("two records: the first goes") << "S1 S2" << "delete" << 0 << "S2" << 0;
        // With only two records, a selected loop is not removed: the list is unchanged and the
        // selection stays at 1.
        QTest::newRow("two records: a selected loop stays") << "S1 L0x3" << "delete" << 1 << "S1 L0x3" << 1;
        // Deleting a top-level loop record alone leaves its three body steps at the top level.
        QTest::newRow("a top-level loop goes alone, its body stays")
            << "L2x3 S1 S2 S3" << "delete" << 0 << "S1 S2 S3" << 0;
        // Deleting S10 empties the nested loop, so that loop goes too. The outer loop loses both
        // records, going from 3 to 1 step.
        QTest::newRow("an emptied nested loop goes, its loop loses two")
            << "L3x2 L1x5 S10 S20" << "delete" << 2 << "L1x2 .S20" << 1;
        // Only the nested loop record goes. Its two steps stay in the outer loop, whose count
        // drops by one, from 3 to 2.
        QTest::newRow("a nested loop goes, its body stays in the loop")
            << "L3x2 L2x5 S10 S20 S30" << "delete" << 1 << "L2x2 .S10 .S20 S30" << 1;
        // Deleting the only step leaves two empty loops, which are removed as well. The list then
        // falls back to the single default step.
        QTest::newRow("nothing left: the default step") << "L2x3 L1x5 S10" << "delete" << 2 << "S98" << 0;
    }
    void commands()
    {
        QFETCH(QString, start);
        QFETCH(QString, command);
        QFETCH(int, selected);
        QFETCH(QString, result);
        QFETCH(int, select);
        ScriptedPrompts prompts;
        CyclerStepList list;
        build(list, start);
        // The -2 start value matches no expected select, so a command string that reached none of
        // the branches would fail the comparison.
        int got = -2;
        if (command == QLatin1String("step"))
            got = ProtocolNewStep(list, selected);
        else if (command == QLatin1String("loop"))
            got = ProtocolNewLoop(list, selected).select;
        else
            got = ProtocolDelete(list, selected);
        QCOMPARE(describe(list), result);
        QCOMPARE(got, select);
        // A ScriptedPrompts in scope records every dialog the code under test raises. None of
        // these rows may ask the user anything.
        QCOMPARE(prompts.asked().size(), 0);
        // Whatever the command did, the list can be saved and read back.
        std::vector<CyclerStepRecord> records;
        // Copies the records out so LoopsNestProperly can check the loop counts on the plain
        // vector that a save would write.
        for (int i = 0; i < list.Count(); ++i)
            records.push_back(*list.at(i));
        QVERIFY(LoopsNestProperly(records));
    }

    void newLoopRefusals_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("icon");
        // Fifty loop records in all: 49 one-cycle loops plus L0x950, giving a cycle sum of 49 +
        // 950 = 999. The loop-count refusal is reported, not the cycle one.
        const QString loops49 = repeat(QStringLiteral("L1x1 S1"), 49);
        QTest::newRow("49 loops, before the cycle checks")
            << loops49 + QStringLiteral(" L0x950") << 0 << "Max loop steps reached!" << int(PromptIcon::None);
        // A sum of exactly 999 (one loop of 999 cycles) is refused with the plain message and no
        // icon.
        QTest::newRow("cycles exactly 999") << "L1x999 S1 S2" << 2 << "Max loop cycles reached" << int(PromptIcon::None);
        // Here the sum is 999 + 1 = 1000, above 999, so the refusal uses CycleLimitText() and a
        // warning icon.
        QTest::newRow("cycles above 999") << "L1x999 S1 L1x1 S2 S3" << 4 << CycleLimitText() << int(PromptIcon::Warning);
        // Index 2 is S1, which sits inside the nested loop and so is two levels deep.
        QTest::newRow("step two levels deep") << "L2x2 L1x3 S1" << 2 << "Can't add nested loop here!"
                                              << int(PromptIcon::Information);
        QTest::newRow("nested loop") << "L2x2 L1x3 S1" << 1 << "Can't add nested loop here!" << int(PromptIcon::Information);
        // Index 0 is the outer loop; because it already contains a loop, wrapping it would nest
        // three deep.
        QTest::newRow("top-level loop holding a loop")
            << "L2x2 L1x3 S1" << 0 << "Can't add nested loop here!" << int(PromptIcon::Information);
    }
    void newLoopRefusals()
    {
        QFETCH(QString, start);
        QFETCH(int, selected);
        QFETCH(QString, message);
        QFETCH(int, icon);
        ScriptedPrompts prompts;
        // Scripts an Ok answer for the one dialog expected to show this row's message.
        prompts.answer(Ok, message, QStringLiteral("Information"));
        CyclerStepList list;
        build(list, start);
        const QString before = describe(list);
        // A refusal returns the message and select -1 and leaves the list untouched; exactly one
        // dialog is raised, with the row's icon.
        const NewLoopResult r = ProtocolNewLoop(list, selected);
        QCOMPARE(r.message, message);
        QCOMPARE(r.select, -1);
        QCOMPARE(describe(list), before);
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(int(prompts.asked().first().icon), icon);
    }

    void newLoopWith48LoopsAndSum995()
    {
        ScriptedPrompts prompts;
        CyclerStepList list;
        // 47 one-cycle loops plus L1x948 make 48 loops and a sum of 47 + 948 = 995, under both
        // limits.
        build(list, repeat(QStringLiteral("L1x1 S1"), 47) + QStringLiteral(" L1x948 S1 S2"));
        QCOMPARE(list.CycleSum(), 995);
        const int last = list.Count() - 1;
        // Wrapping the last step adds the 49th loop with 9 cycles, so the sum reaches 995 + 9 =
        // 1004. The limit is checked against the sum before the new loop is added, not the sum
        // after. The selection stays on the wrapped record.
        QCOMPARE(ProtocolNewLoop(list, last).select, last);
        QCOMPARE(list.LoopItemCount(), 49);
        QCOMPARE(list.CycleSum(), 1004);
    }

    // "Steps in Loop" of a top-level loop may not end inside a nested body.
    void loopStepsFit_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("available");
        QTest::addColumn<QString>("fits");   // one letter per value 1..available
        // After position 0 the outer loop can cover up to 3 records. Covering 1 or 2 would end
        // between L2x5 and the end of its body, so only 3 fits.
        QTest::newRow("top-level loop around a nested loop") << "L3x2 L2x5 S1 S2" << 0 << 3 << "nny";
        // The available count stops at S3, before the next top-level loop, although two more
        // records follow.
        QTest::newRow("top-level loop of steps") << "L1x2 S1 S2 S3 L1x1 S4" << 0 << 3 << "yyy";
        // The nested loop at 1 is bounded by the end of its outer loop, which covers L1x5, S10,
        // S20 and S30. That leaves 3 records, and S40 outside it is not counted.
        QTest::newRow("nested loop skips top-level steps") << "L4x2 L1x5 S10 S20 S30 S40" << 1 << 3 << "yyy";
        // The outer loop covers L1x5, S10 and S20, so the nested loop can take at most the 2 steps
        // after it.
        QTest::newRow("nested loop past its loop") << "L3x2 L1x5 S10 S20 S30 L1x1 S5" << 1 << 2 << "yy";
    }
    void loopStepsFit()
    {
        QFETCH(QString, start);
        QFETCH(int, position);
        QFETCH(int, available);
        QFETCH(QString, fits);
        CyclerStepList list;
        build(list, start);
        // Checks the bound first, then asks LoopStepsFit about every count from 1 up to that
        // bound.
        QCOMPARE(AvailableLoopSteps(list, position), available);
        for (int n = 1; n <= available; ++n)
            QCOMPARE(LoopStepsFit(list, position, n), fits.at(n - 1) == QLatin1Char('y'));
    }

    void clamps_data()
    {
        // caption picks which field's rules apply and must match the panel caption exactly, double
        // spaces included; value is the typed text.
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("result");   // "!" : not a number
        QTest::newRow("temperature above") << "Temperature" << "120" << "99.9";
        // Temperatures are kept within 4.0 to 99.9, and an empty field becomes 60.0.
        QTest::newRow("temperature below") << "Temperature" << "2" << "04.0";
        QTest::newRow("temperature empty") << "Temperature" << "" << "60.0";
        QTest::newRow("temperature in range") << "Temperature" << "55.5" << "55.5";
        // A comma is accepted as the decimal separator.
        QTest::newRow("temperature with a comma") << "Temperature" << "55,5" << "55.5";
        // Two-decimal entries are rounded to one decimal, away from zero at the half: 65.55 gives
        // 65.6 and -1.25 gives -01.3.
        QTest::newRow("temperature, two decimals") << "Temperature" << "65.55" << "65.6";
        QTest::newRow("ramp, two decimals") << "Ramp Rate" << "2.35" << "02.4";
        QTest::newRow("increment, two decimals") << "Temp Increment" << "-1.25" << "-01.3";
        QTest::newRow("time whole") << "Incubation Time" << "12:30" << "12:30";
        // A missing half of a time counts as zero and each half is padded to two digits: "7:"
        // gives 07:00 and ":5" gives 00:05.
        QTest::newRow("time minutes only") << "Incubation Time" << "7:" << "07:00";
        QTest::newRow("time seconds only") << "Time  Inc-/Decrement" << ":5" << "00:05";
        QTest::newRow("time blank") << "Incubation Time" << " : " << "00:00";
        // Minutes or seconds above 59 are refused, not clamped.
        QTest::newRow("time minutes above 59") << "Incubation Time" << "75:30" << "!";
        QTest::newRow("time seconds above 59") << "Time  Inc-/Decrement" << "12:60" << "!";
        QTest::newRow("time without colon") << "Incubation Time" << "1230" << "!";
        QTest::newRow("temperature no number") << "Temperature" << "abc" << "!";
        // A number followed by other text is refused as a whole rather than read up to the letter.
        QTest::newRow("temperature half a number") << "Temperature" << "12a" << "!";
        // Ramp rates are kept within 0.1 to 7.0, and an empty field becomes 7.0.
        QTest::newRow("ramp above") << "Ramp Rate" << "9" << "7.0";
        QTest::newRow("ramp below") << "Ramp Rate" << "0" << "0.1";
        QTest::newRow("ramp empty") << "Ramp Rate" << "" << "7.0";
        // Increments are kept within -95.9 to 95.9, and an empty field becomes 0.0.
        QTest::newRow("increment above") << "Temp Increment" << "100" << "95.9";
        QTest::newRow("increment below") << "Temp Increment" << "-100" << "-95.9";
        QTest::newRow("increment empty") << "Temp Increment" << "" << "0.0";
        // Cycle counts below 1 are raised to 1, while a fraction is refused.
        QTest::newRow("cycles zero") << "Cycles" << "0" << "1";
        QTest::newRow("cycles negative") << "Cycles" << "-3" << "1";
        QTest::newRow("cycles no number") << "Cycles" << "x" << "!";
        QTest::newRow("cycles fraction") << "Cycles" << "2.5" << "!";
    }
    void clamps()
    {
        QFETCH(QString, caption);
        QFETCH(QString, value);
        QFETCH(QString, result);
        const std::optional<QString> got = ClampInspectorValue(caption, value);
        if (result == QLatin1String("!"))
            QVERIFY(!got);
        else
            QCOMPARE(got.value_or(QStringLiteral("<none>")), result);
    }

    void stepValuesRoundTrip()
    {
        CyclerStepRecord r;
        r.Temperature = 72.0;
        r.RampRate = 2.5;
        r.IncubationTime = EncodeTime(0, 1, 5);
        // StepPanelValues formats the record the way the step panel shows it; ApplyStepValues
        // parses the panel back through the same clamps and rounding.
        StepValues v = StepPanelValues(r);
        QCOMPARE(v.rampRate, QStringLiteral("02.5"));
        QCOMPARE(v.time, QStringLiteral("01:05"));
        v.temperature = QStringLiteral("55.55");
        v.rampRate = QStringLiteral("2.35");
        v.temperatureChange = QStringLiteral("-1.25");
        v.hold = true;
        QVERIFY(ApplyStepValues(r, v));
        QCOMPARE(FormatDisplayNumber(r.Temperature), QStringLiteral("55.6"));
        // Every number is kept as the panel shows it, with one decimal.
        QCOMPARE(r.RampRate, 2.4);
        QCOMPARE(r.TemperatureIncrementPerCycle, -1.3);
        QVERIFY(r.InfiniteHoldOn);
        // A temperature that cannot be parsed makes ApplyStepValues return false. The record's
        // temperature keeps its previous value.
        v.temperature = QStringLiteral("x");
        QVERIFY(!ApplyStepValues(r, v));
        QCOMPARE(FormatDisplayNumber(r.Temperature), QStringLiteral("55.6"));
    }

    void itemViews()
    {
        CyclerStepRecord step;
        step.Temperature = 98;
        step.RampRate = 7;
        step.IncubationTime = EncodeTime(0, 0, 30);
        // The caption is the index plus one, and a step's info is its temperature with one
        // decimal.
        ProtocolItemView v = ProtocolItem(step, 0);
        QCOMPARE(v.caption, QStringLiteral("1"));
        QCOMPARE(v.info, QStringLiteral("98.0C°"));
        QCOMPARE(v.notes, QStringLiteral("Duration:  00:30"));
        QCOMPARE(v.left, ItemPicture::Step);
        QCOMPARE(v.right, ItemPicture::None);

        step.InfiniteHoldOn = 1;
        QCOMPARE(ProtocolItem(step, 0).right, ItemPicture::Hold);
        // A nonzero DecrementTime puts a warning on the left, displacing the step picture; the
        // hold stays on the right.
        step.DecrementTime = 1;   // warning and hold: the warning takes the left
        v = ProtocolItem(step, 0);
        QCOMPARE(v.left, ItemPicture::Warning);
        QCOMPARE(v.right, ItemPicture::Hold);
        step.InfiniteHoldOn = 0;
        step.DecrementTime = 0;
        // With no hold, a ramp rate of 3 shows the warning on the right and keeps the step picture
        // on the left.
        step.RampRate = 3;
        v = ProtocolItem(step, 4);
        QCOMPARE(v.caption, QStringLiteral("5"));
        QCOMPARE(v.left, ItemPicture::Step);
        QCOMPARE(v.right, ItemPicture::Warning);

        CyclerStepRecord loop;
        loop.StepType = LoopStepType;
        loop.NumberOfStepsInsideLoop = 3;
        loop.NumberOfCyclesToLoop = 35;
        // A loop item shows its step and cycle counts and the loop picture.
        v = ProtocolItem(loop, 1);
        QVERIFY(!v.isStep);
        QCOMPARE(v.info, QStringLiteral("Loop Step"));
        QCOMPARE(v.notes, QStringLiteral("Steps: 3   Cycles: 35"));
        QCOMPARE(v.left, ItemPicture::Loop);
    }

    void editButtons_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("add");
        QTest::addColumn<bool>("del");
        // Adding is blocked only at exactly 99 items; 98 and 120 both leave it enabled.
        QTest::newRow("98 items") << 98 << 0 << true << true;
        QTest::newRow("exactly 99") << 99 << 0 << false << true;
        QTest::newRow("more than 99 stays open") << 120 << 0 << true << true;
        // Deleting needs a selection and more than one item.
        QTest::newRow("one item") << 1 << 0 << true << false;
        QTest::newRow("no selection") << 5 << -1 << true << false;
    }
    void editButtons()
    {
        QFETCH(int, count);
        QFETCH(int, selected);
        QFETCH(bool, add);
        QFETCH(bool, del);
        const EditButtons b = ProtocolEditButtons(count, selected);
        QCOMPARE(b.newStep, add);
        QCOMPARE(b.newLoop, add);
        QCOMPARE(b.deleteStep, del);
    }

    void graphOfNew()
    {
        CyclerStepList list;
        // ProtocolNew fills the list, so its seven default records give a start point plus one
        // point per record.
        ProtocolNew(list);
        const std::vector<GraphPoint> p = ProtocolGraphPoints(list);
        QCOMPARE(p.size(), size_t(8));
        struct Want {
            qint64 s;
            double t;
            const char *label;
            GraphColour c;
        };
        // The times run 0, 30, 70, 75, 85, 115, 415, 415. The loop point lands at 70, 40 s after
        // step 1. The final hold step shares 415 with the step before it. Steps are red, the loop
        // green, the hold blue, and labels number records from 1.
        const Want want[] = {{0, 98, "", GraphColour::Red},          {30, 98, "Step 1", GraphColour::Red},
                             {70, 98, "Loop Step 2", GraphColour::Green}, {75, 98, "Step 3", GraphColour::Red},
                             {85, 65, "Step 4", GraphColour::Red},     {115, 72, "Step 5", GraphColour::Red},
                             {415, 72, "Step 6", GraphColour::Red},    {415, 4, "Step 7", GraphColour::Blue}};
        for (size_t k = 0; k < p.size(); ++k) {
            QCOMPARE(p[k].seconds, want[k].s);
            QCOMPARE(p[k].temperature, want[k].t);
            QCOMPARE(p[k].label, QString::fromLatin1(want[k].label));
            QCOMPARE(p[k].colour, want[k].c);
        }
        // Mark k opens record k-1; the start point opens nothing.
        QCOMPARE(GraphPointRecord(3, list.Count()), 2);
        QCOMPARE(GraphPointRecord(7, list.Count()), 6);
        QCOMPARE(GraphPointRecord(0, list.Count()), -1);
        QCOMPARE(GraphPointRecord(8, list.Count()), -1);
    }

    void graphLoopTemperatures_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("temperatures");   // of every point, the start point first
        // A loop point has no temperature of its own. It takes the next step's temperature, or the
        // one before if no step follows, and 0 if there are only loops.
        QTest::newRow("first step") << "S95" << "95 95";
        QTest::newRow("loop first takes the next step") << "L1x2 S60" << "60 60 60";
        QTest::newRow("loop last takes the step before") << "S50 L0x2" << "50 50 50";
        QTest::newRow("loops followed by loops only") << "S40 L0x2 L0x3" << "40 40 40 40";
        QTest::newRow("nothing but loops") << "L0x2 L0x3" << "0 0 0";
    }
    void graphLoopTemperatures()
    {
        QFETCH(QString, start);
        QFETCH(QString, temperatures);
        CyclerStepList list;
        build(list, start);
        QStringList got;
        for (const GraphPoint &p : ProtocolGraphPoints(list))
            got << QString::number(p.temperature);
        QCOMPARE(got.join(QLatin1Char(' ')), temperatures);
    }

    void graphTimes()
    {
        CyclerStepList list;
        build(list, QStringLiteral("L1x2 S60h"));
        const std::vector<GraphPoint> p = ProtocolGraphPoints(list);
        // The loop at record 0 puts the next point at 40 s. The hold step's 10 s stored time then
        // brings it to 50.
        QCOMPARE(p[1].seconds, qint64(40));   // a loop moves the axis by 40 s
        QCOMPARE(p[2].seconds, qint64(50));   // a hold step adds only its stored time
        QCOMPARE(p[2].colour, GraphColour::Blue);
        // An empty list yields no points at all, not even the start point.
        QVERIFY(ProtocolGraphPoints(CyclerStepList()).empty());
    }

    void proposedNames_data()
    {
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("saveFileName");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("fileName");
        // With no opened file and no caller's name, the proposal is the given base name plus
        // ".SVP" in the given directory, without its trailing slash.
        QTest::newRow("a new protocol") << "" << "" << "/data/protocols" << "ABC.SVP";
        QTest::newRow("the caller's name") << "" << "PCR7.SVP" << "/data/protocols" << "PCR7.SVP";
        // An opened file wins over the caller's name: its own directory and file name are proposed
        // with their case kept.
        QTest::newRow("the opened file") << "/home/lab/old/X.svp" << "PCR7.SVP" << "/home/lab/old" << "X.svp";
    }
    void proposedNames()
    {
        QFETCH(QString, opened);
        QFETCH(QString, saveFileName);
        QFETCH(QString, directory);
        QFETCH(QString, fileName);
        const SaveProposal p = ProposedSaveName(opened, saveFileName, QStringLiteral("ABC"), QStringLiteral("/data/protocols/"));
        QCOMPARE(p.directory, directory);
        QCOMPARE(p.fileName, fileName);
    }

    // ---- Save changes to Duvo ----------------------------------------------------------------

    void update_deletesThenLoads()
    {
        // Starts one simulated instrument under the Base prefix; started() fails the test with the
        // lab's error text if it could not.
        SimulatedLab lab(Base, 1);
        QVERIFY2(lab.started(), lab.error().c_str());
        lab.instrument(0).makeFolder("DATA");
        lab.instrument(0).putProtocol("DATA", "ABC", "<old/>");
        TcpClient client;
        client.setTimeout(5000);
        DeviceFileOperations ops(client);
        ScriptedPrompts prompts;
        CyclerStepList list;
        ProtocolNew(list);
        std::string document;
        // Writes the expected document independently, so the instrument's stored copy can be
        // compared byte for byte.
        QVERIFY(list.WriteProtocolXml(QStringLiteral("ABC"), document));

        prompts.answer(Ok, QStringLiteral("Update completed."), QStringLiteral("Information"));
        // The folder is passed as "/DATA" here and "DATA" elsewhere; both reach the folder the lab
        // created as "DATA".
        QCOMPARE(UpdateDeviceProtocol(ops, list, QString::fromStdString(lab.address(0)), QStringLiteral("/DATA"),
                                      QStringLiteral("ABC")),
                 UpdateOutcome::Updated);
        const auto sent = lab.requestBytes(0);
        QCOMPARE(sent.size(), size_t(3));   // GetAttrValue (password), DelFile, LoadProtocol
        QVERIFY(sent[1].find("DelFile") != std::string::npos);
        QVERIFY(sent[2].find("LoadProtocol") != std::string::npos);
        // The old "<old/>" content must be replaced by exactly the document written above.
        QCOMPARE(lab.instrument(0).protocol("DATA", "ABC").value_or(""), document);
    }

    void update_refusedBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("outcome");
        QTest::newRow("DEFAULT") << "DEFAULT" << "S1" << "The DEFAULT protocol can not be updated with Duvo Studio!"
                                 << int(UpdateOutcome::ServiceProtocol);
        QTest::newRow("VALIDAT") << "VALIDAT" << "S1" << "The VALIDAT protocol can not be updated with Duvo Studio!"
                                 << int(UpdateOutcome::ServiceProtocol);
        QTest::newRow("LIFETES") << "LIFETES" << "S1" << "The LIFETES protocol can not be updated with Duvo Studio!"
                                 << int(UpdateOutcome::ServiceProtocol);
        // The cycle sum of 1000 is refused before the service name DEFAULT is looked at, so the
        // outcome is CycleLimit.
        QTest::newRow("cycles before the name") << "DEFAULT" << "L1x1000 S1" << CycleLimitText()
                                                << int(UpdateOutcome::CycleLimit);
        // A protocol the reader refused leaves the list empty: the instrument keeps its copy.
        QTest::newRow("no document") << "ABC" << "" << "There was an error creating the protocol!"
                                     << int(UpdateOutcome::NoDocument);
        // A document the protocol reader would refuse (the loop runs past the last record) is
        // no replacement: the instrument's protocol is not deleted for it.
        QTest::newRow("unreadable document") << "ABC" << "S95 L3x2 S60" << "There was an error creating the protocol!"
                                             << int(UpdateOutcome::NoDocument);
        // Names that are not plain are refused as a service protocol name is.
        QTest::newRow("name ..") << ".." << "S1" << "The .. protocol can not be updated with Duvo Studio!"
                                 << int(UpdateOutcome::RefusedName);
        QTest::newRow("name with a slash") << "A/B" << "S1" << "The A/B protocol can not be updated with Duvo Studio!"
                                           << int(UpdateOutcome::RefusedName);
        // An empty name leaves two spaces in the message.
        QTest::newRow("empty name") << "" << "S1" << "The  protocol can not be updated with Duvo Studio!"
                                    << int(UpdateOutcome::RefusedName);
    }
    void update_refusedBeforeAnythingIsSent()
    {
        QFETCH(QString, name);
        QFETCH(QString, start);
        QFETCH(QString, message);
        QFETCH(int, outcome);
        // Each row stores "<old/>" under its own name first, so the last check proves that the
        // refusal left the instrument's copy alone.
        SimulatedLab lab(Base, 1);
        QVERIFY2(lab.started(), lab.error().c_str());
        lab.instrument(0).makeFolder("DATA");
        lab.instrument(0).putProtocol("DATA", name.toStdString(), "<old/>");
        TcpClient client;
        client.setTimeout(5000);
        DeviceFileOperations ops(client);
        ScriptedPrompts prompts;
        prompts.answer(Ok, message);
        CyclerStepList list;
        build(list, start);
        QCOMPARE(int(UpdateDeviceProtocol(ops, list, QString::fromStdString(lab.address(0)), QStringLiteral("DATA"), name)),
                 outcome);
        QCOMPARE(prompts.asked().size(), 1);
        // No request bytes at all reached the instrument, and exactly one dialog was shown.
        QVERIFY(lab.requestBytes(0).empty());
        QCOMPARE(lab.instrument(0).protocol("DATA", name.toStdString()).value_or(""), std::string("<old/>"));
    }

    void update_cancelledPassword()
    {
        SimulatedLab lab(Base, 1);
        QVERIFY2(lab.started(), lab.error().c_str());
        // The folder is made with a second argument, "PW". The scripted input below then answers
        // the code's input prompt with nothing, as a cancel would.
        lab.instrument(0).makeFolder("DATA", "PW");
        lab.instrument(0).putProtocol("DATA", "ABC", "<old/>");
        TcpClient client;
        client.setTimeout(5000);
        DeviceFileOperations ops(client);
        ScriptedPrompts prompts;
        prompts.answerInput(std::nullopt);
        prompts.answer(Ok, QStringLiteral("There was an error deleting file ABC!"), QStringLiteral("Error"));
        CyclerStepList list;
        ProtocolNew(list);
        QCOMPARE(UpdateDeviceProtocol(ops, list, QString::fromStdString(lab.address(0)), QStringLiteral("DATA"),
                                      QStringLiteral("ABC")),
                 UpdateOutcome::DeleteFailed);
        // A cancelled input must stop the update before any delete or load request is sent, and
        // the old protocol stays on the instrument.
        for (const std::string &r : lab.requestBytes(0)) {
            QVERIFY(r.find("DelFile") == std::string::npos);
            QVERIFY(r.find("LoadProtocol") == std::string::npos);
        }
        QVERIFY(lab.instrument(0).protocol("DATA", "ABC"));
    }

    void update_loadError()
    {
        SimulatedLab lab(Base, 1);
        QVERIFY2(lab.started(), lab.error().c_str());
        lab.instrument(0).makeFolder("DATA");
        lab.instrument(0).putProtocol("DATA", "ABC", "<old/>");
        // Makes the simulated instrument answer LoadProtocol with an error reply carrying code 7
        // and the message "Disk full".
        duvosim::SimFault fault;
        fault.kind = duvosim::FaultKind::ErrorReply;
        fault.command = "LoadProtocol";
        fault.errCode = 7;
        fault.errMessage = "Disk full";
        lab.addFault(0, fault);
        TcpClient client;
        client.setTimeout(5000);
        DeviceFileOperations ops(client);
        ScriptedPrompts prompts;
        // Two dialogs are expected in this order: the instrument's error text, then the update
        // failure naming the folder and protocol.
        prompts.answer(Ok, QStringLiteral("Disk full"), QStringLiteral("Error LoadProtocol"));
        prompts.answer(Ok, QStringLiteral("There was an error updating DATA/ABC!"), QStringLiteral("Error"));
        CyclerStepList list;
        ProtocolNew(list);
        QCOMPARE(UpdateDeviceProtocol(ops, list, QString::fromStdString(lab.address(0)), QStringLiteral("DATA"),
                                      QStringLiteral("ABC")),
                 UpdateOutcome::LoadFailed);
        // No scripted answers are left over, so both dialogs were actually raised.
        QCOMPARE(prompts.pending(), 0);
    }
};

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestProtocolEditing)
#include "tst_protocolediting.moc"
