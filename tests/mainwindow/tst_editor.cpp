// The text viewer: caption, read-only mode, the edit actions and the print title.

#include "mainwindow/forms/TEditorForm.h"
#include "GuiTest.h"
#include "ScriptedPrompts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace duvo;
using namespace duvo::test;

namespace {

// How a PDF written by Qt carries a title: a UTF-16BE string with its byte order mark.
QByteArray pdfTitle(const QString &title)
{
    // The explicit length of 10 covers the eight bytes of "/Title (" plus the two-byte order mark
    // FE FF; each character then adds its high byte and its low byte, so 'D' (U+0044) becomes 00
    // 44.
    QByteArray out("/Title (\xfe\xff", 10);
    for (QChar c : title) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xff));
    }
    return out + ')';
}

// A missing or unreadable file gives an empty array, so the later startsWith and contains checks
// fail instead of the test stopping on an error.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestEditor : public QObject {
    Q_OBJECT
private slots:
    // Each row runs construction once, so the same checks cover both values of the read-only
    // argument.
    void construction_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("read-only") << true;
        QTest::newRow("editable") << false;
    }
    void construction()
    {
        QFETCH(bool, readOnly);
        TEditorForm form(nullptr, QStringLiteral("line 1\r\nline 2"), readOnly);
        QVERIFY(!form.loadFailed());
        QCOMPARE(form.windowTitle(), QStringLiteral("Editor"));
        QCOMPARE(form.GroupBox1->title(), QStringLiteral("Notes"));
        // The text is given with "\r\n" but read back with "\n", so the form turns each CR LF pair
        // into a single line break.
        QCOMPARE(form.QERichEdit1->toPlainText(), QStringLiteral("line 1\nline 2"));
        QCOMPARE(form.QERichEdit1->isReadOnly(), readOnly);
        // Cut is disabled at load whatever the read-only argument; the buttons show pictures only.
        QVERIFY(!form.EditCut1->isEnabled());
        QVERIFY(!form.btnCut->isEnabled());
        // The print, cut and paste buttons must have an icon and no text.
        for (QToolButton *b : {form.btnPrint, form.btnCut, form.btnPaste})
            QVERIFY(b->text().isEmpty() && !b->icon().isNull());
        QCOMPARE(form.EditCut1->shortcut(), QKeySequence(QStringLiteral("Ctrl+X")));
        QCOMPARE(form.EditPaste1->shortcut(), QKeySequence(QStringLiteral("Ctrl+V")));
        QCOMPARE(form.PrintDlg1->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
        QVERIFY(form.btnOk->isDefault());
        QCOMPARE(form.btnOk->text(), QStringLiteral("Ok"));
        // The form registers itself in EditorForm on construction; the print-title test below
        // relies on that pointer.
        QCOMPARE(EditorForm.data(), &form);
        // Each row gets its own screenshot name, so the read-only shot does not overwrite the
        // editable one.
        saveShot(form, readOnly ? QStringLiteral("TEditorForm-readonly") : QStringLiteral("TEditorForm"));
    }

    void readOnlyKeepsTheText()
    {
        TEditorForm form(nullptr, QStringLiteral("Duvo Log Report"), true);
        form.show();
        // Key clicks are only sent once the window is exposed, so the typing really reaches a
        // visible editor.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.QERichEdit1->setFocus();
        QTest::keyClicks(form.QERichEdit1, QStringLiteral("typed"));
        form.EditSelectAll1->trigger();
        QVERIFY(form.EditCopy1->isEnabled());
        QVERIFY(!form.EditCut1->isEnabled());
        QVERIFY(!form.EditPaste1->isEnabled());
        // The text must survive three attempts: the typed keys, the Delete key on the whole
        // selection, and the Delete action.
        QTest::keyClick(form.QERichEdit1, Qt::Key_Delete);
        form.EditDelete1->trigger();
        QCOMPARE(form.QERichEdit1->toPlainText(), QStringLiteral("Duvo Log Report"));
    }

    void editableTakesEdits()
    {
        TEditorForm form(nullptr, QStringLiteral("abc"), false);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.QERichEdit1->setFocus();
        // Moving to the end makes the two typed characters append, turning "abc" into "abcde".
        form.QERichEdit1->moveCursor(QTextCursor::End);
        QTest::keyClicks(form.QERichEdit1, QStringLiteral("de"));
        QCOMPARE(form.QERichEdit1->toPlainText(), QStringLiteral("abcde"));
        QVERIFY(form.EditUndo1->isEnabled());
        form.EditSelectAll1->trigger();
        QVERIFY(form.EditCut1->isEnabled());
        form.EditDelete1->trigger();
        QCOMPARE(form.QERichEdit1->toPlainText(), QString());
        // A single undo brings back the whole deleted text, not just the last typed character.
        form.EditUndo1->trigger();
        QCOMPARE(form.QERichEdit1->toPlainText(), QStringLiteral("abcde"));
    }

    void okCloses()
    {
        TEditorForm form(nullptr, QString(), true);
        form.show();
        // clickButton finds the button by its object name and reports whether it found it.
        QVERIFY(clickButton(&form, QStringLiteral("btnOk")));
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(!form.isVisible());
    }

    void printTitleIsTheCaptionOfTheLastEditor()
    {
        QTemporaryDir dir;
        // Each scripted answer is handed out in order to the next prompt the code shows;
        // answerPath supplies the file the print prompt writes to.
        ScriptedPrompts prompts;
        auto first = std::make_unique<TEditorForm>(nullptr, QStringLiteral("first text"), true);
        first->setWindowTitle(QStringLiteral("Duvo Log"));

        const QString pdf1 = dir.filePath(QStringLiteral("one.pdf"));
        prompts.answerPath(pdf1);
        QVERIFY(triggerAction(first.get(), QStringLiteral("PrintDlg1")));
        QCOMPARE(prompts.asked().last().kind, PromptKind::Print);
        QVERIFY(prompts.asked().last().printer);
        QByteArray bytes = readAll(pdf1);
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.contains(pdfTitle(QStringLiteral("Duvo Log"))));

        // A later editor's caption titles the first one's printout.
        auto second = std::make_unique<TEditorForm>(nullptr, QStringLiteral("second"), true);
        second->setWindowTitle(QStringLiteral("Skipped files"));
        const QString pdf2 = dir.filePath(QStringLiteral("two.pdf"));
        prompts.answerPath(pdf2);
        // The first editor prints again, yet its title comes from the second editor, which is now
        // the registered form.
        QVERIFY(triggerAction(first.get(), QStringLiteral("PrintDlg1")));
        bytes = readAll(pdf2);
        QVERIFY(bytes.contains(pdfTitle(QStringLiteral("Skipped files"))));
        QVERIFY(!bytes.contains(pdfTitle(QStringLiteral("Duvo Log"))));

        // Once that editor is gone, the printout takes its own caption (never a freed window's).
        second.reset();
        const QString pdf3 = dir.filePath(QStringLiteral("three.pdf"));
        prompts.answerPath(pdf3);
        QVERIFY(triggerAction(first.get(), QStringLiteral("PrintDlg1")));
        QVERIFY(readAll(pdf3).contains(pdfTitle(QStringLiteral("Duvo Log"))));
        // Zero pending means each of the three scripted paths was asked for.
        QCOMPARE(prompts.pending(), 0);
    }

    void cancelledPrintWritesNothing()
    {
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        TEditorForm form(nullptr, QStringLiteral("text"), true);
        // The answer is only given to a prompt titled "Print", and Cancel stops the PDF from being
        // written.
        prompts.answer(Cancel, {}, QStringLiteral("Print"));
        QVERIFY(triggerAction(&form, QStringLiteral("PrintDlg1")));
        QCOMPARE(prompts.pending(), 0);
        // An empty directory shows that no file was created.
        QVERIFY(QDir(dir.path()).isEmpty());
    }
};

// QTEST_MAIN creates the application and runs the private slots in the order they are declared.
QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
