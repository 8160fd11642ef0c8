// The serial console against a pseudo-terminal: what goes out, what comes in, the line
// settings the port really got, and the port's end on disconnect and when the window is freed.

#include "duvosim/SimSerialConsole.h"
#include "maintenance/forms/TTerminalForm.h"
#include "maintenance/forms/TerminalView.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "GuiTest.h"
#include "ScriptedPrompts.h"
#include "TestFolders.h"
#include "mainwindow/shell/ShellWindows.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPushButton>
#include <QScrollBar>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace duvo;
using namespace duvo::test;

namespace {

// A pseudo-terminal pair: the test keeps the master end; the window opens the slave path.
struct PtyPair {
    int master = -1;
    QString slavePath;
    PtyPair()
    {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        slavePath = QString::fromLocal8Bit(name);
        ::close(slave);  // only the window holds the slave from now on
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair() { closeMaster(); }
    void closeMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    bool ok() const { return master >= 0; }
    // Everything the window wrote, gathered for up to ms milliseconds.
    QByteArray read(int expected, int ms = 3000)
    {
        QByteArray got;
        waitFor([&] {
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                got.append(buf, n);
            return got.size() >= expected;
        }, ms);
        return got;
    }
    // True once the slave side has no opener any more (reading the master reports EIO).
    bool hungUp(int ms = 3000)
    {
        return waitFor([&] {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP))
                return true;
            char c;
            return ::read(master, &c, 1) < 0 && errno == EIO;
        }, ms);
    }
};

// The window with a pseudo-terminal as its only port, connected: the note after connecting
// answered and the port open.
struct ConnectedTerminal {
    PtyPair pty;
    ScriptedPrompts prompts;
    std::unique_ptr<TTerminalForm> form;

    // shown: on screen before Connect is pressed. True once the port is open.
    bool connect(bool shown = false)
    {
        if (!pty.ok())
            return false;
        TTerminalForm::SetPortLister([this] { return QStringList{pty.slavePath}; });
        prompts.answer(Ok, QStringLiteral("After connect"));
        form = std::make_unique<TTerminalForm>(nullptr);
        if (shown) {
            form->show();
            if (!QTest::qWaitForWindowExposed(form.get()))
                return false;
        }
        QTest::mouseClick(form->btnConnect, Qt::LeftButton);
        return form->port().isOpen();
    }
};

void selectPort(TTerminalForm &form, const QString &path)
{
    const int index = form.ComboBox1->findText(path);
    QVERIFY2(index >= 0, qPrintable(path));
    form.ComboBox1->setCurrentIndex(index);
}

} // namespace

