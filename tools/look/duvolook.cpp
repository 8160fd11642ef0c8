// duvolook: starts the workstation as the program does (splash, main window, start-up
// sequence with discovery), then presses every ribbon button and application menu item in
// turn, the way a user would, and saves a picture of the whole screen (with the window
// manager's title bars) each time a window has come up; at the end the ribbon pages and the
// run monitor again with the main window at its minimum size, and the main window maximised. Windows open exactly as the
// handlers open them: modal ones run their own exec(); this driver only watches from a timer,
// takes the picture, and then answers or closes the window.
//
//   duvolook FOLDER     pictures go to FOLDER as NN-step-k-title.png, with index.txt
//
// Run under an X server with a window manager (scripts/look sets both up, with the demo lab).

#include "common/ProgramFolder.h"
#include "common/forms/DesktopShell.h"
#include "common/forms/QtPrompts.h"
#include "mainwindow/StartUp.h"
#include "mainwindow/shell/DOzerAvirAded.h"
#include "mainwindow/shell/ShellWindows.h"
#include "mainwindow/forms/DuvoApplication.h"
#include "mainwindow/forms/TSplashForm.h"
#include "protocols/forms/TPWForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace {

// The lab's addresses (duvosim --demo): Bench 1 runs, Bench 2 and Bench 7 are idle, Bench 6
// holds a completed run with its run log.
const QString kBench1 = QStringLiteral("127.0.7.10");
const QString kBench2 = QStringLiteral("127.0.7.11");
const QString kBench6 = QStringLiteral("127.0.7.15");
const QString kBench7 = QStringLiteral("127.0.7.16");

QString plainText(QString text)
{
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

// Lets the window system and the layouts catch up for ms milliseconds.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

QString fileSafe(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += (c.isLetterOrNumber() ? c : QLatin1Char('_'));
    while (out.contains(QStringLiteral("__")))
        out.replace(QStringLiteral("__"), QStringLiteral("_"));
    return out.left(48);
}

// Clicks the first button of w whose caption (without '&') is text, or whose object name is
// text; false when there is none or it is disabled.
bool press(QWidget *w, const QString &text)
{
    if (!w)
        return false;
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
        if ((plainText(b->text()) == text || b->objectName() == text) && b->isEnabled() && b->isVisible()) {
            b->click();
            return true;
        }
    }
    return false;
}

void closeWindow(QWidget *w)
{
    if (!w)
        return;
    if (auto *d = qobject_cast<QDialog *>(w))
        d->reject();
    else
        w->close();
}

// In a device picker: makes the device of this address the current row (and checks it in
// the several-device picker), then presses OK.
bool pick(QWidget *w, const QString &address)
{
    auto *list = w ? w->findChild<QListWidget *>(QStringLiteral("ListBox1")) : nullptr;
    if (!list)
        return false;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        if (!item->text().contains(address))
            continue;
        list->setCurrentItem(item);
        if (item->flags() & Qt::ItemIsUserCheckable)
            item->setCheckState(Qt::Checked);
        return press(w, QStringLiteral("btnOk")) || press(w, QStringLiteral("OK"));
    }
    return false;
}

// A program the workstation started (a terminal, the PDF viewer, the address tool): shown on
// the screen a while, pictured, then ended with its process group.
struct Started {
    qint64 pid = 0;
    QString what;
};

class Driver;
Driver *g_driver = nullptr;

// The desktop shell of the program, which also notes the programs it starts.
class LookShell : public duvo::DesktopShell {
public:
    bool openDocument(const QString &target) override;
    bool startProgram(const QString &program, const QStringList &arguments, const QString &workingFolder) override;
};

struct Reaction {
    QString window;  // class or object name of the window it is for; empty: any window
    std::function<void(QWidget *)> act;
};

struct Step {
    QString name;
    QString control;  // button or action of the main window; empty: begin() does it
    std::vector<Reaction> reactions;
    int settleMs = 1200;  // how long a window of this step is left to fill before its picture
    std::function<void(DOzerAvirAded &)> begin{};
};

