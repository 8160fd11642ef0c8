// The workstation under a real X server and a window manager, set up as the program sets
// itself up (its application object, the real prompt service): the title every window gets
// on the X server is exactly its caption, and every ribbon button shows its whole caption at
// the main window's default and minimum size; an error box is wide enough for its whole title
// and stays on the screen with a long instrument message; windows stack as the user expects
// (the "Downloading" window below what it finished, a window opened after Computer
// Information above it) and take the keyboard when they open. The test starts its own Xvfb
// on a free display (:140 to :149) with openbox when it is installed, and runs on the xcb
// platform; without Xvfb it skips. Instruments and the web server on 127.0.167.0/24.
// The dialogs ask the window manager for the title bar of a tool window. DUVO_SHOT_DIR keeps
// pictures of the whole screen, title bars included.

#include "common/IpWatch.h"
#include "common/Shell.h"
#include "common/forms/QtPrompts.h"
#include "link/DatabaseFiles.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "mainwindow/forms/DuvoApplication.h"
#include "mainwindow/forms/ModelessWindows.h"
#include "mainwindow/forms/RibbonPage.h"
#include "mainwindow/forms/TFindFilesForm.h"
#include "mainwindow/forms/TWebCopyProgressForm.h"
#include "mainwindow/forms/TWebSelectForm.h"
#include "common/forms/TaskDialogWindow.h"
#include "protocols/DeviceFileOperations.h"
#include "protocols/forms/TOpenProtocolForm.h"
#include "protocols/forms/TPWForm.h"
#include "protocols/forms/TProtocolEditorForm.h"
#include "GuiTest.h"
#include "HttpTestServer.h"
#include "ModalWindow.h"
#include "RibbonPlacement.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "TestFolders.h"
#include "WorkstationTest.h"
#include "XvfbDisplay.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <cstring>
#include <xcb/xcb.h>

using namespace duvo;
using namespace duvo::test;

namespace {

XvfbDisplay *g_display = nullptr;

// The title an X window carries for the window manager: the UTF-8 _NET_WM_NAME, or WM_NAME.
QString xTitle(WId window, bool netWmName)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    QString title;
    if (!xcb_connection_has_error(c)) {
        xcb_atom_t property = XCB_ATOM_WM_NAME;
        if (netWmName) {
            xcb_intern_atom_reply_t *atom =
                xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "_NET_WM_NAME"), nullptr);
            property = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
            free(atom);
        }
        xcb_get_property_reply_t *p = xcb_get_property_reply(
            c, xcb_get_property(c, 0, xcb_window_t(window), property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
        if (p && p->format == 8) {
            const QByteArray bytes(static_cast<const char *>(xcb_get_property_value(p)),
                                   xcb_get_property_value_length(p));
            title = netWmName ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
        }
        free(p);
    }
    xcb_disconnect(c);
    return title;
}

// Where a window stands among the managed windows, from the bottom (0); -1 when it is not
// on the screen.
int stackPlace(QWidget *w)
{
    return w && w->isVisible() ? int(XvfbDisplay::rootValues("_NET_CLIENT_LIST_STACKING").value_or(QList<quint32>()).indexOf(quint32(w->winId()))) : -1;
}

// The window the window manager gave the keyboard.
bool activeOnTheServer(QWidget *w)
{
    const QList<quint32> active = XvfbDisplay::rootValues("_NET_ACTIVE_WINDOW").value_or(QList<quint32>());
    return w && !active.isEmpty() && active.first() == quint32(w->winId());
}