class TestTerminal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { duvo::InstallShellWindows(); }

    void init() { TTerminalForm::SetPortLister({}); }

    void noPortsShowsThePlaceholderAndRefusesIt()
    {
        TTerminalForm::SetPortLister([] { return QStringList(); });
        ScriptedPrompts prompts;
        prompts.answer(Ok, QStringLiteral("No COM ports"), QStringLiteral("Warning"));
        TTerminalForm form(nullptr);
        QCOMPARE(form.ComboBox1->count(), 1);
        QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("No COM ports"));
        QVERIFY(form.btnConnect->isEnabled());
        QVERIFY(!form.btnDisconnect->isEnabled());
        QTest::mouseClick(form.btnConnect, Qt::LeftButton);
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(prompts.asked()[0].icon, PromptIcon::Warning);
        QVERIFY(!form.port().isOpen());
        QVERIFY(form.btnConnect->isEnabled());
    }

    void everyListedPortIsAcceptedEvenTheFirst()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        // The only port, sorted first, opens: there is no index rule besides the placeholder.
        TTerminalForm::SetPortLister([&] { return QStringList{pty.slavePath}; });
        ScriptedPrompts prompts;
        prompts.answer(Ok, QStringLiteral("After connect press ENTER key"), QStringLiteral("Information"));
        TTerminalForm form(nullptr);
        QCOMPARE(form.ComboBox1->currentIndex(), 0);
        QTest::mouseClick(form.btnConnect, Qt::LeftButton);
        QVERIFY(form.port().isOpen());
        QVERIFY(!form.btnConnect->isEnabled());
        QVERIFY(form.btnDisconnect->isEnabled());
        QVERIFY(!form.ComboBox1->isEnabled());
    }

    // The environment's ports join the PC's own, and the window's list sorts them all as text.
    void environmentPortsSortWithThePcsOwn()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        qputenv("DUVO_SERIAL_PORTS", (QStringLiteral("/dev/duvo-none:") + pty.slavePath).toLocal8Bit());
        const QStringList ports = TTerminalForm::AvailablePorts();
        QVERIFY(ports.contains(QStringLiteral("/dev/duvo-none")));
        QVERIFY(ports.contains(pty.slavePath));
        ScriptedPrompts prompts;
        TTerminalForm form(nullptr);
        qunsetenv("DUVO_SERIAL_PORTS");
        QStringList listed;
        for (int i = 0; i < form.ComboBox1->count(); ++i)
            listed << form.ComboBox1->itemText(i);
        QStringList sorted = ports;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(listed, sorted);
    }

    void portNamesSortAsText()
    {
        TTerminalForm::SetPortLister([] {
            return QStringList{QStringLiteral("COM2"), QStringLiteral("/tmp/duvo-serial"), QStringLiteral("COM10"),
                               QStringLiteral("COM1")};
        });
        ScriptedPrompts prompts;
        TTerminalForm form(nullptr);
        QStringList listed;
        for (int i = 0; i < form.ComboBox1->count(); ++i)
            listed << form.ComboBox1->itemText(i);
        QCOMPARE(listed, (QStringList{"/tmp/duvo-serial", "COM1", "COM10", "COM2"}));
        QCOMPARE(form.ComboBox1->currentIndex(), 0);
    }

    void keysGoOutAsBytesUnechoedAndRepliesAppear()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        TTerminalForm::SetPortLister([&] { return QStringList{QStringLiteral("/dev/ttyDUVO0"), pty.slavePath}; });
        ScriptedPrompts prompts;
        prompts.answer(Ok, QStringLiteral("After connect"));
        TTerminalForm form(nullptr);
        form.show();
        selectPort(form, pty.slavePath);
        QTest::mouseClick(form.btnConnect, Qt::LeftButton);
        QVERIFY(form.port().isOpen());

        // The line settings the port really has, read through the master end.
        termios t{};
        QCOMPARE(::tcgetattr(pty.master, &t), 0);
        QCOMPARE(::cfgetospeed(&t), speed_t(B115200));
        QCOMPARE(::cfgetispeed(&t), speed_t(B115200));
        QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
        QCOMPARE(t.c_iflag & (IXON | IXOFF | IXANY), tcflag_t(0));

        QTest::keyClicks(form.VaTerminal1, QStringLiteral("ab"));
        QTest::keyClick(form.VaTerminal1, Qt::Key_Return);
        QCOMPARE(pty.read(3), QByteArray("ab\r"));
        QCOMPARE(form.VaTerminal1->lines(), QStringList{QString()});  // no local echo

        const QByteArray banner = "Duvo 96 console\r\nDUVO> ";
        QCOMPARE(::write(pty.master, banner.constData(), banner.size()), ssize_t(banner.size()));
        QVERIFY(waitFor([&] { return form.VaTerminal1->lines().size() == 2; }));
        QCOMPARE(form.VaTerminal1->lines(), (QStringList{QStringLiteral("Duvo 96 console"), QStringLiteral("DUVO> ")}));
        saveShot(form, QStringLiteral("TTerminalForm"));
    }

    void screenHandlesCarriageReturnLineFeedAndBackspace_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("screen");
        QTest::addColumn<int>("column");
        QTest::newRow("crlf") << QByteArray("ab\r\ncd") << QStringList{"ab", "cd"} << 2;
        QTest::newRow("cr overwrites") << QByteArray("hello\rJ") << QStringList{"Jello"} << 1;
        QTest::newRow("backspace erase") << QByteArray("abc\b \b") << QStringList{"ab "} << 2;
        QTest::newRow("backspace at start") << QByteArray("\b\bx") << QStringList{"x"} << 1;
        QTest::newRow("tab") << QByteArray("a\tb") << QStringList{"a       b"} << 9;
        QTest::newRow("controls hidden") << QByteArray("a\x07\x1b" "b\x7f") << QStringList{"ab"} << 2;
        QTest::newRow("latin1") << QByteArray("\xb0" "C") << QStringList{QStringLiteral("\u00b0C")} << 2;

        // The right margin: the last column is written, the cursor stays on it, and only the
        // next printable character goes on to a new line.
        constexpr int W = duvo::TerminalView::MaxColumns;
        const QString full(W, QLatin1Char('a'));
        QTest::newRow("full line then crlf") << QByteArray(W, 'a') + "\r\nb" << QStringList{full, "b"} << 1;
        QTest::newRow("wraps after the last column") << QByteArray(W, 'a') + "bc" << QStringList{full, "bc"} << 2;
        QTest::newRow("backspace after the last column")
            << QByteArray(W, 'a') + "\b \b" << QStringList{QString(W - 1, QLatin1Char('a')) + ' '} << W - 1;
        QTest::newRow("tab stops at the last column")
            << QByteArray(W - 3, 'a') + "\t\tb" << QStringList{QString(W - 3, QLatin1Char('a')) + "  b"} << W - 1;
    }
    void screenHandlesCarriageReturnLineFeedAndBackspace()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, screen);
        QFETCH(int, column);
        duvo::TerminalView view;
        view.feed(input);
        QCOMPARE(view.lines(), screen);
        QCOMPARE(view.cursorColumn(), column);
    }

    void scrollBackIsBounded()
    {
        duvo::TerminalView view;
        QByteArray many;
        for (int i = 0; i < duvo::TerminalView::MaxLines + 100; ++i)
            many += "line " + QByteArray::number(i) + "\r\n";
        view.feed(many);
        const QStringList lines = view.lines();
        QCOMPARE(lines.size(), duvo::TerminalView::MaxLines);
        QCOMPARE(lines.last(), QString());
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("line %1").arg(duvo::TerminalView::MaxLines + 99));
    }

    // Whatever a port sends, the screen stays within MaxLines lines of MaxColumns characters
    // and the cursor on one of its columns: a flood of tabs (each once moved the column on by
    // eight, unbounded, and a character after them filled the line up to there), a line of
    // megabytes without a line break, tabs and backspaces mixed, and each of them again fed
    // in small pieces as the port hands them over.
    void floodsKeepTheScreenBounded_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("piece");
        QTest::addColumn<QString>("lastLine");
        constexpr int W = duvo::TerminalView::MaxColumns;
        const QByteArray tabs = QByteArray(1 << 20, '\t') + "x";
        const QByteArray line = QByteArray((6 << 20) + 3, 'y') + "END";
        const QByteArray mixed = QByteArray("z\t\t\b").repeated(1 << 18);
        const QString tabsLast = QString(W - 1, QLatin1Char(' ')) + 'x';
        // 6 MiB + 3 characters: full lines, then the last three 'y' and "END".
        const QString lineLast = QStringLiteral("yyyEND");
        // Each "z\t\t\b" writes a 'z' one column before the second tab stop after it (at 0,
        // 15, 31, ..., 1007); near the margin the tabs stop at the last column and the
        // backspace brings the cursor back to the column before it, where every later 'z' lands.
        QString mixedLast(W - 1, QLatin1Char(' '));
        mixedLast[0] = 'z';
        for (int c = 15; c < W - 16; c += 16)
            mixedLast[c] = 'z';
        mixedLast[W - 2] = 'z';
        for (const int piece : {0, 61}) {
            const QByteArray p = piece ? QByteArray(" in pieces") : QByteArray();
            QTest::newRow("tab flood" + p) << tabs << piece << tabsLast;
            QTest::newRow("long line" + p) << line << piece << lineLast;
            QTest::newRow("tabs and backspaces" + p) << mixed << piece << mixedLast;
        }
    }
    void floodsKeepTheScreenBounded()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, piece);
        QFETCH(QString, lastLine);
        duvo::TerminalView view;
        view.resize(400, 300);
        if (piece == 0) {
            view.feed(input);
        } else {
            for (qsizetype at = 0; at < input.size(); at += piece)
                view.feed(input.mid(at, piece));
        }
        const QStringList lines = view.lines();
        QVERIFY(lines.size() <= duvo::TerminalView::MaxLines);
        qsizetype text = 0;
        for (const QString &line : lines) {
            QVERIFY2(line.size() <= duvo::TerminalView::MaxColumns, qPrintable(QString::number(line.size())));
            text += line.size();
        }
        QVERIFY(text <= qsizetype(duvo::TerminalView::MaxLines) * duvo::TerminalView::MaxColumns);
        QVERIFY(view.cursorColumn() >= 0);
        QVERIFY(view.cursorColumn() < duvo::TerminalView::MaxColumns);
        QCOMPARE(lines.last(), lastLine);
        // The newest text is kept, and the scroll-back is full of it.
        if (input.size() > qsizetype(duvo::TerminalView::MaxLines) * duvo::TerminalView::MaxColumns)
            QCOMPARE(lines.size(), duvo::TerminalView::MaxLines);
        // The screen scrolls sideways over its widest line, no further.
        const qreal cw = QFontMetricsF(view.font()).horizontalAdvance(QString(100, QLatin1Char('M'))) / 100;
        QVERIFY(view.horizontalScrollBar()->maximum() <= duvo::TerminalView::MaxColumns * cw + 8);
    }

    // The sideways range follows the widest line still in the scroll-back: once the wide line
    // has left it, there is nothing to scroll to.
    void theSidewaysRangeFollowsTheLinesKept()
    {
        duvo::TerminalView view;
        view.resize(400, 300);
        view.feed(QByteArray(600, 'w') + "\r\n");
        QScrollBar *side = view.horizontalScrollBar();
        QVERIFY(side->maximum() > 0);
        view.feed(QByteArray("short\r\n").repeated(duvo::TerminalView::MaxLines - 2));
        QVERIFY(side->maximum() > 0);  // the wide line is still the first one kept
        QCOMPARE(view.lines().first().size(), 600);
        view.feed("short\r\n");
        QCOMPARE(view.lines().first(), QStringLiteral("short"));
        QCOMPARE(side->maximum(), 0);
        view.feed(QByteArray(600, 'w'));
        QVERIFY(side->maximum() > 0);
        view.clearScreen();
        QCOMPARE(side->maximum(), 0);
    }

    // The sideways range is measured in the screen's font: a larger font set on it widens the
    // range to the widest line in the new font's columns (the cursor's column included).
    void theSidewaysRangeFollowsTheFont()
    {
        duvo::TerminalView view;
        view.resize(400, 300);
        view.feed(QByteArray(600, 'w') + "\r\n" + QByteArray(10, 'w'));
        QScrollBar *side = view.horizontalScrollBar();
        const auto rangeIn = [&view](const QFont &font) {
            const qreal cw = QFontMetricsF(font).horizontalAdvance(QString(100, QLatin1Char('M'))) / 100;
            return int(std::ceil(600 * cw)) + 4 - view.viewport()->width();
        };
        const QFont first = view.font();
        QCOMPARE(side->maximum(), rangeIn(first));
        QFont larger = first;
        larger.setPointSizeF(first.pointSizeF() * 2);
        view.setFont(larger);
        QVERIFY(rangeIn(larger) > rangeIn(first));
        QCOMPARE(side->maximum(), rangeIn(larger));
    }

    // A console that sends 819 200 bytes without a line break: the screen wraps them into 800
    // lines of the full width, scrolls sideways as far as a line goes, keeps the cursor (on
    // the last column) in sight, and a carriage return brings the view back to the first
    // column.
    void aLongLineScrollsSideways()
    {
        ConnectedTerminal terminal;
        QVERIFY(terminal.connect(true));
        PtyPair &pty = terminal.pty;
        TTerminalForm &form = *terminal.form;
        duvo::TerminalView *view = form.VaTerminal1;

        constexpr int W = duvo::TerminalView::MaxColumns;
        const QByteArray line = QByteArray(800 * W - 3, 'x') + "END";
        qsizetype sent = 0;
        QVERIFY(waitFor([&] {
            if (sent < line.size()) {
                const ssize_t n = ::write(pty.master, line.constData() + sent, size_t(line.size() - sent));
                if (n > 0)
                    sent += n;
            }
            return view->lines().size() == 800 && view->lines().last().endsWith(QStringLiteral("END"));
        }, 60000));
        for (const QString &l : view->lines())
            QCOMPARE(l.size(), W);
        QCOMPARE(view->cursorColumn(), W - 1);
        QScrollBar *side = view->horizontalScrollBar();
        QVERIFY(side->isVisible());
        const qreal cw = QFontMetricsF(view->font()).horizontalAdvance(QString(100, QLatin1Char('M'))) / 100;
        QVERIFY2(qint64(side->maximum()) + side->pageStep() >= qint64(W * cw),
                 qPrintable(QStringLiteral("%1 + %2").arg(side->maximum()).arg(side->pageStep())));
        QCOMPARE(side->value(), side->maximum());  // the end of the lines, where the cursor is
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 10; ++i)
            view->viewport()->grab();
        saveShot(form, QStringLiteral("TTerminalForm-longline"));
        // Drawing only what is in sight: ten pictures of the screen stay quick.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));

        QCOMPARE(::write(pty.master, "\r\n> ", 4), ssize_t(4));
        QVERIFY(waitFor([&] { return view->lines().size() == 801; }));
        QCOMPARE(view->lines().last(), QStringLiteral("> "));
        QCOMPARE(side->value(), 0);
        QVERIFY(side->maximum() > 0);  // the long lines are still there to scroll to
    }

    void disconnectHangsUpTheOtherEnd()
    {
        ConnectedTerminal terminal;
        QVERIFY(terminal.connect());
        PtyPair &pty = terminal.pty;
        TTerminalForm &form = *terminal.form;
        QVERIFY(!pty.hungUp(200));
        QTest::mouseClick(form.btnDisconnect, Qt::LeftButton);
        QVERIFY(!form.port().isOpen());
        QVERIFY(form.btnConnect->isEnabled());
        QVERIFY(form.ComboBox1->isEnabled());
        QVERIFY(pty.hungUp());
    }

    void aPortThatCannotBeOpenedShowsItsErrorAndStaysClosed()
    {
        TTerminalForm::SetPortLister([] { return QStringList{QStringLiteral("/nonexistent/ttyDUVO")}; });
        ScriptedPrompts prompts;
        prompts.answer(Ok, QString(), QStringLiteral("Error"));
        TTerminalForm form(nullptr);
        QTest::mouseClick(form.btnConnect, Qt::LeftButton);
        QCOMPARE(prompts.asked().size(), 1);
        QVERIFY(!prompts.asked()[0].text.isEmpty());
        QVERIFY(!form.port().isOpen());
        QVERIFY(form.btnConnect->isEnabled());
        QVERIFY(!form.btnDisconnect->isEnabled());
    }

    void aVanishedPortShowsItsErrorAndReturnsToClosed()
    {
        ConnectedTerminal terminal;
        QVERIFY(terminal.connect());
        ScriptedPrompts &prompts = terminal.prompts;
        TTerminalForm &form = *terminal.form;
        prompts.answer(Ok, QString(), QStringLiteral("Error"));
        terminal.pty.closeMaster();
        QVERIFY(waitFor([&] { return !form.port().isOpen() && prompts.asked().size() == 2; }));
        QVERIFY(form.btnConnect->isEnabled());
    }

    void simulatedConsoleAnswersEnterWithItsPrompt()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("duvo-serial"));
        duvosim::SimSerialConsole console("DUVO 24");
        std::string error;
        QVERIFY2(console.start(link.toStdString(), &error), error.c_str());
        qputenv("DUVO_SERIAL_PORTS", link.toLocal8Bit());
        ScriptedPrompts prompts;
        prompts.answer(Ok, QStringLiteral("After connect"));
        TTerminalForm form(nullptr);
        qunsetenv("DUVO_SERIAL_PORTS");
        selectPort(form, link);
        QTest::mouseClick(form.btnConnect, Qt::LeftButton);
        QVERIFY(form.port().isOpen());
        QTest::keyClick(form.VaTerminal1, Qt::Key_Return);
        QVERIFY(waitFor([&] { return form.VaTerminal1->lines().contains(QStringLiteral("DUVO> ")); }));
        QVERIFY(form.VaTerminal1->lines().contains(QStringLiteral("DUVO 24 console ready")));
    }

    void hiddenTerminalIsFreedByTheMainWindowWhichHangsUp()
    {
        TempProgramFolder folder;
        PtyPair pty;
        QVERIFY(pty.ok());
        TTerminalForm::SetPortLister([&] { return QStringList{pty.slavePath}; });
        ScriptedPrompts prompts;
        prompts.answer(Ok, QStringLiteral("After connect"));
        DOzerAvirAded main;
        main.btnTerminalClick();
        QPointer<QWidget> first = ActiveTerminalForm;
        QVERIFY(first);
        auto *form = qobject_cast<TTerminalForm *>(first.data());
        QTest::mouseClick(form->btnConnect, Qt::LeftButton);
        QVERIFY(form->port().isOpen());
        main.btnTerminalClick();  // still shown: the same window comes to the front
        QCOMPARE(ActiveTerminalForm.data(), first.data());
        form->hide();
        main.IdleFree();
        QVERIFY(!first);
        QVERIFY(pty.hungUp());
        main.btnTerminalClick();  // a new window once the old one is gone
        QVERIFY(ActiveTerminalForm);
        delete ActiveTerminalForm.data();
    }
};

QTEST_MAIN(TestTerminal)
#include "tst_terminal.moc"