class Driver : public QObject {
public:
    Driver(DOzerAvirAded &form, QString folder) : FForm(form), FFolder(std::move(folder))
    {
        QDir().mkpath(FFolder);
        FIndex.setFileName(FFolder + QStringLiteral("/index.txt"));
        FIndex.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
        FWatch.setInterval(100);
        connect(&FWatch, &QTimer::timeout, this, [this] { watch(); });
        FWatch.start();
        FClock.start();
    }

    void addStep(Step step) { FSteps.push_back(std::move(step)); }

    // Pictures the whole screen, with the title bars the window manager draws.
    void shoot(const QString &what)
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QPixmap picture = screen->grabWindow(0);
        const QString name = QStringLiteral("%1-%2-%3.png")
                                 .arg(FShot++, 3, 10, QLatin1Char('0'))
                                 .arg(fileSafe(FStepName), fileSafe(what));
        picture.save(FFolder + QLatin1Char('/') + name);
        QTextStream(&FIndex) << name << "\t" << what << "\n";
        FIndex.flush();
        std::printf("duvolook: %s\n", qPrintable(name));
        std::fflush(stdout);
    }

    void started(qint64 pid, const QString &what)
    {
        if (pid > 0)
            FStarted.push_back({pid, what});
        ++FBusy;
        // The other program draws its window in its own time.
        QTimer::singleShot(3000, this, [this, what] {
            shoot(what);
            endStarted();
            --FBusy;
        });
    }

    void noteStartFailure(const QString &what)
    {
        QTextStream(&FIndex) << "(" << FStepName << ": " << what << " did not start)\n";
    }

