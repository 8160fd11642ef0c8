/*
 * Collects the details of a run before it starts: the consumable type, the volume, the contact, a
 * description, notes and an optional e-mail notice, all written into a RunDetails owned by the
 * caller. The constructor builds the widgets, and then, under a load guard, leaves the tool
 * buttons with only their pictures, switches off the mail fields when mail is not enabled, and
 * applies the limits of the instrument type. The volume is checked by allowedVolume in two places:
 * VolumeEdit uses it for Enter and for focus-out, and OK uses it before anything is written. The
 * notes edit actions and the tool bar share QAction objects, and printing goes through askPrinter
 * and then PrintTo.
 */
#include "runs/forms/TVolumeTypeForm.h"

#include "common/Prompts.h"
#include "common/forms/LoadGuard.h"
#include "common/forms/TypedNumberBox.h"
#include "common/forms/PrintPrompt.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <stdexcept>

// Set by the constructor; the destructor clears it only while it still points at this form.
TVolumeTypeForm *VolumeTypeForm = nullptr;

namespace {

// The notes tool bar's pictures, drawn here so they show on every desktop theme.
QIcon toolIcon(char kind)
{
    // A 20 x 20 transparent pixmap; any kind other than 'P' or 'X' draws the clipboard, which is
    // how 'V' gets its picture.
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    if (kind == 'P') {  // printer
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.5, 2.5, 9, 6));
        p.setBrush(QColor(120, 130, 150));
        p.drawRoundedRect(QRectF(2.5, 7.5, 15, 7), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.5, 12.5, 9, 5));
    } else if (kind == 'X') {  // scissors
        p.drawEllipse(QRectF(3, 12, 5, 5));
        p.drawEllipse(QRectF(12, 12, 5, 5));
        p.drawLine(QPointF(7, 12.5), QPointF(14, 2.5));
        p.drawLine(QPointF(13, 12.5), QPointF(6, 2.5));
    } else {  // clipboard
        p.setBrush(QColor(190, 150, 90));
        p.drawRoundedRect(QRectF(3.5, 3.5, 13, 15), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 6.5, 7, 9));
        p.setBrush(QColor(120, 120, 120));
        p.drawRect(QRectF(7.5, 1.5, 5, 3));
    }
    return QIcon(pm);
}

// The volume shown in the field when it is a whole number the field allows, else nothing.
std::optional<int> allowedVolume(const QSpinBox &box)
{
    bool ok = false;
    // cleanText drops any prefix and suffix; empty or partial input fails toInt, and the range is
    // the current one, which applyType may have narrowed.
    const int volume = box.cleanText().toInt(&ok);
    if (!ok || volume < box.minimum() || volume > box.maximum())
        return std::nullopt;
    return volume;
}

// The volume field. It shows a number as it is typed, also one outside its range, and keeps
// it there when the focus moves on or Enter is pressed, so that OK refuses it naming the
// range; a plain spin box would drop the digit that leaves the range, or put its last value
// back, and the run would start with a volume the user never saw.
class VolumeEdit final : public duvo::TypedNumberBox {
public:
    using duvo::TypedNumberBox::TypedNumberBox;

protected:

    void keyPressEvent(QKeyEvent *event) override
    {
        // Enter on a volume that is not allowed goes to the dialog's OK, which refuses it.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !allowedVolume(*this)) {
            event->ignore();
            return;
        }
        // Every other key, and Enter on an allowed volume, goes to QSpinBox's own handler.
        QSpinBox::keyPressEvent(event);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        // Both the text and the verdict are taken before QSpinBox's focus-out handling, which may
        // rewrite an out-of-range text. For example, with a range of 5 to 20, typed "35" is put
        // back, so OK then refuses it, naming 5 to 20.
        const QString shown = lineEdit()->text();
        const bool keep = !allowedVolume(*this);
        QSpinBox::focusOutEvent(event);
        if (keep && lineEdit()->text() != shown)
            lineEdit()->setText(shown);
    }
};

} // namespace

// FDetails belongs to the caller and is written only by btnOkClick.
TVolumeTypeForm::TVolumeTypeForm(QWidget *owner, const QString &type, duvo::RunDetails *details, bool mailEnabled)
    : QDialog(owner), FType(type), FDetails(details)
{
    VolumeTypeForm = this;
    // Built outside the guard, so every widget exists even when the guarded setup fails.
    build();
    duvo::LoadGuarded(&FLoadFailed, [&] {
        // The tool bar shows only its pictures.
        btnPrint->setText(QString());
        btnCut->setText(QString());
        btnPaste->setText(QString());
        if (!mailEnabled) {
            EmailBox1->setEnabled(false);
            EmailEdit1->setEnabled(false);
        }
        applyType();
    });
}

TVolumeTypeForm::~TVolumeTypeForm()
{
    if (VolumeTypeForm == this)
        VolumeTypeForm = nullptr;
}

