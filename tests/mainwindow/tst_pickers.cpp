// The device pickers over a table of device records: the items (exact markup), the single
// picker's label, OK state, index, modal result and refusal dialogs, the second constructor's
// excluded device, and the several-device picker's check rules, Select All and Space.

#include "common/forms/ItemMarkupDelegate.h"
#include "link/Workstation.h"
#include "mainwindow/DevicePickers.h"
#include "mainwindow/forms/TDestinationForm.h"
#include "mainwindow/forms/TMultiSelForm.h"
#include "protocols/DeviceFileOperations.h"
#include "GuiTest.h"
#include "ScriptedPrompts.h"

#include <QTest>

using namespace duvo;
using namespace duvo::test;

namespace {

// One row of the Lab table below; fillDevices copies each field into a device record, and a true
// unreachable becomes a nonzero unreachable flag.
struct Fixture {
    const char *ip, *id, *type, *runState;
    bool unreachable;
};

// 0 idle DUVO 24, 1 running DUVO 96, 2 idle SV cycler, 3 unknown type, 4 unreachable DUVO 96,
// 5 a second record on the address of 0 (discovery's "already in use"), unreachable.
const Fixture Lab[] = {
    {"127.0.121.10", "D24-0001", "DUVO 24", "Stopped", false},
    {"127.0.121.11", "D96-0002", "DUVO 96", "Running", false},
    {"127.0.121.12", "SVC-0003", "SV cycler", "-", false},
    {"127.0.121.13", "UNK-0004", "????", "", false},
    {"127.0.121.14", "D96-0005", "DUVO 96", "", true},
    {"127.0.121.10", "D24-0006", "DUVO 24", "Stopped", true},
};

void fillDevices(Workstation &ws, int count = int(std::size(Lab)))
{
    ws.FDeviceList.Clear();
    for (int i = 0; i < count; ++i) {
        auto d = std::make_unique<DVDEVICEINFO_T>();
        d->ipAddress = Lab[i].ip;
        d->deviceId = Lab[i].id;
        d->typeText = Lab[i].type;
        d->runState = Lab[i].runState;
        d->unreachable = Lab[i].unreachable;
        ws.FDeviceList.Add(std::move(d));
    }
}

// Builds the exact markup the pickers are expected to give one item: picture, then the address in
// bold at size 10, then an indented line with the bold "Duvo ID" label. The strings are compared
// whole, so a single changed space or tag fails the tests.
QString itemText(const char *picture, const char *ip, const char *id)
{
    return QStringLiteral("<IMG SRC=\"%1\" align=\"bottom\"> <B><FONT SIZE=\"10\">%2</FONT></B><BR><IND X=\"24\">"
                          "<FONT SIZE=\"8\"><B>Duvo ID</B>: %3</BR>")
        .arg(QLatin1String(picture), QLatin1String(ip), QLatin1String(id));
}

// Maps a record index to the list row that shows it by asking the picker for each row's record.
// Returns -1 when the record is not listed, such as the unknown type of record 3. Rows and records
// differ once a record is skipped: record 4 is row 3.
int rowOfRecord(const TDestinationForm &f, int record)
{
    for (int r = 0; r < f.ListBox1->count(); ++r)
        if (f.recordIndexOf(r) == record)
            return r;
    return -1;
}

} // namespace

class TestPickers : public QObject {
    Q_OBJECT
private slots:
    void itemsAreExactAndSkipUnknownTypes()
    {
        Workstation ws;
        fillDevices(ws);
        TDestinationForm picker(nullptr, nullptr, false);
        QCOMPARE(DestinationForm, &picker);
        const QStringList expected = {
            itemText("Duvo2424", "127.0.121.10", "D24-0001"), itemText("Duvo9624", "127.0.121.11", "D96-0002"),
            itemText("DuvoQ24", "127.0.121.12", "SVC-0003"), itemText("Duvo9624", "127.0.121.14", "D96-0005"),
            itemText("Duvo2424", "127.0.121.10", "D24-0006")};
        QCOMPARE(picker.ListBox1->count(), expected.size());
        for (int r = 0; r < expected.size(); ++r)
            QCOMPARE(picker.ListBox1->item(r)->text(), expected.at(r));
        // Row 3 holds record 4 because record 3 was skipped.
        QCOMPARE(picker.recordIndexOf(3), 4);
        // The plain text starts with a space, which is the space after the image tag.
        QCOMPARE(ListItemPlainText(picker.ListBox1->item(0)->text()), QStringLiteral(" 127.0.121.10Duvo ID: D24-0001"));
        QCOMPARE(picker.lblSelected->text(), QStringLiteral("127.0.121.10"));
        QVERIFY(!picker.loadFailed());
    }