private:
    // Ends the programs started and everything they started in turn (xdg-open waits for
    // the viewer it runs).
    void endStarted()
    {
        for (const Started &s : FStarted) {
            std::vector<qint64> family{s.pid};
            for (size_t i = 0; i < family.size(); ++i)
                for (qint64 child : childrenOf(family[i]))
                    family.push_back(child);
            for (auto it = family.rbegin(); it != family.rend(); ++it)
                ::kill(static_cast<pid_t>(*it), SIGTERM);
        }
        FStarted.clear();
    }

    static std::vector<qint64> childrenOf(qint64 parent)
    {
        std::vector<qint64> out;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (!number)
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // pid (name) state ppid ...: the name may hold blanks, so read after its ')'.
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields.at(1).toLongLong() == parent)
                out.push_back(pid);
        }
        return out;
    }

    // Windows of ours that are on the screen, the main window aside.
    std::vector<QWidget *> windowsUp() const
    {
        std::vector<QWidget *> out;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w == &FForm || !w->isVisible() || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup)
                continue;
            out.push_back(w);
        }
        return out;
    }

    void watch()
    {
        if (FIn)  // a picture or an answer is under way in this same tick
            return;
        FIn = true;
        struct Out {
            bool &in;
            ~Out() { in = false; }
        } out{FIn};

        // A window that was hidden counts as new when it shows again.
        for (auto it = FSeen.begin(); it != FSeen.end();) {
            if (!it->second || !it->second->isVisible())
                it = FSeen.erase(it);
            else
                ++it;
        }
        // A new window: note when it came, picture it once it has settled, then react.
        QWidget *fresh = nullptr;
        for (QWidget *w : windowsUp())
            if (!FSeen.count(w))
                fresh = w;  // the newest is last
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible() && !FSeen.count(modal))
            fresh = modal;
        if (fresh) {
            if (fresh != FCandidate) {
                FCandidate = fresh;
                FCandidateSince.start();
            } else if (FCandidateSince.elapsed() >= FSettleMs) {
                FSeen[fresh] = fresh;
                QPointer<QWidget> w(fresh);
                const QString title = fresh->windowTitle().isEmpty() ? QString::fromLatin1(fresh->metaObject()->className())
                                                                     : fresh->windowTitle();
                shoot(title);
                react(w);
                FCandidate = nullptr;
            }
            return;
        }
        FCandidate = nullptr;

        if (FStepRunning) {
            // A window already answered that stays up (an answer it did not take) is closed
            // again after a while, as the user would.
            if (FBusy == 0 && !windowsUp().empty()) {
                if (!FStaleSince.isValid())
                    FStaleSince.start();
                else if (FStaleSince.elapsed() > 4000) {
                    for (QWidget *w : windowsUp())
                        closeWindow(w);
                    FStaleSince.invalidate();
                }
            } else {
                FStaleSince.invalidate();
            }
            // The step is over when its handler has returned, nothing of it is on the screen
            // any more and a moment has passed; a step that hangs is ended after a minute.
            const bool quiet = FHandlerDone && FBusy == 0 && windowsUp().empty();
            if (quiet && FQuietSince.isValid() && FQuietSince.elapsed() > 600)
                nextStep();
            else if (!quiet)
                FQuietSince.invalidate();
            else if (!FQuietSince.isValid())
                FQuietSince.start();
            if (FStepClock.elapsed() > 60000 && !FForced) {
                FForced = true;
                QTextStream out(&FIndex);
                out << "(" << FStepName << ": ended after a minute; handler "
                    << (FHandlerDone ? "returned" : "still running") << "; windows:";
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->isVisible())
                        out << " " << w->metaObject()->className() << "/" << w->objectName() << "/"
                            << Qt::hex << int(w->windowType()) << Qt::dec;
                out << ")\n";
                for (QWidget *w : windowsUp())
                    closeWindow(w);
                endStarted();
            }
            return;
        }
        if (FStartup) {
            // Start-up: the splash and discovery come and go by themselves.
            if (!FForm.isVisible() || !windowsUp().empty())
                FQuietSince.invalidate();
            else if (!FQuietSince.isValid())
                FQuietSince.start();
            if (FQuietSince.isValid() && FQuietSince.elapsed() > 1500 && FClock.elapsed() > 9000) {
                FStartup = false;
                shoot(QStringLiteral("main window"));
                nextStep();
            }
        }
    }

    void react(const QPointer<QWidget> &w)
    {
        if (FStartup) {
            // Boxes of the start-up sequence get their default answer; the splash and the
            // discovery window end by themselves.
            if (qobject_cast<QDialog *>(w) && !w->inherits("TDiscoverForm"))
                later([w] { closeWindow(w); });
            return;
        }
        std::function<void(QWidget *)> act = [](QWidget *x) { closeWindow(x); };
        if (!FReactions.empty()) {
            const Reaction &r = FReactions.front();
            if (r.window.isEmpty() || w->inherits(r.window.toLatin1().constData()) || w->objectName() == r.window) {
                act = r.act;
                FReactions.pop_front();
            }
        }
        later([w, act] {
            if (w)
                act(w);
        });
    }

    // Runs f from a timer of its own: f may open a modal window, whose loop then runs inside
    // it (never inside a posted call, which would keep the screen from being drawn).
    void later(std::function<void()> f)
    {
        ++FBusy;
        QTimer::singleShot(1, this, [this, f] {
            f();
            --FBusy;
        });
    }

    void nextStep()
    {
        FStepRunning = false;
        if (FNext >= FSteps.size()) {
            FWatch.stop();
            return;
        }
        const Step &step = FSteps[FNext++];
        FStepName = QStringLiteral("%1-%2").arg(FNext, 2, 10, QLatin1Char('0')).arg(step.name);
        FReactions.assign(step.reactions.begin(), step.reactions.end());
        FSettleMs = step.settleMs;
        FStepRunning = true;
        FHandlerDone = false;
        FForced = false;
        FQuietSince.invalidate();
        FStepClock.start();
        const QString control = step.control;
        const auto begin = step.begin;
        QTimer::singleShot(1, this, [this, control, begin] {
            if (begin) {
                begin(FForm);
            } else {
                if (showPageOf(control))
                    shoot(QStringLiteral("ribbon page"));
                if (!trigger(control))
                    QTextStream(&FIndex) << "(" << FStepName << ": " << control << " missing or disabled)\n";
            }
            FHandlerDone = true;
        });
    }

    // The ribbon page that holds the control comes to the front, as the user would click it;
    // true when that changed the page.
    bool showPageOf(const QString &control)
    {
        auto *pager = FForm.findChild<QTabWidget *>(QStringLiteral("AdvToolBarPager1"));
        auto *w = FForm.findChild<QWidget *>(control);
        if (!pager || !w)
            return false;
        const int before = pager->currentIndex();
        for (int i = 0; i < pager->count(); ++i)
            if (pager->widget(i)->isAncestorOf(w))
                pager->setCurrentIndex(i);
        if (pager->currentIndex() == before)
            return false;
        settle(400);
        return true;
    }

    bool trigger(const QString &control)
    {
        if (auto *b = FForm.findChild<QAbstractButton *>(control)) {
            if (!b->isEnabled())
                return false;
            b->click();
            return true;
        }
        if (auto *a = FForm.findChild<QAction *>(control)) {
            if (!a->isEnabled())
                return false;
            a->trigger();
            return true;
        }
        return false;
    }

    DOzerAvirAded &FForm;
    QString FFolder;
    QFile FIndex;
    QTimer FWatch;
    QElapsedTimer FClock;
    std::vector<Step> FSteps;
    size_t FNext = 0;
    QString FStepName = QStringLiteral("00-start");
    std::deque<Reaction> FReactions;
    int FSettleMs = 1200;
    bool FStartup = true;
    bool FStepRunning = false;
    bool FHandlerDone = false;
    bool FIn = false;
    bool FForced = false;
    int FBusy = 0;
    int FShot = 1;
    QElapsedTimer FQuietSince;
    QElapsedTimer FStepClock;
    QElapsedTimer FStaleSince;
    QElapsedTimer FCandidateSince;
    QWidget *FCandidate = nullptr;
    std::map<QWidget *, QPointer<QWidget>> FSeen;
    std::vector<Started> FStarted;
};

