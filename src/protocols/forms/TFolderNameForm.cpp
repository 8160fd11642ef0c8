/*
 * Runs the new-folder dialog: a name field, a secure check box that shows or hides a password
 * field, and OK and Cancel. Each user edit of either field passes through TypedNameText within
 * that field's length limit; OK is enabled only while the name is non-empty, and on OK trailing
 * spaces are cut from the name before accept. setFolderSecurityMode turns the dialog into a
 * password prompt for a given folder, and callers read folderName, password and secure afterwards.
 */
#include "protocols/forms/TFolderNameForm.h"

#include "common/Prompts.h"
#include "common/forms/LoadGuard.h"
#include "protocols/DeviceFileOperations.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// The name rule over every character of a change made by the user, as if the text had been
// typed one character at a time: letters become capitals and what the rule refuses drops out.
void applyWholeNameRule(QLineEdit *edit, const QString &changed)
{
    const QString text = duvo::TypedNameText(changed, edit->maxLength());
    // Unchanged text is left alone, so the cursor does not move.
    if (text != changed) {
        const int cursor = edit->cursorPosition();
        edit->setText(text);
        // When characters were dropped the cursor goes to the end; otherwise it keeps its place,
        // clamped to the length, e.g. five typed and four kept puts it at 4.
        edit->setCursorPosition(text.size() < changed.size() ? static_cast<int>(text.size())
                                                             : std::min<int>(cursor, static_cast<int>(text.size())));
    }
}

} // namespace

TFolderNameForm::TFolderNameForm(QWidget *owner)
    : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    duvo::LoadGuarded(&FLoadFailed, [&] {
        setObjectName(QStringLiteral("FolderNameForm"));
        setWindowTitle(QStringLiteral("New Folder"));

        GroupBox1 = new QGroupBox(QStringLiteral("Enter Folder Name"), this);
        GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
        edtFolder1 = new QLineEdit(GroupBox1);
        edtFolder1->setObjectName(QStringLiteral("edtFolder1"));
        edtFolder1->setMaxLength(duvo::NewFolderNameLength);
        edtFolder1->setMinimumWidth(200);
        chkSecureBox1 = new QCheckBox(QStringLiteral("Create Secure Folder"), GroupBox1);
        chkSecureBox1->setObjectName(QStringLiteral("chkSecureBox1"));
        auto *nameLayout = new QVBoxLayout(GroupBox1);
        nameLayout->addWidget(edtFolder1);
        nameLayout->addWidget(chkSecureBox1);

        GroupBox2 = new QGroupBox(QStringLiteral("Enter Folder Password"), this);
        GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
        edtPW1 = new QLineEdit(GroupBox2);
        edtPW1->setObjectName(QStringLiteral("edtPW1"));
        edtPW1->setEchoMode(QLineEdit::Password);
        edtPW1->setMaxLength(duvo::FolderPasswordLength);
        auto *pwLayout = new QVBoxLayout(GroupBox2);
        pwLayout->addWidget(edtPW1);
        // Hidden until the secure box is checked.
        GroupBox2->setVisible(false);

        btnOk = new QPushButton(QStringLiteral("OK"), this);
        btnOk->setObjectName(QStringLiteral("btnOk"));
        btnOk->setDefault(true);
        // Stays off until a name is typed.
        btnOk->setEnabled(false);
        btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
        btnCancel->setObjectName(QStringLiteral("btnCancel"));

        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(btnOk);
        buttons->addWidget(btnCancel);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(GroupBox1);
        layout->addWidget(GroupBox2);
        layout->addLayout(buttons);
        layout->setSizeConstraint(QLayout::SetFixedSize);

        // textEdited fires only for user edits, not for setText, so applyWholeNameRule does not
        // re-enter and text set by setFolderSecurityMode skips the rule.
        connect(edtFolder1, &QLineEdit::textEdited, this, &TFolderNameForm::edtFolder1Change);
        connect(edtPW1, &QLineEdit::textEdited, this, &TFolderNameForm::edtPW1Change);
        connect(chkSecureBox1, &QCheckBox::toggled, this, &TFolderNameForm::chkSecureBox1Click);
        connect(btnOk, &QPushButton::clicked, this, &TFolderNameForm::btnOkClick);
        connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    });
}

void TFolderNameForm::setFolderSecurityMode(const QString &folder)
{
    edtFolder1->setReadOnly(true);
    edtFolder1->setText(folder);
    chkSecureBox1->setChecked(true);
    GroupBox1->setEnabled(false);
    // Enabled directly, because the setText above does not reach edtFolder1Change.
    btnOk->setEnabled(true);
    edtPW1->setFocus();
}

QString TFolderNameForm::folderName() const { return edtFolder1->text(); }
QString TFolderNameForm::password() const { return edtPW1->text(); }
bool TFolderNameForm::secure() const { return chkSecureBox1->isChecked(); }

void TFolderNameForm::edtFolder1Change(const QString &text)
{
    applyWholeNameRule(edtFolder1, text);
    // Checked after the rule, so an edit the rule empties turns OK off.
    btnOk->setEnabled(!edtFolder1->text().isEmpty());
}

void TFolderNameForm::edtPW1Change(const QString &text)
{
    // The password passes through the same rule as the name, so its letters become capitals too.
    applyWholeNameRule(edtPW1, text);
}

void TFolderNameForm::chkSecureBox1Click(bool checked)
{
    // Hiding the group keeps what was typed in it.
    GroupBox2->setVisible(checked);
}

void TFolderNameForm::btnOkClick()
{
    // A name of spaces alone becomes empty here, and the dialog is still accepted.
    if (!edtFolder1->text().isEmpty()) {
        QString name = edtFolder1->text();
        while (name.endsWith(QLatin1Char(' ')))
            name.chop(1);
        edtFolder1->setText(name);
    }
    accept();
}
