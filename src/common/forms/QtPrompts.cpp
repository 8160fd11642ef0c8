#include "common/forms/QtPrompts.h"

#include "common/forms/BoxFit.h"
#include "common/forms/TaskDialogWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QSpacerItem>

#include <algorithm>

namespace duvo {

namespace {

QMessageBox::Icon messageIcon(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::Information: return QMessageBox::Information;
    case PromptIcon::Warning: return QMessageBox::Warning;
    case PromptIcon::Error: return QMessageBox::Critical;
    case PromptIcon::Question: return QMessageBox::Question;
    case PromptIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

const struct {
    int ours;
    QMessageBox::StandardButton qt;
} kButtons[] = {
    {Ok, QMessageBox::Ok},       {Cancel, QMessageBox::Cancel}, {Yes, QMessageBox::Yes},
    {No, QMessageBox::No},       {Abort, QMessageBox::Abort},   {Retry, QMessageBox::Retry},
    {Ignore, QMessageBox::Ignore}, {Close, QMessageBox::Close},
};

QtPrompts::PasswordWindow &passwordWindow()
{
    static QtPrompts::PasswordWindow window;
    return window;
}

QWidget *parentWindow()
{
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    // Never the splash screen, which is active at start-up until the main window's activation
    // comes through: it closes after its time and is deleted, and a box it owned with it.
    if (w && w->windowType() == Qt::SplashScreen)
        w = nullptr;
    return w;
}

const QScreen *screenOf(const QWidget *parent)
{
    return parent ? parent->screen() : QGuiApplication::primaryScreen();
}

// A message box sizes itself to its text: a last, empty row as wide as the title needs makes
// it wide enough for the title too. (The box builds its grid anew when its icon or its texts
// change; this comes after them.)
void widenForTitle(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    const QMargins m = grid->contentsMargins();
    const int width = TitledWidth(box.windowTitle(), box.font()) - m.left() - m.right();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

} // namespace

void QtPrompts::setPasswordWindow(PasswordWindow window)
{
    passwordWindow() = std::move(window);
}

PromptAnswer QtPrompts::ask(const PromptRequest &r)
{
    PromptAnswer a;
    switch (r.kind) {
    case PromptKind::Message: {
        QWidget *parent = parentWindow();
        QMessageBox box(messageIcon(r.icon), r.title, QString(), QMessageBox::NoButton, parent);
        // The text may quote a name or a message from outside: plain, and cut to the screen.
        box.setTextFormat(Qt::PlainText);
        const BoxTextRoom room = BoxTextRoomOn(screenOf(parent), box.font(), 0.5);
        box.setText(FitBoxText(r.text, box.font(), room));
        if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
            SetBoxText(label, r.text, room);
        widenForTitle(box);
        const int buttons = r.buttons ? r.buttons : Ok;
        const int enter = promptDefaultButton(r);
        const int escape = promptEscapeButton(buttons);
        for (const auto &b : kButtons) {
            if (!(buttons & b.ours))
                continue;
            box.addButton(b.qt);
            // The default button also takes the focus, so Enter presses it.
            if (b.ours == enter)
                box.setDefaultButton(b.qt);
            if (b.ours == escape)
                box.setEscapeButton(b.qt);
        }
        const int pressed = box.exec();
        a.button = escape;
        for (const auto &b : kButtons)
            if (pressed == b.qt)
                a.button = b.ours;
        return a;
    }
    case PromptKind::Task: {
        TaskDialogWindow dialog(r, parentWindow());
        a.button = dialog.run();
        a.radio = dialog.radioChosen();
        return a;
    }
    case PromptKind::OpenFile: {
        // A proposed name stands in the file name field, in the folder it starts in.
        const QString start = r.defaultName.isEmpty() ? r.directory : r.directory + QLatin1Char('/') + r.defaultName;
        a.value = QFileDialog::getOpenFileName(parentWindow(), r.title, start, r.filter);
        break;
    }
    case PromptKind::SaveFile: {
        const QString start = r.defaultName.isEmpty() ? r.directory : r.directory + QLatin1Char('/') + r.defaultName;
        if (r.defaultSuffix.isEmpty()) {
            a.value = QFileDialog::getSaveFileName(parentWindow(), r.title, start, r.filter);
            break;
        }
        QFileDialog dialog(parentWindow(), r.title, start, r.filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(r.defaultSuffix);
        if (!r.defaultName.isEmpty())
            dialog.selectFile(r.defaultName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            a.value = dialog.selectedFiles().constFirst();
        break;
    }
    case PromptKind::Folder:
        a.value = QFileDialog::getExistingDirectory(parentWindow(), r.title, r.directory);
        break;
    case PromptKind::Input: {
        if (r.password && !r.expectedPassword.isEmpty() && passwordWindow())
            return passwordWindow()(r, parentWindow());
        QWidget *parent = parentWindow();
        QInputDialog dialog(parent);
        dialog.setWindowTitle(r.title);
        const BoxTextRoom room = BoxTextRoomOn(screenOf(parent), dialog.font(), 0.25);
        dialog.setLabelText(FitBoxText(r.text, dialog.font(), room));
        if (auto *label = dialog.findChild<QLabel *>())
            SetBoxText(label, r.text, room);
        dialog.setTextEchoMode(r.password ? QLineEdit::Password : QLineEdit::Normal);
        dialog.setTextValue(r.defaultValue);
        // The box keeps the width its layout asks for: the edit makes it wide enough for the title.
        if (auto *edit = dialog.findChild<QLineEdit *>())
            edit->setMinimumWidth(TitledWidth(r.title, dialog.font()));
        const bool ok = dialog.exec() == QDialog::Accepted;
        a.value = ok ? dialog.textValue() : QString();
        a.button = ok ? Ok : Cancel;
        return a;
    }
    case PromptKind::Print: {
        if (!r.printer) {
            a.button = Ok;
            return a;
        }
        QPrintDialog dialog(r.printer, parentWindow());
        if (!r.title.isEmpty())
            dialog.setWindowTitle(r.title);
        a.button = dialog.exec() == QDialog::Accepted ? Ok : Cancel;
        return a;
    }
    case PromptKind::PrintPreview: {
        if (!r.printer || !r.paint) {
            a.button = Cancel;
            return a;
        }
        // The pages as they will print; the preview's own Print button prints them (and closes
        // the preview with Ok), its close box leaves without printing.
        QWidget *parent = parentWindow();
        QPrintPreviewDialog dialog(r.printer, parent);
        if (!r.title.isEmpty())
            dialog.setWindowTitle(r.title);
        const QRect free = screenOf(parent) ? screenOf(parent)->availableGeometry() : QRect(0, 0, 1024, 768);
        // Its whole toolbar (the Print button at its end) in view, and room for the page.
        dialog.resize(std::min(free.width(), std::max(dialog.sizeHint().width(), free.width() * 2 / 3)),
                      free.height() * 3 / 4);
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&r](QPrinter *printer) { r.paint(*printer); });
        a.button = dialog.exec() == QDialog::Accepted ? Ok : Cancel;
        return a;
    }
    }
    a.button = a.value.isEmpty() ? Cancel : Ok;
    return a;
}

} // namespace duvo