    // An ID with markup characters is shown as the instrument sent it, in both pickers.
    void idsWithMarkupAreShownAsSent()
    {
        Workstation ws;
        fillDevices(ws, 1);
        // If the ID were read as markup, its <b> pair would add a third bold run and the & and
        // quotes would change the plain text.
        ws.FDeviceList.at(0)->deviceId = "<b>BOLD</b> & \"Co\"";
        TDestinationForm single(nullptr, nullptr, false);
        int source = -1;
        // A source of -1 matches no record, so the one record is offered.
        TMultiSelForm several(nullptr, &source);
        for (const QListWidget *list : {single.ListBox1, several.ListBox1}) {
            QCOMPARE(list->count(), 1);
            const QString markup = list->item(0)->text();
            QCOMPARE(ListItemPlainText(markup), QStringLiteral(" 127.0.121.10Duvo ID: <b>BOLD</b> & \"Co\""));
            int boldRuns = 0;
            const ItemMarkup parsed = ItemMarkup::parse(markup);
            for (const ItemMarkup::Line &line : parsed.lines())
                for (const ItemMarkup::Run &run : line)
                    boldRuns += run.bold && !run.text.isEmpty() ? 1 : 0;
            QCOMPARE(boldRuns, 2);  // the address and "Duvo ID", nothing of the ID
        }
    }

    // A refusal row pairs the dialog's content with its expanded text. The SV cycler is refused
    // unless acceptAnyType is set. Unreachable records are refused even when OK is enabled, and so
    // is record 5, which is flagged unreachable even though it shares record 0's address.
    void singlePickerChoice_data()
    {
        QTest::addColumn<int>("record");
        QTest::addColumn<bool>("acceptAnyType");
        QTest::addColumn<bool>("okEnabled");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("refusal");  // task dialog content, empty for none
        QTest::addColumn<QString>("expanded");
        QTest::newRow("idle DUVO 24") << 0 << false << true << true << 0 << QString() << QString();
        QTest::newRow("running DUVO 96") << 1 << false << true << true << 1 << QString() << QString();
        QTest::newRow("SV cycler refused") << 2 << false << false << false << -1
                                           << "Selected device has old firmware."
                                           << "The device of type \"SV cycler\" must update firmware.";
        QTest::newRow("SV cycler accepted") << 2 << true << true << true << 2 << QString() << QString();
        QTest::newRow("unreachable") << 4 << true << true << false << -1 << "Selected device has some error."
                                     << "The device has some error and needs assistance.";
        // The second record of a shared address is itself, not the first record of that address.
        QTest::newRow("duplicate address") << 5 << false << true << false << -1 << "Selected device has some error."
                                           << "The device has some error and needs assistance.";
    }