bool LookShell::openDocument(const QString &target)
{
    // What the desktop's handler does on a desktop without its own services: xdg-open.
    const bool web = target.contains(QStringLiteral("://"));
    if (!web && !QFileInfo::exists(target))
        return false;
    qint64 pid = 0;
    const bool ok = QProcess::startDetached(QStringLiteral("xdg-open"), {target}, QString(), &pid);
    if (g_driver) {
        if (ok)
            g_driver->started(pid, QStringLiteral("xdg-open ") + QFileInfo(target).fileName());
        else
            g_driver->noteStartFailure(QStringLiteral("xdg-open"));
    }
    return ok;
}

bool LookShell::startProgram(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    qint64 pid = 0;
    const bool ok = QProcess::startDetached(program, arguments, workingFolder, &pid);
    if (g_driver) {
        const QString what = QFileInfo(program).fileName() + QLatin1Char(' ')
                             + QFileInfo(arguments.value(1, arguments.value(0))).fileName();
        if (ok)
            g_driver->started(pid, what);
        else
            g_driver->noteStartFailure(program);
    }
    return ok;
}

Reaction on(const char *window, std::function<void(QWidget *)> act)
{
    return {QLatin1String(window), std::move(act)};
}

// Presses the button, then closes the window once what the button opened has ended.
std::function<void(QWidget *)> openThenClose(const QString &button)
{
    return [button](QWidget *w) {
        QPointer<QWidget> p(w);
        press(w, button);
        if (p)
            closeWindow(p);
    };
}

std::function<void(QWidget *)> answer(const QString &button)
{
    return [button](QWidget *w) {
        if (!press(w, button))
            closeWindow(w);
    };
}

std::function<void(QWidget *)> pickDevice(const QString &address)
{
    return [address](QWidget *w) {
        if (!pick(w, address))
            closeWindow(w);
    };
}

