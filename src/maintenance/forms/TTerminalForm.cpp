/*
 * A modeless serial console. The constructor fills the port combo from AvailablePorts, and Connect
 * opens the chosen port with fixed settings. Bytes typed into the TerminalView go to the open
 * port, and bytes read from it are fed back into the view. setOpenState keeps the buttons and
 * combo in step with the port. Read, write and resource errors close the port and show their text
 * from a timer. Destroying the window closes the port.
 */
#include "maintenance/forms/TTerminalForm.h"

#include "common/Prompts.h"
#include "common/forms/WindowPlacement.h"
#include "maintenance/forms/TerminalView.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

const QString TTerminalForm::NoPortsText = QStringLiteral("No COM ports");

namespace {

// A single function-local lister shared by every terminal window. While it is empty,
// AvailablePorts enumerates the real ports.
std::function<QStringList()> &portLister()
{
    static std::function<QStringList()> lister;
    return lister;
}

QString hint(const QString &title, const QString &note)
{
    // Both parts are HTML-escaped so the rich-text tooltip shows them literally, with the title in
    // bold.
    return QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), note.toHtmlEscaped());
}

} // namespace

QStringList TTerminalForm::AvailablePorts()
{
    // A set lister replaces the whole enumeration, environment ports included.
    if (portLister())
        return portLister()();
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.portName();
    // Ports named in the environment (a pseudo-terminal) join the PC's own.
    names << qEnvironmentVariable("DUVO_SERIAL_PORTS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // A port named both by the system and in the environment appears once.
    names.removeDuplicates();
    return names;
}

void TTerminalForm::SetPortLister(std::function<QStringList()> lister)
{
    portLister() = std::move(lister);
}

TTerminalForm::TTerminalForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TerminalForm"));
    setWindowTitle(QStringLiteral("Duvo Studio RS232 Serial Terminal"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(false);
    resize(720, 480);

    auto *label = new QLabel(QStringLiteral("COM Port:"));
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMaxVisibleItems(10);
    ComboBox1->setMinimumWidth(180);
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    label->setBuddy(ComboBox1);
    btnConnect = new QPushButton(QStringLiteral("Connect"));
    btnConnect->setObjectName(QStringLiteral("btnConnect"));
    btnConnect->setToolTip(hint(QStringLiteral("Open COM port"), QStringLiteral("Connect and open RS232 COM port")));
    btnDisconnect = new QPushButton(QStringLiteral("Disconnect"));
    btnDisconnect->setObjectName(QStringLiteral("btnDisconnect"));
    btnDisconnect->setToolTip(hint(QStringLiteral("Close COM port"), QStringLiteral("Disconnect and close RS232 COM port")));
    // Neither button can become the dialog's default, so the Enter key the user is told to press
    // does not trigger Connect or Disconnect.
    for (QPushButton *b : {btnConnect, btnDisconnect})
        b->setAutoDefault(false);

    VaTerminal1 = new duvo::TerminalView;

    auto *top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(ComboBox1);
    top->addSpacing(12);
    top->addWidget(btnConnect);
    top->addWidget(btnDisconnect);
    top->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(VaTerminal1, 1);

    // The list is sorted as text, whoever named the ports: COM10 comes before COM2.
    QStringList ports = AvailablePorts();
    std::sort(ports.begin(), ports.end());
    // The placeholder is a real combo entry, so Connect must test this flag rather than the index
    // alone.
    FPlaceholder = ports.isEmpty();
    ComboBox1->addItems(FPlaceholder ? QStringList{NoPortsText} : ports);
    ComboBox1->setCurrentIndex(0);
    setOpenState(false);

    connect(btnConnect, &QPushButton::clicked, this, &TTerminalForm::btnConnectClick);
    connect(btnDisconnect, &QPushButton::clicked, this, &TTerminalForm::btnDisconnectClick);
    // Keystrokes typed while the port is closed are dropped.
    connect(VaTerminal1, &duvo::TerminalView::bytesTyped, this, [this](const QByteArray &bytes) {
        if (FPort.isOpen())
            FPort.write(bytes);
    });
    connect(&FPort, &QSerialPort::readyRead, this, [this] { VaTerminal1->feed(FPort.readAll()); });
    // Errors reported while the port is closed are ignored. Only resource, read and write errors
    // close it; other errors leave the port open.
    connect(&FPort, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (!FPort.isOpen())
            return;
        if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError || error == QSerialPort::WriteError) {
            const QString text = FPort.errorString();
            FPort.close();
            setOpenState(false);
            // The box waits in a loop of its own: started from a timer, never inside the
            // port's notification.
            QTimer::singleShot(1, this, [text] { duvo::Prompts::error(text, QStringLiteral("Error")); });
        }
    });

    duvo::CentreOnOwner(this, owner);
}

TTerminalForm::~TTerminalForm()
{
    FormDestroy();
}

void TTerminalForm::FormDestroy()
{
    if (FPort.isOpen())
        FPort.close();
}

void TTerminalForm::setOpenState(bool open)
{
    btnConnect->setEnabled(!open);
    btnDisconnect->setEnabled(open);
    ComboBox1->setEnabled(!open);
}

// Called from a button click, so the box can be shown at once, unlike the error path inside the
// port notification.
void TTerminalForm::portFailed(const QString &text)
{
    if (FPort.isOpen())
        FPort.close();
    setOpenState(false);
    duvo::Prompts::error(text, QStringLiteral("Error"));
}

void TTerminalForm::btnConnectClick()
{
    // With no real ports this shows the placeholder text "No COM ports" as the warning.
    if (FPlaceholder || ComboBox1->currentIndex() < 0) {
        duvo::Prompts::message(ComboBox1->currentText(), QStringLiteral("Warning"), duvo::Ok, duvo::PromptIcon::Warning);
        return;
    }
    // The port is configured from the selection at the moment of Connect.
    FPort.setPortName(ComboBox1->currentText());
    FPort.setBaudRate(QSerialPort::Baud115200);
    FPort.setDataBits(QSerialPort::Data8);
    FPort.setParity(QSerialPort::NoParity);
    FPort.setStopBits(QSerialPort::OneStop);
    FPort.setFlowControl(QSerialPort::NoFlowControl);
    if (!FPort.open(QIODevice::ReadWrite)) {
        portFailed(FPort.errorString());
        return;
    }
    // A pseudo-terminal has no modem lines: a refusal here is no error.
    FPort.setDataTerminalReady(false);
    FPort.setRequestToSend(false);
    // Clears any error left by a refused DTR/RTS change so it is not taken for a failure later.
    FPort.clearError();
    setOpenState(true);
    duvo::Prompts::message(QStringLiteral("After connect press ENTER key to see if connection established.  In some cases you may have to reboot your Duvo in order to start receiving serial output."),
                           QStringLiteral("Information"), duvo::Ok, duvo::PromptIcon::Information);
    // Focus goes to the terminal so the Enter the message asks for is sent to the port.
    VaTerminal1->setFocus();
}

void TTerminalForm::btnDisconnectClick()
{
    // Disconnect on a closed port does nothing.
    if (!FPort.isOpen())
        return;
    FPort.close();
    setOpenState(false);
}
