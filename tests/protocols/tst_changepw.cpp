// Folder security against a simulated instrument (127.0.127.0/24): the folder list, which
// folders take a password, the current password asked first, the new password sent (an empty
// one clears it, Cancel sends nothing), a refused connection and an error reply.

#include "duvosim/SimInstrument.h"
#include "link/CommandDocs.h"
#include "protocols/forms/TChangePWForm.h"
#include "protocols/forms/TFolderNameForm.h"
#include "GuiTest.h"
#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>

using namespace duvo;
using namespace duvo::test;

namespace {

// Address prefix for the simulated instrument in this file.
const char *const Base = "127.0.127";

// SYSTEM, SHARED, RECENT, DATA (password AB12, listed as "DATA!XYZ") and LOG.
void setUpDrive(duvosim::SimInstrument &in)
{
    // The defaults are removed so the list holds exactly these five folders, in this order.
    in.removeAllFolders();
    for (const char *name : {"SYSTEM", "SHARED", "RECENT"})
        in.makeFolder(name);
    in.makeFolder("DATA", "AB12");
    in.setSecureSuffix("DATA", "XYZ");
    in.makeFolder("LOG");
}

// Expected list text: folders with a password use the folder_information_ico image, all others
// folder_ico.
QString folderItem(const char *name, bool secure = false)
{
    return QStringLiteral("<IMG src=\"%1\" align=\"bottom\"><ind x=\"24\">%2")
        .arg(secure ? QStringLiteral("folder_information_ico") : QStringLiteral("folder_ico"), QLatin1String(name));
}

// Timer1Timer is called directly so the folder list is loaded before the form is returned; the
// tests check it at once, without showing the form.
std::unique_ptr<TChangePWForm> openForm(SimulatedLab &lab)
{
    auto f = std::make_unique<TChangePWForm>(nullptr, QString::fromStdString(lab.address(0)), QStringLiteral("ID0"));
    f->TCPClient1.setTimeout(30000);  // a healthy exchange ends long before, on a busy machine too
    f->Timer1Timer();
    return f;
}

// Answers the folder dialog with a password, or cancels it (nullopt).
std::unique_ptr<ModalWatch> answerFolderDialog(const std::optional<QString> &password, QString *shownFolder = nullptr)
{
    // password and shownFolder are captured by value, because the lambda runs later, when the
    // dialog opens.
    return onNextModal<TFolderNameForm>([password, shownFolder](TFolderNameForm *d) {
        // The dialog's state is recorded as "name|ro or rw" followed by "|secure", "|group" and
        // "|ok" when they apply, so one compare checks it all.
        if (shownFolder)
            *shownFolder = d->edtFolder1->text() + (d->edtFolder1->isReadOnly() ? "|ro" : "|rw") +
                           (d->chkSecureBox1->isChecked() ? "|secure" : "") +
                           (d->GroupBox1->isEnabled() ? "|group" : "") + (d->btnOk->isEnabled() ? "|ok" : "");
        if (!password) {
            QTest::mouseClick(d->btnCancel, Qt::LeftButton);
            return;
        }
        // The field is cleared before typing so that only the given password is entered.
        d->edtPW1->clear();
        QTest::keyClicks(d->edtPW1, *password);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
}

} // namespace

class TestChangePW : public QObject {
    Q_OBJECT
private slots:
    void listsFoldersAndGuardsTheReservedOnes()
    {
        SimulatedLab lab(Base, 1, "DUVO 24");
        QVERIFY2(lab.started(), lab.error().c_str());
        setUpDrive(lab.instrument(0));
        ScriptedPrompts prompts;
        auto f = openForm(lab);
        QCOMPARE(f->windowTitle(), QStringLiteral("Folder Security"));
        QCOMPARE(f->ListBox1->count(), 5);
        QCOMPARE(f->ListBox1->item(3)->text(), folderItem("DATA", true));
        QCOMPARE(f->ListBox1->item(4)->text(), folderItem("LOG"));
        QCOMPARE(f->lblFolder->text(), QStringLiteral("SYSTEM"));
        QVERIFY(!f->btnSetPW->isEnabled());  // until a click
        // SYSTEM, SHARED and RECENT never enable Set Password. DATA and LOG do. The label shows
        // SYSTEM, the first row, until a click.
        const struct { int row; bool enabled; } clicks[] = {{1, false}, {3, true}, {2, false}, {4, true}, {0, false}};
        for (const auto &c : clicks) {
            f->ListBox1->setCurrentRow(c.row);
            f->ListBox1Click();
            QCOMPARE(f->btnSetPW->isEnabled(), c.enabled);
        }
        QCOMPARE(lab.requestBytes(0), std::vector<std::string>({DirFolders_doc()}));
    }

    void changesThenClearsAPassword()
    {
        SimulatedLab lab(Base, 1, "DUVO 24");
        QVERIFY2(lab.started(), lab.error().c_str());
        setUpDrive(lab.instrument(0));
        ScriptedPrompts prompts;
        auto f = openForm(lab);
        f->ListBox1->setCurrentRow(3);
        f->ListBox1Click();
        QCOMPARE(f->lblFolder->text(), QStringLiteral("DATA"));
        lab.clearRequests();

        // DATA has a password, so the current one is asked first, under "Secure Folder: DATA", and
        // answered with AB12. The dialog then shows DATA read-only with secure ticked and OK on.
        // The new password typed as "cd34" is sent in upper case.
        prompts.answerInput(QStringLiteral("AB12"));
        QString shown;
        auto watch = answerFolderDialog(QStringLiteral("cd34"), &shown);
        f->btnSetPWClick();
        QVERIFY(watch->acted());
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(prompts.asked().first().title, QStringLiteral("Secure Folder: DATA"));
        QCOMPARE(shown, QStringLiteral("DATA|ro|secure|ok"));
        // The form reads the password with GetAttr, then writes the new one with SetAttr.
        QCOMPARE(lab.requestBytes(0), std::vector<std::string>({GetAttr_doc("DATA", "password"),
                                                                SetAttr_doc("DATA", "password", "CD34")}));
        QVERIFY(lab.requestBytes(0).back().find("<Value>CD34</Value>") != std::string::npos);
        QCOMPARE(lab.instrument(0).folder("DATA")->password, std::string("CD34"));

        // An empty password clears it: the folder is then listed without "!".
        lab.clearRequests();
        // The current password is now CD34. An empty new password is sent as an empty value.
        prompts.answerInput(QStringLiteral("CD34"));
        watch = answerFolderDialog(QString());
        f->btnSetPWClick();
        QVERIFY(watch->acted());
        QCOMPARE(lab.requestBytes(0).back(), SetAttr_doc("DATA", "password", ""));
        QCOMPARE(lab.instrument(0).folder("DATA")->password, std::string());
        // The simulator is asked for its listing directly, bypassing the form, to show DATA is now
        // listed without a password.
        QVERIFY(lab.instrument(0).handleRequest(DirFolders_doc()).reply.find("<Folder>DATA</Folder>") !=
                std::string::npos);
        QCOMPARE(f->ListBox1->item(3)->text(), folderItem("DATA", true));  // not listed again

        // A folder without a password: the dialog at once; Cancel sends nothing.
        lab.clearRequests();
        watch = answerFolderDialog(std::nullopt);
        f->btnSetPWClick();
        QVERIFY(watch->acted());
        // Only the GetAttr was sent, and no input prompt was asked, since DATA's password is now
        // empty.
        QCOMPARE(lab.requestBytes(0), std::vector<std::string>({GetAttr_doc("DATA", "password")}));
        QCOMPARE(prompts.pending(), 0);
    }

    void refusedConnectionLeavesTheListEmpty()
    {
        SimulatedLab lab(Base, 1, "DUVO 24");
        QVERIFY2(lab.started(), lab.error().c_str());
        // The instrument refuses connections. Opening the form should show exactly one box with
        // the DirFolders error text, leave the list empty, show "-" as the folder and keep Set
        // Password off.
        lab.setRefusing(0, true);
        ScriptedPrompts prompts;
        prompts.answer(Ok, QStringLiteral("Error during DirFolders net command"));
        auto f = openForm(lab);
        QCOMPARE(prompts.pending(), 0);
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(f->ListBox1->count(), 0);
        QCOMPARE(f->lblFolder->text(), QStringLiteral("-"));
        QVERIFY(!f->btnSetPW->isEnabled());
    }

    void errorReplyOfTheChange()
    {
        SimulatedLab lab(Base, 1, "DUVO 24");
        QVERIFY2(lab.started(), lab.error().c_str());
        setUpDrive(lab.instrument(0));
        ScriptedPrompts prompts;
        auto f = openForm(lab);
        f->ListBox1->setCurrentRow(4);
        f->ListBox1Click();
        // An error reply to SetAttrValue, limited to LOG, carries "Folder locked". LOG has no
        // password, so the dialog comes at once. The box is expected under "Error Set Password",
        // and the simulator keeps LOG's password empty.
        duvosim::SimFault fault{duvosim::FaultKind::ErrorReply, "SetAttrValue", 9, "Folder locked"};
        fault.name = "LOG";
        lab.addFault(0, fault);
        prompts.answer(Ok, QStringLiteral("Folder locked"), QStringLiteral("Error Set Password"));
        auto watch = answerFolderDialog(QStringLiteral("ZZ99"));
        f->btnSetPWClick();
        QVERIFY(watch->acted());
        QCOMPARE(prompts.pending(), 0);
        QCOMPARE(lab.instrument(0).folder("LOG")->password, std::string());
    }
};

QTEST_MAIN(TestChangePW)
#include "tst_changepw.moc"