// The 32-bit values of a window's property on the X server (empty when it has none).
QList<quint32> xCardinals(WId window, const char *name)
{
    QList<quint32> values;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(c)) {
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t property = atom ? atom->atom : XCB_ATOM_NONE;
        free(atom);
        xcb_get_property_reply_t *p = xcb_get_property_reply(
            c, xcb_get_property(c, 0, xcb_window_t(window), property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
        if (p && p->format == 32) {
            const auto *v = static_cast<const quint32 *>(xcb_get_property_value(p));
            for (int i = 0; i < xcb_get_property_value_length(p) / 4; ++i)
                values << v[i];
        }
        free(p);
    }
    xcb_disconnect(c);
    return values;
}

// The boxes the window manager is asked to draw on a window's title bar, from its Motif
// hints ("minimise", "maximise"; a window without hints gets every box).
QStringList titleBarBoxes(WId window)
{
    enum : quint32 { FunctionsHint = 1, DecorationsHint = 2 };
    enum : quint32 { FuncAll = 1, FuncMinimise = 8, FuncMaximise = 16 };
    enum : quint32 { DecorAll = 1, DecorMinimise = 32, DecorMaximise = 64 };
    const QList<quint32> hints = xCardinals(window, "_MOTIF_WM_HINTS");
    const quint32 flags = hints.value(0), functions = hints.value(1), decorations = hints.value(2);
    const bool allFunctions = !(flags & FunctionsHint) || (functions & FuncAll);
    const bool allDecorations = !(flags & DecorationsHint) || (decorations & DecorAll);
    QStringList boxes;
    if (allDecorations || (decorations & DecorMinimise) || allFunctions || (functions & FuncMinimise))
        boxes << QStringLiteral("minimise");
    if (allDecorations || (decorations & DecorMaximise) || allFunctions || (functions & FuncMaximise))
        boxes << QStringLiteral("maximise");
    return boxes;
}

// Both titles of a window once the X server has them (bounded wait), as "NET | WM".
QString titlesOnTheServer(QWidget *w, const QString &caption)
{
    const WId id = w->winId();
    QString net, wm;
    waitFor([&] {
        net = xTitle(id, true);
        wm = xTitle(id, false);
        return net == caption && wm == caption;
    });
    return net + QStringLiteral(" | ") + wm;
}

// True once the window manager has framed every window on the screen (at once without a
// window manager): the window knows the frame's title bar (bounded wait).
bool framed()
{
    return !g_display->managed() || waitFor([] {
        for (QWindow *w : QGuiApplication::topLevelWindows())
            if (w->isVisible() && w->type() != Qt::ToolTip && w->type() != Qt::Popup
                && !(w->flags() & Qt::FramelessWindowHint) && w->frameMargins().top() <= 0)
                return false;
        return true;
    });
}

// The whole screen, title bars included, into DUVO_SHOT_DIR.
void saveScreen(const QString &name)
{
    const QString dir = qEnvironmentVariable("DUVO_SHOT_DIR");
    if (dir.isEmpty())
        return;
    framed();
    QDir().mkpath(dir);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A shell that starts nothing.
class NoShell : public Shell {
public:
    NoShell() : FPrevious(Shell::install(this)) {}
    ~NoShell() override { Shell::install(FPrevious); }
    bool openDocument(const QString &) override { return true; }
    bool startProgram(const QString &, const QStringList &, const QString &) override { return true; }

private:
    Shell *FPrevious;
};

// The main window started as the program starts it, offline (no discovery); the start-up
// notice is answered by a scripted service, everything after by the real one.
struct RunningMainWindow {
    TempProgramFolder folder;
    std::unique_ptr<DOzerAvirAded> form;

    RunningMainWindow()
    {
        QCOMPARE(CreateMainDatabase(folder.databasePath()), 1);
        setIpWatchOverride(IpWatchState{QString(), false});
        {
            ScriptedPrompts prompts;
            prompts.setLenient(true);
            form = std::make_unique<DOzerAvirAded>();
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            QVERIFY(waitFor([&] { return prompts.asked().size() >= 2; }));  // network, no devices
        }
        setIpWatchOverride(std::nullopt);
    }
    ~RunningMainWindow()
    {
        if (form)
            form->DuvoTimer.stop();
    }
};

enum class TitledWindow { MainWindow, MessageBox, PasswordPrompt, Editor, OpenProtocol, ExitQuestion };

// A key where a user's key goes: to the focused widget of the window with the keyboard.
void pressKey(Qt::Key key)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QVERIFY2(target, "no window has the keyboard");
    QTest::keyClick(target, key);
}

// The main window with the keyboard, as after the user's click on it.
bool mainWindowActive(DOzerAvirAded &form)
{
    form.activateWindow();
    return waitFor([&] { return QApplication::activeWindow() == &form; }, 3000);
}

// Dialogs the ribbon opens, by their handler.
enum class RibbonDialog { Preferences, DatabaseAdministration, RunHistory, ProtocolEditor };

} // namespace

