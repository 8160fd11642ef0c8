/*
 * The licence dialog. It loads EULA.DOC from the program folder as HTML into a read-only browser,
 * and Close accepts. The Print button and Ctrl+P share one action, which asks for a printer and
 * prints the whole document. Load problems are recorded in FLoadFailed for the code that opens the
 * form.
 */
#include "mainwindow/forms/TEULAForm.h"

#include "common/ProgramFolder.h"
#include "common/Prompts.h"
#include "common/forms/LoadGuard.h"
#include "common/forms/PrintPrompt.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPrinter>
#include <QVBoxLayout>

TEULAForm::TEULAForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("EULAForm"));
    setWindowTitle(QStringLiteral("End User License Agreement"));
    setWindowFlags(Qt::Dialog | Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(600, 480);

    RichEdit1 = new QTextBrowser;
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    // Links are not followed, so clicking one never replaces the agreement text.
    RichEdit1->setOpenLinks(false);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    btnPrint = new QPushButton(QStringLiteral("Print..."));
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    auto *printAction = new QAction(QStringLiteral("Print..."), this);
    printAction->setObjectName(QStringLiteral("PrintDlg1"));
    printAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    addAction(printAction);
    connect(printAction, &QAction::triggered, this, &TEULAForm::btnPrintClick);
    // The button only triggers the action, so the shortcut and the button take the same path to
    // btnPrintClick.
    connect(btnPrint, &QPushButton::clicked, printAction, &QAction::trigger);
    btnOk = new QPushButton(QStringLiteral("Close"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnPrint);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(RichEdit1);
    layout->addLayout(buttons);

    // The loader runs under LoadGuarded with LoadCatch::Any, so the runtime_error thrown below is
    // left to that guard.
    duvo::LoadGuarded<duvo::LoadCatch::Any>(&FLoadFailed, duvo::LoadFailureBox::Brief(duvo::PromptIcon::None), [&] {
        const QString path = duvo::ProgramFolder() + QStringLiteral("EULA.DOC");
        QFile file(path);
        // A missing file gets its own warning, marks the failure by hand and returns instead of
        // throwing.
        if (!QFileInfo(path).isFile()) {
            duvo::Prompts::message(
                QStringLiteral("Can't find EULA.DOC End User License Agreement Document!  Please contact your vendor!"),
                QStringLiteral("Error"), duvo::Ok, duvo::PromptIcon::Warning);
            FLoadFailed = true;
            return;
        }
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("EULA.DOC cannot be read");
        // Reads at most 8 << 20 = 8,388,608 bytes, decodes them as UTF-8 and treats them as HTML,
        // whatever the file name suggests.
        RichEdit1->setHtml(QString::fromUtf8(file.read(8 << 20)));
    });
}

void TEULAForm::btnPrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    // A false answer from the printer prompt ends the print with nothing sent.
    if (!duvo::askPrinter(printer))
        return;
    printer.setDocName(windowTitle());
    RichEdit1->document()->print(&printer);
}
