#include "common/forms/TaskDialogWindow.h"

#include "common/forms/BoxFit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace duvo {

namespace {

QStyle::StandardPixmap pixmapFor(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::Information: return QStyle::SP_MessageBoxInformation;
    case PromptIcon::Warning: return QStyle::SP_MessageBoxWarning;
    case PromptIcon::Error: return QStyle::SP_MessageBoxCritical;
    case PromptIcon::Question: return QStyle::SP_MessageBoxQuestion;
    case PromptIcon::None: break;
    }
    return QStyle::SP_CustomBase;
}

const struct {
    int ours;
    QDialogButtonBox::StandardButton qt;
} kButtons[] = {
    {Yes, QDialogButtonBox::Yes},     {No, QDialogButtonBox::No},         {Ok, QDialogButtonBox::Ok},
    {Cancel, QDialogButtonBox::Cancel}, {Abort, QDialogButtonBox::Abort}, {Retry, QDialogButtonBox::Retry},
    {Ignore, QDialogButtonBox::Ignore}, {Close, QDialogButtonBox::Close},
};

} // namespace

TaskDialogWindow::TaskDialogWindow(const PromptRequest &request, QWidget *parent)
    : QDialog(parent), FRequest(request)
{
    setWindowTitle(request.title);
    setObjectName(QStringLiteral("TaskDialog1"));
    // Wide enough for the whole title; the texts may quote names from outside: plain, and cut
    // so that the dialog stays on the screen.
    setMinimumWidth(std::max(440, TitledWidth(request.title, font())));
    const QScreen *screen = parent ? parent->screen() : nullptr;
    auto fitted = [screen](QLabel *label, const QString &text, double share) {
        SetBoxText(label, text, BoxTextRoomOn(screen, label->font(), share));
    };
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    if (request.icon != PromptIcon::None) {
        auto *icon = new QLabel;
        icon->setPixmap(style()->standardIcon(pixmapFor(request.icon)).pixmap(32, 32));
        icon->setAlignment(Qt::AlignTop);
        top->addWidget(icon);
    }
    auto *texts = new QVBoxLayout;
    if (!request.instruction.isEmpty()) {
        auto *instruction = new QLabel;
        instruction->setObjectName(QStringLiteral("instruction"));
        QFont f = instruction->font();
        f.setPointSizeF(f.pointSizeF() * 1.25);
        f.setBold(true);
        instruction->setFont(f);
        instruction->setWordWrap(true);
        fitted(instruction, request.instruction, 0.125);
        texts->addWidget(instruction);
    }
    auto *content = new QLabel;
    content->setObjectName(QStringLiteral("content"));
    content->setWordWrap(true);
    fitted(content, request.text, 0.25);
    texts->addWidget(content);
    top->addLayout(texts, 1);
    layout->addLayout(top);

    if (!request.radioButtons.isEmpty()) {
        FRadios = new QButtonGroup(this);
        for (int i = 0; i < request.radioButtons.size(); ++i) {
            auto *rb = new QRadioButton(request.radioButtons.at(i));
            FRadios->addButton(rb, i);
            rb->setChecked(i == request.defaultRadio);
            layout->addWidget(rb);
        }
    }

    if (!request.expandedText.isEmpty()) {
        FToggle = new QPushButton;
        FToggle->setObjectName(QStringLiteral("expandToggle"));
        FToggle->setFlat(true);
        // Return answers the dialog with its default button, never opens the note.
        FToggle->setAutoDefault(false);
        layout->addWidget(FToggle, 0, Qt::AlignLeft);
        FExpandedLabel = new QLabel;
        FExpandedLabel->setObjectName(QStringLiteral("expandedText"));
        FExpandedLabel->setWordWrap(true);
        fitted(FExpandedLabel, request.expandedText, 0.25);
        layout->addWidget(FExpandedLabel);
        connect(FToggle, &QPushButton::clicked, this, [this] { setExpanded(!isExpanded()); });
        FExpandedLabel->setVisible(request.expanded);
        FToggle->setText(request.expanded ? request.expandControlText : request.collapseControlText);
    }

    auto *box = new QDialogButtonBox;
    const int enter = promptDefaultButton(request);
    QPushButton *defaultButton = nullptr;
    for (const auto &b : kButtons) {
        if (!(request.buttons & b.ours))
            continue;
        QPushButton *pb = box->addButton(b.qt);
        if (b.ours == enter)
            defaultButton = pb;
        const int ours = b.ours;
        connect(pb, &QPushButton::clicked, this, [this, ours] {
            FPressed = ours;
            accept();
        });
    }
    layout->addWidget(box);
    // Enter presses the default button. It is made the default once it sits in the dialog, so
    // the dialog keeps it as its default when the focus moves to the note's toggle and back;
    // it starts with the focus, so no other button takes the key.
    if (defaultButton) {
        defaultButton->setDefault(true);
        defaultButton->setFocus();
    }
    fitToContent(qMax(minimumWidth(), sizeHint().width()));
}

void TaskDialogWindow::fitToContent(int width)
{
    // The wrapped labels need the height their text takes at this width; the plain size hint
    // of the window guesses it before the labels know their width and cuts their lines.
    layout()->activate();
    width = qMax(width, minimumSizeHint().width());
    const int height = hasHeightForWidth() ? heightForWidth(width) : -1;
    resize(width, qMax(height, sizeHint().height()));
}

void TaskDialogWindow::setExpanded(bool on)
{
    if (!FExpandedLabel)
        return;
    FExpandedLabel->setVisible(on);
    FToggle->setText(on ? FRequest.expandControlText : FRequest.collapseControlText);
    fitToContent(width());
}

bool TaskDialogWindow::isExpanded() const
{
    return FExpandedLabel && !FExpandedLabel->isHidden();
}

int TaskDialogWindow::run()
{
    // Escape and the close box answer No or Cancel.
    FPressed = promptEscapeButton(FRequest.buttons);
    exec();
    return FPressed;
}

int TaskDialogWindow::radioChosen() const
{
    return FRadios ? FRadios->checkedId() : -1;
}

} // namespace duvo