Q_DECLARE_METATYPE(TitledWindow)
Q_DECLARE_METATYPE(RibbonDialog)

class TestWindowManager : public QObject {
    Q_OBJECT
private:
    QTemporaryDir FConfig;

private slots:
    void initTestCase() { duvo::test::startWorkstationTest(FConfig); }

    // Each window opened by the code the user reaches it through; its title on the X server
    // is the caption alone, whichever of the two title properties a window manager reads, and
    // the window is wide enough for a title bar to show all of it.
    void titleOnTheServerIsTheCaption_data()
    {
        QTest::addColumn<TitledWindow>("window");
        QTest::addColumn<QString>("caption");
        QTest::newRow("main window") << TitledWindow::MainWindow << QStringLiteral("Velmor Lab Duvo Studio");
        QTest::newRow("message box") << TitledWindow::MessageBox << QStringLiteral("Information");
        QTest::newRow("password prompt") << TitledWindow::PasswordPrompt << QStringLiteral("Secure Folder: DATA");
        QTest::newRow("protocol editor") << TitledWindow::Editor << QStringLiteral("Protocol Editor");
        QTest::newRow("open protocol") << TitledWindow::OpenProtocol << QStringLiteral("Open Protocol");
        QTest::newRow("exit question") << TitledWindow::ExitQuestion << QStringLiteral("Exit");
    }
    void titleOnTheServerIsTheCaption()
    {
        if (!g_display->running())
            QSKIP(g_display->whyNot().constData());
        QFETCH(TitledWindow, window);
        QFETCH(QString, caption);
        const QString expected = caption + QStringLiteral(" | ") + caption;
        const QString shot = QStringLiteral("title-") + QString(QTest::currentDataTag()).replace(u' ', u'-');
        RunningMainWindow run;
        QVERIFY(run.form);
        DOzerAvirAded &form = *run.form;
        QString seen;
        int roomBesideTitle = 0;  // the window's width less its whole caption in bold
        QFont bold;
        bold.setBold(true);
        auto room = [&](QWidget *w) { return w->width() - QFontMetrics(bold).horizontalAdvance(caption); };
        // Looks at the modal window the call opens, then closes it.
        auto look = [&](QWidget *w, const std::function<void()> &close) {
            seen = titlesOnTheServer(w, caption);
            roomBesideTitle = room(w);
            saveScreen(shot);
            close();
        };

        switch (window) {
        case TitledWindow::MainWindow:
            seen = titlesOnTheServer(&form, caption);
            roomBesideTitle = room(&form);
            saveScreen(shot);
            break;
        case TitledWindow::MessageBox: {
            NoShell shell;
            auto watch = onNextModal<QMessageBox>([&](QMessageBox *box) { look(box, [box] { box->accept(); }); });
            form.btnIPDuvoClick();
            QVERIFY(watch->acted());
            break;
        }
        case TitledWindow::PasswordPrompt: {
            SimulatedLab lab("127.0.167", 1);
            QVERIFY2(lab.started(), lab.error().c_str());
            QVERIFY(lab.instrument(0).makeFolder("DATA", "AB12"));
            TcpClient client;
            DeviceFileOperations ops(client);
            auto watch = onNextModal<TPWForm>([&](TPWForm *prompt) { look(prompt, [prompt] { prompt->reject(); }); });
            QCOMPARE(ops.CheckFolderPassword(lab.address(0), "DATA"), 0);
            QVERIFY(watch->acted());
            break;
        }
        case TitledWindow::Editor: {
            auto watch = onNextModal<TProtocolEditorForm>(
                [&](TProtocolEditorForm *editor) { look(editor, [editor] { editor->reject(); }); });
            form.btnEditProtocolClick();
            QVERIFY(watch->acted());
            break;
        }
        case TitledWindow::OpenProtocol: {
            std::unique_ptr<ModalWatch> inner;
            auto watch = onNextModal<TProtocolEditorForm>([&](TProtocolEditorForm *editor) {
                inner = onNextModal<TOpenProtocolForm>(
                    [&](TOpenProtocolForm *open) { look(open, [open] { open->reject(); }); });
                QTest::mouseClick(editor->btnImport, Qt::LeftButton);
                editor->reject();
            });
            form.btnEditProtocolClick();
            QVERIFY(watch->acted());
            QVERIFY(inner && inner->acted());
            break;
        }
        case TitledWindow::ExitQuestion: {
            auto watch = onNextModal<QDialog>([&](QDialog *question) {
                look(question, [question] { question->reject(); });  // Escape: No, the program goes on
            });
            form.close();
            QVERIFY(watch->acted());
            QVERIFY(form.isVisible());
            break;
        }
        }
        QCOMPARE(seen, expected);
        // A title bar holds the whole caption beside the window's picture and three buttons.
        QVERIFY2(roomBesideTitle >= 100, QByteArray::number(roomBesideTitle));
    }

