/*
 * Builds a dialog that shows the identity texts of two boards, CPU and AMP, each in its own titled
 * group of five label rows, with one OK button that accepts the dialog. A helper creates each
 * group and writes its five new labels into an array that the caller supplies. The constructor
 * then copies those pointers into its named label members, so the members follow the order of the
 * texts: name, revision, S/N, code, date.
 */
#include "maintenance/forms/TBoardInfoForm.h"

#include "common/forms/ElidedLabel.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The labels array must have room for five pointers. A text list shorter than five gives empty
// labels, because value(i) returns an empty string past the end. Each object name joins "lbl", the
// prefix and the field name; for example, prefix "CPU" with index 2 gives "lblCPUSN".
QGroupBox *boardGroup(const QString &caption, const QString &prefix, const QStringList &texts, QLabel **labels)
{
    auto *group = new QGroupBox(caption);
    auto *form = new QFormLayout(group);
    static const char *const captions[] = {"Name:", "Rev.:", "S/N:", "Code:", "Date:"};
    static const char *const names[] = {"Name", "Revision", "SN", "Code", "Date"};
    // Five matches both static arrays, the five texts that each caller passes and the five-slot
    // arrays in the constructor.
    for (int i = 0; i < 5; ++i) {
        // The board's texts as the instrument reported them: plain, cut to the window.
        labels[i] = new duvo::ElidedLabel(texts.value(i));
        labels[i]->setObjectName(QStringLiteral("lbl") + prefix + QLatin1String(names[i]));
        labels[i]->setMinimumWidth(140);
        form->addRow(QLatin1String(captions[i]), labels[i]);
    }
    return group;
}

} // namespace

TBoardInfoForm::TBoardInfoForm(QWidget *owner, const QString &cpuName, const QString &cpuRevision, const QString &cpuSN,
                               const QString &cpuCode, const QString &cpuDate, const QString &ampName,
                               const QString &ampRevision, const QString &ampSN, const QString &ampCode,
                               const QString &ampDate)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("BoardInfoForm"));
    setWindowTitle(QStringLiteral("Duvo Hardware Information"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QLabel *cpu[5];
    QLabel *amp[5];
    auto *groups = new QHBoxLayout;
    groups->addWidget(boardGroup(QStringLiteral("CPU Board"), QStringLiteral("CPU"),
                                 {cpuName, cpuRevision, cpuSN, cpuCode, cpuDate}, cpu));
    groups->addWidget(boardGroup(QStringLiteral("AMP Board"), QStringLiteral("AMP"),
                                 {ampName, ampRevision, ampSN, ampCode, ampDate}, amp));
    // Index order is the order of the braced lists above, so cpu[0] holds the name and cpu[4]
    // holds the date.
    lblCPUName = cpu[0]; lblCPURevision = cpu[1]; lblCPUSN = cpu[2]; lblCPUCode = cpu[3]; lblCPUDate = cpu[4];
    lblAMPName = amp[0]; lblAMPRevision = amp[1]; lblAMPSN = amp[2]; lblAMPCode = amp[3]; lblAMPDate = amp[4];
    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("btnOk"));
    // As the default button, OK takes Enter, which accepts the dialog.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(buttons);
}