    // chosen starts at -5, a value no path writes. Selecting a row writes its record index through
    // the pointer at once. A refused choice then sets it to -1 and the dialog ends as Rejected.
    void singlePickerChoice()
    {
        QFETCH(int, record);
        QFETCH(bool, acceptAnyType);
        QFETCH(bool, okEnabled);
        QFETCH(bool, accepted);
        QFETCH(int, index);
        QFETCH(QString, refusal);
        QFETCH(QString, expanded);
        Workstation ws;
        fillDevices(ws);
        ScriptedPrompts prompts;
        int chosen = -5;
        TDestinationForm picker(nullptr, &chosen, acceptAnyType);
        picker.show();
        QCOMPARE(picker.ListBox1->currentRow(), 0);  // FormShow
        picker.ListBox1->setCurrentRow(rowOfRecord(picker, record));
        QCOMPARE(chosen, record);
        QCOMPARE(picker.lblSelected->text(), QLatin1String(Lab[record].ip));
        QCOMPARE(picker.btnOk->isEnabled(), okEnabled);
        // The answer is scripted before the double-click so the modal dialog returns at once.
        // pending() being 0 afterwards shows the answer was used.
        if (!refusal.isEmpty())
            prompts.answer(Ok, refusal, QStringLiteral("Velmor Lab Duvo Studio"));
        picker.ListBox1DblClick();  // the same as OK, also while OK is disabled
        QCOMPARE(picker.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(chosen, index);
        QCOMPARE(prompts.pending(), 0);
        if (!refusal.isEmpty()) {
            const PromptRequest &r = prompts.asked().last();
            QCOMPARE(r.kind, PromptKind::Task);
            QCOMPARE(r.instruction, QStringLiteral("Duvo Device Selection"));
            QCOMPARE(r.icon, PromptIcon::Information);
            QCOMPARE(r.expandedText, expanded);
            QCOMPARE(r.expandControlText, QStringLiteral("Click to hide"));
            QCOMPARE(r.collapseControlText, QStringLiteral("Click to see more"));
            QVERIFY(r.radioButtons.isEmpty());
            // Once the dialog has run, the workstation's TaskDialog1 holds no expanded text.
            QVERIFY(ws.TaskDialog1.ExpandedText.isEmpty());
        } else {
            QVERIFY(prompts.asked().isEmpty());
        }
    }

    // With no click, the row that is current after show is row 0, so OK returns record 0.
    void okWithoutClickPicksTheFirstItem()
    {
        Workstation ws;
        fillDevices(ws);
        int chosen = -5;
        TDestinationForm picker(nullptr, &chosen, false);
        picker.show();
        QVERIFY(clickButton(&picker, QStringLiteral("btnOk")));
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        QCOMPARE(chosen, 0);
    }

    // Record 5 is made reachable so that only the exclusion could keep it out. The third argument
    // 0 leaves record 0 out, so four items remain: records 1, 2, 4 and 5, with the unknown type
    // skipped. The first item, record 1, is chosen during construction, before the picker is
    // shown.
    void secondConstructorNeverReturnsTheExcludedDevice()
    {
        Workstation ws;
        fillDevices(ws);
        ws.FDeviceList.at(5)->unreachable = 0;  // a healthy second record on the address of 0
        int chosen = -5;
        TDestinationForm picker(nullptr, &chosen, 0, false);
        QCOMPARE(picker.lblSelected->text(), QStringLiteral("127.0.121.11"));  // item 0 chosen at once
        QCOMPARE(chosen, 1);
        QCOMPARE(picker.ListBox1->count(), 4);
        picker.ListBox1->setCurrentRow(rowOfRecord(picker, 5));
        QCOMPARE(chosen, 5);
        picker.btnOkClick();
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        QCOMPARE(chosen, 5);
    }

    // With the only record excluded, the list is empty, OK is disabled, the label reads "-" and
    // chosen keeps its -5.
    void secondConstructorWithOnlyTheExcludedDevice()
    {
        Workstation ws;
        fillDevices(ws, 1);
        int chosen = -5;
        TDestinationForm picker(nullptr, &chosen, 0, false);
        QCOMPARE(picker.ListBox1->count(), 0);
        QVERIFY(!picker.btnOk->isEnabled());
        QCOMPARE(picker.lblSelected->text(), QStringLiteral("-"));
        QCOMPARE(chosen, -5);
    }

    // Source 1 and the unknown type are left out, so records 0, 2, 4 and 5 are listed, unreachable
    // ones included. Each record's pickRow becomes its row or -1. The stale pickRow 7 and selected
    // 1 on record 3 are reset to -1 and 0.
    void multiPickerOffersAllButTheSource()
    {
        Workstation ws;
        fillDevices(ws);
        ws.FDeviceList.at(3)->pickRow = 7;
        ws.FDeviceList.at(3)->selected = 1;
        int source = 1;
        TMultiSelForm picker(nullptr, &source);
        QCOMPARE(MultiSelForm, &picker);
        QCOMPARE(picker.ListBox1->count(), 4);
        const int rows[] = {0, -1, 1, -1, 2, 3};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(ws.FDeviceList.at(i)->pickRow, rows[i]);
            QCOMPARE(ws.FDeviceList.at(i)->selected, 0);
        }
        QVERIFY(!picker.btnOk->isEnabled());
    }