    // An instrument's error status comes in a box titled after the command: the box is wide
    // enough for the whole title beside the title bar's picture and buttons, and a long
    // message (a paragraph, or one word of 5000 characters) is cut with "…" inside a box that
    // stays on the screen.
    void errorBoxHoldsItsTitleAndStaysOnTheScreen_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("short message") << QStringLiteral("Simulated error");
        QString paragraph;
        while (paragraph.size() < 5000)
            paragraph += QStringLiteral("Block heater 3 did not reach its set point within the allowed time. ");
        QTest::newRow("long message") << paragraph;
        QTest::newRow("one long word") << QString(5000, QLatin1Char('W'));
    }
    void errorBoxHoldsItsTitleAndStaysOnTheScreen()
    {
        if (!g_display->running())
            QSKIP(g_display->whyNot().constData());
        QFETCH(QString, message);
        const QString caption = QStringLiteral("Error DirFolders XML parsing");
        SimulatedLab lab("127.0.167", 1);
        QVERIFY2(lab.started(), lab.error().c_str());
        duvosim::SimFault fault;
        fault.kind = duvosim::FaultKind::ErrorReply;
        fault.command = "DirFolders";
        fault.errMessage = message.toStdString();
        lab.addFault(0, fault);
        TcpClient client;
        DeviceFileOperations ops(client);
        QString seen, shown;
        QRect frame, free;
        int width = 0;
        auto watch = onNextModal<QMessageBox>([&](QMessageBox *box) {
            seen = titlesOnTheServer(box, caption);
            QVERIFY(framed());
            frame = box->frameGeometry();
            free = box->screen()->availableGeometry();
            width = box->width();
            shown = box->text();
            saveScreen(QStringLiteral("error-box-") + QString(QTest::currentDataTag()).replace(u' ', u'-'));
            box->accept();
        });
        int count = 0;
        std::vector<std::string> folders;
        QCOMPARE(ops.ListDeviceFolders(lab.address(0), count, folders), -1);
        QVERIFY(watch->acted());
        QCOMPARE(seen, caption + QStringLiteral(" | ") + caption);
        QFont bold;
        bold.setBold(true);
        const int need = QFontMetrics(bold).horizontalAdvance(caption) + 100;
        QVERIFY2(width >= need, qPrintable(QStringLiteral("%1 wide for a title that needs %2").arg(width).arg(need)));
        QVERIFY2(free.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y())
                                                      .arg(frame.width()).arg(frame.height())));
        if (message.size() > 100) {
            QVERIFY2(shown.size() < message.size() && shown.contains(QChar(0x2026)), qPrintable(shown.left(200)));
            QVERIFY(shown.startsWith(message.left(10)));
        } else {
            QCOMPARE(shown, message);
        }
    }

    // After "Download complete" the "Downloading" window no longer stands over what follows:
    // the download list, or the answer of the update check.
    void downloadWindowDropsBelowWhatItFinished_data()
    {
        QTest::addColumn<bool>("update");
        QTest::newRow("download list") << false;
        QTest::newRow("update answer") << true;
    }
    void downloadWindowDropsBelowWhatItFinished()
    {
        if (!g_display->running())
            QSKIP(g_display->whyNot().constData());
        QFETCH(bool, update);
        HttpServerOptions options;
        options.host = QStringLiteral("127.0.167.240");
        HttpTestServer server(options);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        server.putFile(QStringLiteral("/svdownloads/svfilelist.ini"),
                       "TotalFiles=1\r\n1=a.svp\r\nName1=First\r\nDescription1=Cycling protocols\r\n"
                       "Author1=Velmor Lab\r\nVersion1=1.2\r\nDate1=2026-11-30\r\n");
        server.putFile(QStringLiteral("/duvostudio/info.ini"), "current_version=2.0\r\n");
        qputenv("DUVO_DOWNLOAD_BASE", server.url(QStringLiteral("/svdownloads")).toUtf8());
        qputenv("DUVO_UPDATE_BASE", server.url(QStringLiteral("/duvostudio")).toUtf8());
        RunningMainWindow run;
        QVERIFY(run.form);
        DOzerAvirAded &form = *run.form;
        QTemporaryDir defaults;
        form.FDefaultFolder = defaults.path() + QLatin1Char('/');
        setIpWatchOverride(IpWatchState{QStringLiteral("127.0.167.9"), true});
        struct Online {
            ~Online() { setIpWatchOverride(std::nullopt); }
        } online;

        bool shownWhileLoading = false;
        connect(&form.WC1, &WebCopy::transferFinished, this, [&] {
            auto *progress = form.findChild<TWebCopyProgressForm *>();
            shownWhileLoading = progress && progress->isVisible();
        });
        QString notice;
        int progressPlace = -2, answerPlace = -2;
        // Looks at the window that follows the download, then closes it.
        auto look = [&](QWidget *answer, const std::function<void()> &close) {
            auto *progress = form.findChild<TWebCopyProgressForm *>();
            QVERIFY(progress);
            notice = progress->lblNotice->text();
            waitFor([&] {
                progressPlace = stackPlace(progress);
                answerPlace = stackPlace(answer);
                return answerPlace >= 0 && progressPlace < answerPlace;
            }, 3000);
            saveScreen(QStringLiteral("downloading-") + QString(QTest::currentDataTag()).replace(u' ', u'-'));
            close();
        };
        std::unique_ptr<ModalWatch> task, answer;
        if (update) {
            task = onNextModal<TaskDialogWindow>([](TaskDialogWindow *dialog) {
                QVERIFY(waitFor([&] { return QApplication::activeWindow() == dialog; }, 3000));
                pressKey(Qt::Key_Return);  // OK: check for updates
            });
            answer = onNextModal<QMessageBox>([&](QMessageBox *box) { look(box, [box] { box->accept(); }); }, 10000);
            form.UpdateSoftware1Click();
            QVERIFY(task->acted());
        } else {
            answer = onNextModal<TWebSelectForm>([&](TWebSelectForm *list) { look(list, [list] { list->reject(); }); }, 10000);
            form.btnWebProtocolsClick();
        }
        QVERIFY(answer->acted());
        QVERIFY(shownWhileLoading);
        QCOMPARE(notice, QStringLiteral("Download complete"));
        QVERIFY2(answerPlace >= 0 && progressPlace < answerPlace,
                 qPrintable(QStringLiteral("downloading at %1, the window after it at %2").arg(progressPlace).arg(answerPlace)));
    }

    // Computer Information has the keyboard as it opens, so Escape closes it at once; a window
    // opened after it, Find Files, opens over it. Find Files closes by Escape and by its own
    // Close button.
    void smallWindowsTakeTheKeyboardStackAndClose()
    {
        if (!g_display->running())
            QSKIP(g_display->whyNot().constData());
        RunningMainWindow run;
        QVERIFY(run.form);
        DOzerAvirAded &form = *run.form;
        QVERIFY(mainWindowActive(form));
        QVERIFY(clickButton(&form, QStringLiteral("btnPCInformation")));
        QPointer<QWidget> info = ActiveProtoForm;
        QVERIFY(info);
        QVERIFY2(waitFor([&] { return QApplication::activeWindow() == info && activeOnTheServer(info); }, 3000),
                 "Computer Information opened without the keyboard");
        saveScreen(QStringLiteral("computer-information"));
        pressKey(Qt::Key_Escape);
        QVERIFY(waitFor([&] { return !info || info->isHidden(); }, 3000));

        QVERIFY(clickButton(&form, QStringLiteral("btnPCInformation")));
        info = ActiveProtoForm;
        QVERIFY(info);
        QVERIFY(waitFor([&] { return stackPlace(info) >= 0; }, 3000));
        QVERIFY(clickButton(&form, QStringLiteral("btnWinSearch")));
        auto *find = form.findChild<TFindFilesForm *>();
        QVERIFY(find);
        int infoPlace = -1, findPlace = -1;
        waitFor([&] {
            infoPlace = stackPlace(info);
            findPlace = stackPlace(find);
            return infoPlace >= 0 && findPlace > infoPlace;
        }, 3000);
        saveScreen(QStringLiteral("computer-information-below-find-files"));
        QVERIFY2(infoPlace >= 0 && findPlace > infoPlace,
                 qPrintable(QStringLiteral("Computer Information at %1, Find Files at %2").arg(infoPlace).arg(findPlace)));

        QVERIFY(waitFor([&] { return QApplication::activeWindow() == find; }, 3000));
        pressKey(Qt::Key_Escape);
        QVERIFY(waitFor([&] { return find->isHidden(); }, 3000));
        QVERIFY(clickButton(&form, QStringLiteral("btnWinSearch")));
        QVERIFY(waitFor([&] { return find->isVisible(); }, 3000));
        QVERIFY(clickButton(find, QStringLiteral("btnClose")));
        QVERIFY(find->isHidden());
        QCOMPARE(form.findChildren<TFindFilesForm *>().size(), 1);
        delete info.data();
    }

    // The dialogs are tool windows: the window manager is asked for a title bar without
    // minimise and maximise boxes, and the dialog's own flags say the same. The protocol
    // editor asks for its maximise box and keeps it.
    void dialogsAskForNoMinimiseOrMaximiseBox_data()
    {
        QTest::addColumn<RibbonDialog>("dialog");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("preferences") << RibbonDialog::Preferences << QStringList();
        QTest::newRow("database administration") << RibbonDialog::DatabaseAdministration << QStringList();
        QTest::newRow("run history") << RibbonDialog::RunHistory << QStringList();
        QTest::newRow("protocol editor") << RibbonDialog::ProtocolEditor << QStringList{QStringLiteral("maximise")};
    }
    void dialogsAskForNoMinimiseOrMaximiseBox()
    {
        if (!g_display->running())
            QSKIP(g_display->whyNot().constData());
        QFETCH(RibbonDialog, dialog);
        QFETCH(QStringList, boxes);
        RunningMainWindow run;
        QVERIFY(run.form);
        DOzerAvirAded &form = *run.form;
        QStringList onTheServer, inTheFlags;
        Qt::WindowFlags windowFlags;
        auto watch = onNextModal<QDialog>([&](QDialog *d) {
            QVERIFY(QTest::qWaitForWindowExposed(d));
            onTheServer = titleBarBoxes(d->winId());
            windowFlags = d->windowHandle()->flags();
            if (d->windowFlags() & Qt::WindowMinimizeButtonHint)
                inTheFlags << QStringLiteral("minimise");
            if (d->windowFlags() & Qt::WindowMaximizeButtonHint)
                inTheFlags << QStringLiteral("maximise");
            saveScreen(QStringLiteral("frame-") + QString(QTest::currentDataTag()).replace(u' ', u'-'));
            d->reject();
        });
        switch (dialog) {
        case RibbonDialog::Preferences: form.Preferences1Click(); break;
        case RibbonDialog::DatabaseAdministration: form.Database1Click(); break;
        case RibbonDialog::RunHistory: form.btnDeviceLogClick(); break;
        case RibbonDialog::ProtocolEditor: form.btnEditProtocolClick(); break;
        }
        QVERIFY(watch->acted());
        QCOMPARE(onTheServer, boxes);
        QCOMPARE(inTheFlags, boxes);
        // The native window carries the flags the widget has.
        QCOMPARE(bool(windowFlags & Qt::WindowMinimizeButtonHint), false);
        QCOMPARE(bool(windowFlags & Qt::WindowMaximizeButtonHint), boxes.contains(QStringLiteral("maximise")));
        QVERIFY(windowFlags & Qt::WindowCloseButtonHint);
    }

    // At the default and the minimum size, every button of every ribbon page lies wholly in
    // view without scrolling, draws its whole caption inside its frame and is pressed by a
    // click near any of its edges; a page whose toolbars are wider than the window scrolls, and
    // its last button can be brought into view.
    void ribbonCaptionsFit_data()
    {
        QTest::addColumn<QSize>("clientSize");
        QTest::newRow("default") << QSize(1010, 637);
        QTest::newRow("minimum") << QSize(915, 630);
    }
    void ribbonCaptionsFit()
    {
        if (!g_display->running())
            QSKIP(g_display->whyNot().constData());
        QFETCH(QSize, clientSize);
        RunningMainWindow run;
        QVERIFY(run.form);
        DOzerAvirAded &form = *run.form;
        QCOMPARE(form.minimumSize(), QSize(915, 630));
        form.resize(clientSize);
        QVERIFY(waitFor([&] { return form.size() == clientSize; }));
        form.SetDeviceControlsEnabled(true);  // as with instruments listed
        QTabWidget *pager = form.AdvToolBarPager1;
        int buttons = 0;
        QStringList faults;
        for (int p = 0; p < pager->count(); ++p) {
            QVERIFY2(showRibbonPage(*pager, p), qPrintable(pager->tabText(p)));
            auto *page = qobject_cast<duvo::RibbonPage *>(pager->widget(p));
            QVERIFY(page);
            const QList<duvo::RibbonButton *> row = page->findChildren<duvo::RibbonButton *>();
            QVERIFY(!row.isEmpty());
            for (duvo::RibbonButton *b : row) {
                ++buttons;
                faults << ribbonButtonFaults(form, *page, *b);
            }
            saveScreen(QStringLiteral("ribbon-%1-%2").arg(QTest::currentDataTag(), pager->tabText(p)));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QCOMPARE(buttons, 25);  // every button of the five pages was looked at
        for (int p = 0; p < pager->count(); ++p) {
            QVERIFY2(showRibbonPage(*pager, p), qPrintable(pager->tabText(p)));
            auto *page = qobject_cast<duvo::RibbonPage *>(pager->widget(p));
            QVERIFY(page);
            const bool scrolls = page->scrollRange() > 0;
            QCOMPARE(page->rightArrow()->isVisible(), scrolls);
            QCOMPARE(page->rightArrow()->isEnabled(), scrolls);
            QVERIFY(!page->leftArrow()->isEnabled());
            const QList<duvo::RibbonButton *> row = page->findChildren<duvo::RibbonButton *>();
            QToolButton *last = row.last();
            // The right arrow scrolls to the end, where the last button is wholly in view.
            for (int click = 0; click < 50 && page->rightArrow()->isEnabled(); ++click)
                QTest::mouseClick(page->rightArrow(), Qt::LeftButton);
            QCOMPARE(page->scrollPosition(), page->scrollRange());
            const QRect lastInView(last->mapTo(page, QPoint(0, 0)), last->size());
            QVERIFY2(QRect(QPoint(0, 0), page->size()).contains(lastInView)
                         && !lastInView.intersects(page->rightArrow()->geometry()),
                     qPrintable(last->objectName()));
            QVERIFY(!page->rightArrow()->isEnabled());
            QCOMPARE(page->leftArrow()->isEnabled(), scrolls);
            if (scrolls)
                saveScreen(QStringLiteral("ribbon-%1-%2-scrolled").arg(QTest::currentDataTag(), pager->tabText(p)));
            page->scrollBy(-page->scrollRange());
        }
        // The pages keep the window at its size.
        QCOMPARE(form.size(), clientSize);
    }
};

int main(int argc, char **argv)
{
    XvfbDisplay display(140, 149);
    display.startWindowManager();
    g_display = &display;
    // The program's own application object and prompt service.
    duvo::DuvoApplication app(argc, argv);
    QtPrompts prompts;
    PromptsScope promptsScope(&prompts);
    RegisterProtocolPrompts();
    TestWindowManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowmanager.moc"