std::vector<Step> steps()
{
    std::vector<Step> s;
    // Protocols
    s.push_back({QStringLiteral("RunProtocol"), QStringLiteral("btnOpenProtocol"),
                 {on("TDestinationForm", pickDevice(kBench2))}, 2000});
    s.push_back({QStringLiteral("NewProtocol"), QStringLiteral("btnNewProtocol"),
                 {on("", [](QWidget *w) { closeWindow(w); }), on("", answer(QStringLiteral("No")))}});
    s.push_back({QStringLiteral("EditProtocol"), QStringLiteral("btnEditProtocol"), {}});
    s.push_back({QStringLiteral("CopyProtocol"), QStringLiteral("btnCopyProtocol"), {}, 2500});
    s.push_back({QStringLiteral("LoadFromDisk"), QStringLiteral("btnLoadFromDisk"), {}, 2000});
    s.push_back({QStringLiteral("Navigate"), QStringLiteral("btnNavigate"), {}, 6000});
    s.push_back({QStringLiteral("FolderSecurity"), QStringLiteral("btnSetChangePW"),
                 {on("TDestinationForm", pickDevice(kBench2))}, 2000});
    // Toolbox
    s.push_back({QStringLiteral("InternetDownload"), QStringLiteral("btnWebProtocols"), {}, 1500});
    s.push_back({QStringLiteral("RS232Terminal"), QStringLiteral("btnTerminal"), {}});
    s.push_back({QStringLiteral("ViewDuvoLog"), QStringLiteral("btnDuvoLog"),
                 {on("TDestinationForm", pickDevice(kBench6))}, 2000});
    s.push_back({QStringLiteral("Reboot"), QStringLiteral("btnReboot"), {}});
    s.push_back({QStringLiteral("Power"), QStringLiteral("btnPower"), {}});
    s.push_back({QStringLiteral("SyncTime"), QStringLiteral("btnSyncTime"), {}});
    s.push_back({QStringLiteral("NameAndLocation"), QStringLiteral("btnNameandLocation"),
                 {on("TDestinationForm", pickDevice(kBench2))}, 2000});
    s.push_back({QStringLiteral("IPTool"), QStringLiteral("btnIPDuvo"), {on("", answer(QStringLiteral("OK")))}});
    s.push_back({QStringLiteral("Firewall"), QStringLiteral("btnFirewall"), {}});
    s.push_back({QStringLiteral("WindowsSearch"), QStringLiteral("btnWinSearch"),
                 {on("TFindFilesForm", [](QWidget *w) {
                     if (auto *named = w->findChild<QLineEdit *>(QStringLiteral("edtNamed")))
                         named->setText(QStringLiteral("*.SVP"));
                     press(w, QStringLiteral("btnFind"));
                     settle(1500);
                     g_driver->shoot(QStringLiteral("Find Files with results"));
                     closeWindow(w);
                 })}});
    // vDuvo
    s.push_back({QStringLiteral("SaveVDU"), QStringLiteral("btnCreateVDU"), {}, 2000});
    s.push_back({QStringLiteral("LoadVDU"), QStringLiteral("btnLoadVDU"), {}, 2000});
    // Maintenance
    s.push_back({QStringLiteral("FirmwareUpdate"), QStringLiteral("btnFirmwareUpdate"),
                 {on("", answer(QStringLiteral("OK")))}, 2000});
    s.push_back({QStringLiteral("FactoryDefault"), QStringLiteral("btnFormat"), {}});
    s.push_back({QStringLiteral("Clone"), QStringLiteral("btnClone"),
                 {on("TDestinationForm", pickDevice(kBench2)), on("TMultiSelForm", pickDevice(kBench7))}, 2500});
    // Options
    s.push_back({QStringLiteral("Database"), QStringLiteral("btnDataBase"),
                 {on("TDatabaseForm", openThenClose(QStringLiteral("btnSqlLite3")))}});
    s.push_back({QStringLiteral("ComputerInformation"), QStringLiteral("btnPCInformation"), {}, 2000});
    s.push_back({QStringLiteral("Preferences"), QStringLiteral("btnPreferences"), {}});
    // Below the device list
    s.push_back({QStringLiteral("DeviceLog"), QStringLiteral("btnDeviceLog"),
                 {on("THistoryForm", openThenClose(QStringLiteral("btnViewGraph")))}, 2000});
    s.push_back({QStringLiteral("DeviceStatus"), QStringLiteral("btnStatus"),
                 {on("TDestinationForm", pickDevice(kBench1))}, 4000});
    // The rescan question, then discovery, which ends by itself.
    s.push_back({QStringLiteral("DeviceList"), QStringLiteral("btnRefresh"),
                 {on("", answer(QStringLiteral("Yes"))), on("TDiscoverForm", [](QWidget *w) {
                      QPointer<QWidget> p(w);
                      QElapsedTimer t;
                      t.start();
                      while (p && p->isVisible() && t.elapsed() < 60000)
                          QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                  })},
                 1500});
    // The application menu
    Step menu{QStringLiteral("ApplicationMenu"), QString(), {}};
    menu.begin = [](DOzerAvirAded &form) {
        auto *b = form.findChild<QToolButton *>(QStringLiteral("AdvPreviewMenu1"));
        if (!b || !b->menu())
            return;
        QMenu *m = b->menu();
        QTimer::singleShot(1200, m, [m] {
            g_driver->shoot(QStringLiteral("menu"));
            m->close();
        });
        b->showMenu();
    };
    s.push_back(menu);
    s.push_back({QStringLiteral("QuickGuide"), QStringLiteral("Contents1"), {}});
    s.push_back({QStringLiteral("SoftwareUpdates"), QStringLiteral("UpdateSoftware1"),
                 {on("", [](QWidget *w) {
                      press(w, QStringLiteral("Check for updates"));
                      if (!press(w, QStringLiteral("OK")))
                          closeWindow(w);
                  }),
                  on("", answer(QStringLiteral("OK")))}});
    s.push_back({QStringLiteral("About"), QStringLiteral("About1"), {on("TAboutForm", openThenClose(QStringLiteral("btnLegal")))}});
    // The main window at its minimum size: every ribbon page, then the run monitor on the
    // completed run held at its end, at its own size and at its least size.
    Step smallest{QStringLiteral("MinimumSize"), QString(), {}};
    smallest.begin = [](DOzerAvirAded &form) {
        form.resize(form.minimumSize());
        settle(800);
        QTabWidget *pager = form.AdvToolBarPager1;
        for (int i = 0; i < pager->count(); ++i) {
            pager->setCurrentIndex(i);
            settle(400);
            g_driver->shoot(QStringLiteral("ribbon page %1 at minimum size").arg(pager->tabText(i)));
        }
        pager->setCurrentIndex(0);
    };
    s.push_back(smallest);
    s.push_back({QStringLiteral("DeviceStatusAtMinimumSize"), QStringLiteral("btnStatus"),
                 {on("TDestinationForm", pickDevice(kBench6)), on("TDeviceStatusForm", [](QWidget *w) {
                      QPointer<QWidget> p(w);
                      w->resize(w->minimumSizeHint());
                      settle(1500);
                      if (!p)
                          return;
                      g_driver->shoot(QStringLiteral("run monitor at its least size"));
                      closeWindow(p);
                  })},
                 4000});
    // The main window maximised by the window manager, and back.
    Step maximised{QStringLiteral("Maximised"), QString(), {}};
    maximised.begin = [](DOzerAvirAded &form) {
        form.showMaximized();
        settle(1500);
        g_driver->shoot(QStringLiteral("main window maximised"));
        form.showNormal();
        form.resize(1010, 637);
        settle(800);
    };
    s.push_back(maximised);
    s.push_back({QStringLiteral("Exit"), QStringLiteral("actExit"), {on("", answer(QStringLiteral("Yes")))}});
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    duvo::DuvoApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: duvolook FOLDER\n");
        return 2;
    }
    duvo::QtPrompts prompts;
    duvo::PromptsScope promptsScope(&prompts);
    duvo::RegisterProtocolPrompts();
    LookShell shell;
    duvo::Shell::install(&shell);
    duvo::InstallShellWindows();

    SplashForm = new TSplashForm;
    SplashForm->show();
    QCoreApplication::processEvents();

    DOzerAvirAded mainForm;
    Driver driver(mainForm, QDir(args.at(1)).absolutePath());
    g_driver = &driver;
    // DUVO_LOOK_ONLY="Power,Clone" runs only the steps of these names.
    const QStringList only = qEnvironmentVariable("DUVO_LOOK_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (Step &step : steps())
        if (only.isEmpty() || only.contains(step.name) || step.name == QLatin1String("Exit"))
            driver.addStep(std::move(step));

    QEventLoop wait;
    QTimer::singleShot(duvo::StartupWaitMs(), &wait, &QEventLoop::quit);
    wait.exec();
    mainForm.show();
    app.exec();
    g_driver = nullptr;
    return 0;
}