    // Select All checks only the idle DUVO 24. The running DUVO 96 and the SV cycler stay
    // unchecked, the button becomes Unselect All and the current row stays at 2. A second click
    // clears the check and disables OK again.
    void multiPickerSelectAllKeepsOnlyIdleDevices()
    {
        Workstation ws;
        fillDevices(ws, 3);  // idle DUVO 24, running DUVO 96, idle SV cycler
        int source = -1;
        TMultiSelForm picker(nullptr, &source);
        picker.show();
        picker.ListBox1->setCurrentRow(2);
        QVERIFY(clickButton(&picker, QStringLiteral("btnSelectAll")));
        QCOMPARE(picker.btnSelectAll->text(), QStringLiteral("Unselect All"));
        QCOMPARE(picker.ListBox1->item(0)->checkState(), Qt::Checked);
        QCOMPARE(picker.ListBox1->item(1)->checkState(), Qt::Unchecked);
        QCOMPARE(picker.ListBox1->item(2)->checkState(), Qt::Unchecked);
        QCOMPARE(ws.FDeviceList.at(0)->selected, 1);
        QCOMPARE(ws.FDeviceList.at(1)->selected, 0);
        QCOMPARE(ws.FDeviceList.at(2)->selected, 0);
        QVERIFY(picker.btnOk->isEnabled());
        QCOMPARE(picker.ListBox1->currentRow(), 2);  // the remembered item

        QVERIFY(clickButton(&picker, QStringLiteral("btnSelectAll")));
        QCOMPARE(picker.btnSelectAll->text(), QStringLiteral("Select All"));
        QCOMPARE(ws.FDeviceList.at(0)->selected, 0);
        QVERIFY(!picker.btnOk->isEnabled());
    }

    // One Space press must flip the check exactly once; a double toggle would leave item 0
    // unchecked after the first press. Checking the running device's box directly is undone, item
    // 1 stays unchecked, and item 0 is left untouched.
    void multiPickerSpaceTogglesOnceAndChecksTheToggledItem()
    {
        Workstation ws;
        fillDevices(ws, 3);
        int source = -1;
        TMultiSelForm picker(nullptr, &source);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        picker.ListBox1->setFocus();
        picker.ListBox1->setCurrentRow(0);
        QTest::keyClick(picker.ListBox1, Qt::Key_Space);
        QCOMPARE(picker.ListBox1->item(0)->checkState(), Qt::Checked);
        QCOMPARE(ws.FDeviceList.at(0)->selected, 1);
        QVERIFY(picker.btnOk->isEnabled());
        QTest::keyClick(picker.ListBox1, Qt::Key_Space);
        QCOMPARE(picker.ListBox1->item(0)->checkState(), Qt::Unchecked);
        QCOMPARE(ws.FDeviceList.at(0)->selected, 0);
        QVERIFY(!picker.btnOk->isEnabled());

        // A click on the check box of an item that is not the current one acts on that item.
        picker.ListBox1->setCurrentRow(0);
        picker.ListBox1->item(1)->setCheckState(Qt::Checked);  // the running device
        QCOMPARE(picker.ListBox1->item(1)->checkState(), Qt::Unchecked);
        QCOMPARE(ws.FDeviceList.at(1)->selected, 0);
        QCOMPARE(picker.ListBox1->item(0)->checkState(), Qt::Unchecked);
        QVERIFY(!picker.btnOk->isEnabled());
    }

    // With an empty device list, Select All is disabled, and calling its handler directly leaves
    // the caption at Select All.
    void multiPickerWithNoDevices()
    {
        Workstation ws;
        int source = -1;
        TMultiSelForm picker(nullptr, &source);
        picker.show();
        QVERIFY(!picker.btnSelectAll->isEnabled());
        picker.btnSelectAllClick();
        QCOMPARE(picker.btnSelectAll->text(), QStringLiteral("Select All"));
    }
};

// Creates the application and runs every private slot above in the order it is declared.
QTEST_MAIN(TestPickers)
#include "tst_pickers.moc"
