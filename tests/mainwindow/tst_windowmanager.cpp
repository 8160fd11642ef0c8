// The workstation under a real X server and a window manager, set up as the program sets
// itself up (its application object, the real prompt service): the title every window gets
// on the X server is exactly its caption, and every ribbon button shows its whole caption at
// the main window's default and minimum size. The test starts its own Xvfb on a free display
// (:140 to :149) with openbox when it is installed, and runs on the xcb platform; without
// Xvfb it skips. Instruments on 127.0.167.0/24. DUVO_SHOT_DIR keeps pictures of the whole
// screen, title bars included.

#include "common/IpWatch.h"
#include "common/Shell.h"
#include "common/forms/QtPrompts.h"
#include "link/DatabaseFiles.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "mainwindow/forms/DuvoApplication.h"
#include "mainwindow/forms/RibbonPage.h"
#include "protocols/DeviceFileOperations.h"
#include "protocols/forms/TOpenProtocolForm.h"
#include "protocols/forms/TPWForm.h"
#include "protocols/forms/TProtocolEditorForm.h"
#include "GuiTest.h"
#include "ModalWindow.h"
#include "ScriptedPrompts.h"
#include "SimulatedLab.h"
#include "TestFolders.h"
#include "WorkstationTest.h"
#include "XvfbDisplay.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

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
            property = atom ? atom->atom : XCB_ATOM_NONE;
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

// The whole screen, title bars included, into DUVO_SHOT_DIR.
void saveScreen(const QString &name)
{
    const QString dir = qEnvironmentVariable("DUVO_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(150);  // the window manager's frame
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

} // namespace

Q_DECLARE_METATYPE(TitledWindow)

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

    // At the default and the minimum size, every button of every ribbon page draws its whole
    // caption inside its frame; a page whose toolbars are wider than the window scrolls, and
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
        QTabWidget *pager = form.AdvToolBarPager1;
        int buttons = 0;
        for (int p = 0; p < pager->count(); ++p) {
            pager->setCurrentIndex(p);
            QTest::qWait(50);
            QList<QToolButton *> row;
            for (QToolButton *b : pager->widget(p)->findChildren<QToolButton *>())
                if (!b->objectName().startsWith(QLatin1String("RibbonScroll")))
                    row << b;
            QVERIFY(!row.isEmpty());
            for (QToolButton *b : row) {
                ++buttons;
                const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
                const QRect contents = b->rect().adjusted(frame, frame, -frame, -frame);
                const QSize text = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
                QVERIFY2(text.width() <= contents.width() && text.height() <= contents.height(),
                         qPrintable(QStringLiteral("%1 on %2: caption %3 x %4 in %5 x %6")
                                        .arg(b->objectName(), pager->tabText(p))
                                        .arg(text.width()).arg(text.height())
                                        .arg(contents.width()).arg(contents.height())));
            }
            saveScreen(QStringLiteral("ribbon-%1-%2").arg(QTest::currentDataTag(), pager->tabText(p)));
        }
        QCOMPARE(buttons, 25);  // every button of the five pages was looked at
        for (int p = 0; p < pager->count(); ++p) {
            pager->setCurrentIndex(p);
            auto *page = qobject_cast<duvo::RibbonPage *>(pager->widget(p));
            QVERIFY(page);
            QTest::qWait(20);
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
            QTest::qWait(20);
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