void TVolumeTypeForm::applyType()
{
    // DUVO 24 allows plate or tubes up to 50 µl; DUVO 96 allows only the plate, up to 20 µl. Both
    // start with the plate chosen.
    if (FType == QLatin1String("DUVO 24")) {
        rbtnPlate->setEnabled(true);
        rbtnPlate->setChecked(true);
        rbtnTubes->setEnabled(true);
        edtVolume->setMaximum(50);
    } else if (FType == QLatin1String("DUVO 96")) {
        rbtnPlate->setEnabled(true);
        rbtnPlate->setChecked(true);
        rbtnTubes->setEnabled(false);
        edtVolume->setMaximum(20);
    }
    // Any other type keeps the form's state: neither consumable chosen, 5 to 50.
}

void TVolumeTypeForm::build()
{
    setObjectName(QStringLiteral("VolumeTypeForm"));
    setWindowTitle(QStringLiteral("Run Details"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *consumables = new QGroupBox(QStringLiteral("Consumables"));
    auto *typeBox = new QGroupBox(QStringLiteral("Type"));
    rbtnPlate = new QRadioButton(QStringLiteral("Plate"));
    rbtnPlate->setObjectName(QStringLiteral("rbtnPlate"));
    rbtnTubes = new QRadioButton(QStringLiteral("Tubes"));
    rbtnTubes->setObjectName(QStringLiteral("rbtnTubes"));
    auto *typeLayout = new QVBoxLayout(typeBox);
    typeLayout->addWidget(rbtnPlate);
    typeLayout->addWidget(rbtnTubes);
    auto *volumeBox = new QGroupBox(QStringLiteral("Volume µl"));
    edtVolume = new VolumeEdit;
    edtVolume->setObjectName(QStringLiteral("edtVolume"));
    // The widest range any type allows, starting at 10, which stays valid when applyType lowers
    // the maximum to 20.
    edtVolume->setRange(5, 50);
    edtVolume->setValue(10);
    edtVolume->setToolTip(QStringLiteral("Enter the amount of micro liters"));
    edtVolume->setMinimumWidth(70);
    auto *volumeLayout = new QVBoxLayout(volumeBox);
    volumeLayout->addWidget(edtVolume);
    volumeLayout->addStretch();
    auto *consumablesLayout = new QHBoxLayout(consumables);
    consumablesLayout->addWidget(typeBox);
    consumablesLayout->addWidget(volumeBox);

    edtContact = new QLineEdit;
    edtContact->setObjectName(QStringLiteral("edtContact"));
    edtDescription = new QLineEdit;
    edtDescription->setObjectName(QStringLiteral("edtDescription"));
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Contact Name"), edtContact);
    fields->addRow(QStringLiteral("Description"), edtDescription);

    // The notes with their tool bar and edit actions.
    auto *notesBox = new QGroupBox(QStringLiteral("Notes"));
    QERichEdit1 = new QPlainTextEdit;
    QERichEdit1->setObjectName(QStringLiteral("QERichEdit1"));
    QERichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QERichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QERichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QERichEdit1->setMinimumHeight(120);
    // A WidgetWithChildrenShortcut on the dialog fires while the focus is anywhere inside it; this
    // applies to Print, since the edit actions are narrowed below.
    const auto action = [this](const char *name, const QString &text, const QKeySequence &keys) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    PrintDlg1 = action("PrintDlg1", QStringLiteral("Print"), QKeySequence(QStringLiteral("Ctrl+P")));
    PrintDlg1->setIcon(toolIcon('P'));
    EditCut1 = action("EditCut1", QStringLiteral("Cut"), QKeySequence(QStringLiteral("Ctrl+X")));
    EditCut1->setIcon(toolIcon('X'));
    EditPaste1 = action("EditPaste1", QStringLiteral("Paste"), QKeySequence(QStringLiteral("Ctrl+V")));
    EditPaste1->setIcon(toolIcon('V'));
    EditCopy1 = action("EditCopy1", QStringLiteral("Copy"), QKeySequence(QStringLiteral("Ctrl+C")));
    EditSelectAll1 = action("EditSelectAll1", QStringLiteral("Select All"), QKeySequence(QStringLiteral("Ctrl+A")));
    EditUndo1 = action("EditUndo1", QStringLiteral("Undo"), QKeySequence(QStringLiteral("Ctrl+Z")));
    EditDelete1 = action("EditDelete1", QStringLiteral("Delete"), QKeySequence(Qt::Key_Delete));
    // The line edits handle these keys themselves while they have the focus.
    for (QAction *a : {EditCut1, EditPaste1, EditCopy1, EditSelectAll1, EditUndo1, EditDelete1})
        a->setShortcutContext(Qt::WidgetShortcut);
    // Attached to the notes editor so that, with WidgetShortcut, they fire only while it has the
    // focus.
    QERichEdit1->addActions({EditCut1, EditPaste1, EditCopy1, EditSelectAll1, EditUndo1, EditDelete1});
    connect(PrintDlg1, &QAction::triggered, this, &TVolumeTypeForm::PrintDlg1Accept);
    connect(EditCut1, &QAction::triggered, QERichEdit1, &QPlainTextEdit::cut);
    connect(EditPaste1, &QAction::triggered, QERichEdit1, &QPlainTextEdit::paste);
    connect(EditCopy1, &QAction::triggered, QERichEdit1, &QPlainTextEdit::copy);
    connect(EditSelectAll1, &QAction::triggered, QERichEdit1, &QPlainTextEdit::selectAll);
    connect(EditUndo1, &QAction::triggered, QERichEdit1, &QPlainTextEdit::undo);
    // Removes only the selected text; with nothing selected it does nothing.
    connect(EditDelete1, &QAction::triggered, QERichEdit1,
            [this] { QERichEdit1->textCursor().removeSelectedText(); });
    // Each button takes its icon, its enabled state and its click from the action, and its tooltip
    // from the action's text.
    const auto toolButton = [](const char *name, QAction *a) {
        auto *b = new QToolButton;
        b->setObjectName(QLatin1String(name));
        b->setDefaultAction(a);
        b->setAutoRaise(true);
        b->setIconSize(QSize(20, 20));
        b->setToolTip(a->text());
        return b;
    };
    btnPrint = toolButton("btnPrint", PrintDlg1);
    btnCut = toolButton("btnCut", EditCut1);
    btnPaste = toolButton("btnPaste", EditPaste1);
    auto *toolBar = new QHBoxLayout;
    toolBar->setSpacing(2);
    toolBar->addWidget(btnPrint);
    toolBar->addWidget(btnCut);
    toolBar->addWidget(btnPaste);
    toolBar->addStretch();
    auto *notesLayout = new QVBoxLayout(notesBox);
    notesLayout->addLayout(toolBar);
    notesLayout->addWidget(QERichEdit1);

    EmailEdit1 = new QLineEdit;
    EmailEdit1->setObjectName(QStringLiteral("EmailEdit1"));
    EmailBox1 = new QCheckBox(QStringLiteral("Send E-mail Notification"));
    EmailBox1->setObjectName(QStringLiteral("EmailBox1"));
    auto *mail = new QFormLayout;
    mail->addRow(QStringLiteral("E-mail Address"), EmailEdit1);
    mail->addRow(QString(), EmailBox1);

    btnOk = new QPushButton(QStringLiteral("OK"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Enter on a volume that is not allowed reaches this button through VolumeEdit.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, &TVolumeTypeForm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(consumables);
    layout->addLayout(fields);
    layout->addWidget(notesBox, 1);
    layout->addLayout(mail);
    layout->addLayout(buttons);
    resize(420, 520);
}

void TVolumeTypeForm::btnOkClick()
{
    // The volume shown is the volume used; one the field does not allow is refused, and
    // nothing is written.
    const std::optional<int> volume = allowedVolume(*edtVolume);
    // The range in the message is the field's current one; for DUVO 96 it reads "from 5 to 20".
    if (!volume) {
        duvo::Prompts::message(QStringLiteral("Volume must be from %1 to %2 µl!")
                                   .arg(edtVolume->minimum())
                                   .arg(edtVolume->maximum()),
                               QStringLiteral("Run Details"), duvo::Ok, duvo::PromptIcon::Warning);
        edtVolume->setFocus();
        edtVolume->selectAll();
        return;
    }
    // 1 for the plate, 0 otherwise, including when neither button is checked.
    FDetails->consumable = rbtnPlate->isChecked() ? 1 : 0;
    FDetails->volume = *volume;
    const QString contact = edtContact->text();
    // Empty texts are stored as "-", and empty notes as "No Notes found".
    FDetails->contact = (contact.isEmpty() ? QStringLiteral("-") : contact).toStdString();
    const QString description = edtDescription->text();
    FDetails->description = (description.isEmpty() ? QStringLiteral("-") : description).toStdString();
    const QString notes = QERichEdit1->toPlainText();
    FDetails->notes = (notes.isEmpty() ? QStringLiteral("No Notes found") : notes).toStdString();
    FDetails->sendMail = EmailBox1->isChecked();
    if (EmailBox1->isChecked()) {
        const QString address = EmailEdit1->text();
        // Returning here leaves the dialog open for the address to be corrected.
        if (address.isEmpty()) {
            duvo::Prompts::message(QStringLiteral("E-mail Address field is empty!"), QStringLiteral("Run Details"),
                                   duvo::Ok, duvo::PromptIcon::Warning);
            return;
        }
        if (!address.contains(QLatin1Char('@'))) {
            duvo::Prompts::message(QStringLiteral("E-mail Address not correct syntax!"), QStringLiteral("Run Details"),
                                   duvo::Ok, duvo::PromptIcon::Warning);
            return;
        }
        // The address is written only when the notice is wanted and the address holds an '@'.
        FDetails->email = address.toStdString();
    }
    accept();
}

void TVolumeTypeForm::PrintTo(QPrinter &printer)
{
    // The window title names the print job and also becomes the notes document's title.
    printer.setDocName(windowTitle());
    QERichEdit1->document()->setMetaInformation(QTextDocument::DocumentTitle, windowTitle());
    QERichEdit1->print(&printer);
}

void TVolumeTypeForm::PrintDlg1Accept()
{
    QPrinter printer(QPrinter::HighResolution);
    // Prints only when askPrinter reports true.
    if (duvo::askPrinter(printer))
        PrintTo(printer);
}
