#pragma once
// Acting on a modal window that the code under test opens with exec(): arm the watch first,
// then run the code. The watch polls every 10 ms for the next visible modal window of the
// class that was not there when it was armed and runs the action on it (from a timer, so the
// action may click, type and even open further modal windows).
//
// The wait is bounded: when no such window came within timeoutMs, or the window is still open
// timeoutMs after the action ran, the watch closes it (reject) and fails the running test. The
// default bound is far beyond what a window takes to come under the sanitizers on a busy
// machine; a watch that succeeds ends as soon as the window has come and gone.
//
//     auto watch = duvo::test::onNextModal<TPWForm>([](TPWForm *f) {
//         QTest::keyClicks(f->edtPW1, "ab12");
//         QTest::mouseClick(f->btnOk, Qt::LeftButton);
//     });
//     ops.CheckFolderPassword(ip, "DATA");
//     QVERIFY(watch->acted());

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>

namespace duvo::test {

class ModalWatch : public QObject {
public:
    using Matcher = std::function<QWidget *(const std::set<QWidget *> &seenBefore)>;

    ModalWatch(Matcher match, std::function<void(QWidget *)> action, int timeoutMs)
        : FMatch(std::move(match)), FAction(std::move(action)), FTimeoutMs(timeoutMs), FDeadline(timeoutMs)
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                FBefore.insert(w);
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] { poll(); });
        FTimer.start();
    }
    ~ModalWatch() override { FTimer.stop(); }

    // The action ran on a window of the class.
    bool acted() const { return FActed; }
    // The window was closed by the watch after its time ran out (and the test failed).
    bool timedOut() const { return FTimedOut; }
    // Runs the event loop until the watch has finished (acted and the window closed, or
    // timed out); false on time-out.
    bool wait()
    {
        while (FTimer.isActive())
            QTest::qWait(10);
        return !FTimedOut;
    }

private:
    void poll()
    {
        if (!FWindow) {
            if (FActed) {
                // The action closed the window: done.
                FTimer.stop();
                return;
            }
            QWidget *w = FMatch(FBefore);
            if (w) {
                FWindow = w;
                FActed = true;
                FDeadline = QDeadlineTimer(FTimeoutMs);
                FTimer.stop();   // the action may open nested loops; no second run meanwhile
                FAction(w);
                FTimer.start();
                return;
            }
            if (FDeadline.hasExpired()) {
                FTimer.stop();
                FTimedOut = true;
                QTest::qFail("no modal window of the expected class appeared in time", __FILE__, __LINE__);
            }
            return;
        }
        if (!FWindow->isVisible()) {
            FTimer.stop();
            return;
        }
        if (FDeadline.hasExpired()) {
            FTimer.stop();
            FTimedOut = true;
            if (auto *dialog = qobject_cast<QDialog *>(FWindow.data()))
                dialog->reject();
            else
                FWindow->close();
            QTest::qFail("the modal window was still open when the watch's time ran out", __FILE__, __LINE__);
        }
    }

    Matcher FMatch;
    std::function<void(QWidget *)> FAction;
    int FTimeoutMs;
    QDeadlineTimer FDeadline;
    QTimer FTimer;
    std::set<QWidget *> FBefore;
    QPointer<QWidget> FWindow;
    bool FActed = false;
    bool FTimedOut = false;
};

// A window that lists what it opened with once it is on screen (it has opening()) is ready
// for the user once that listing has ended; any other window as soon as it shows.
template <typename T>
bool readyForUser(const T &window)
{
    if constexpr (requires { window.opening(); })
        return !window.opening();
    else
        return true;
}

// Runs action on the next modal window of class T once it is ready for the user (see above)
// and ready(window) also holds (checked at each look). For an action that goes on to wait for the window's own work: the watch's timer
// fires inside whatever wait the window is in, and an action that started inside an exchange
// of the window and then waited for that exchange to end would wait for ever; ready() says
// the window is between its waits.
template <typename T>
std::unique_ptr<ModalWatch> onNextModalWhen(std::function<bool(T *)> ready, std::function<void(T *)> action,
                                            int timeoutMs = 30000)
{
    auto match = [ready](const std::set<QWidget *> &before) -> QWidget * {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            T *t = qobject_cast<T *>(w);
            if (t && w->isVisible() && w->isModal() && !before.count(w) && readyForUser(*t) && ready(t))
                return w;
        }
        return nullptr;
    };
    return std::make_unique<ModalWatch>(match, [action](QWidget *w) { action(static_cast<T *>(w)); }, timeoutMs);
}

// Runs action on the next modal window of class T (see the top of this file).
template <typename T>
std::unique_ptr<ModalWatch> onNextModal(std::function<void(T *)> action, int timeoutMs = 30000)
{
    return onNextModalWhen<T>([](T *) { return true; }, std::move(action), timeoutMs);
}

// Runs open(), which shows a window of class T with exec(), and action on that window from
// inside its modal loop once ready(window) holds; the window is closed when the action leaves
// it open. False when no window came, the watch ran out of time or a check failed (also one
// inside the action).
template <typename T>
bool inModalWhen(const std::function<void()> &open, const std::function<bool(T &)> &ready,
                 const std::function<void(T &)> &action)
{
    auto watch = onNextModalWhen<T>([&](T *window) { return ready(*window); }, [&](T *window) {
        action(*window);
        if (window->isVisible())
            window->close();
    });
    open();
    if (!watch->acted())
        watch->wait();
    return watch->acted() && !watch->timedOut() && !QTest::currentTestFailed();
}

// The same, acting as soon as the window is there.
//
//     QVERIFY(inModal<TCopyProtocolForm>([&] { form.exec(); }, [&](TCopyProtocolForm &f) {
//         QVERIFY(clickButton(&f, "btnCopyToTarget"));
//     }));
template <typename T>
bool inModal(const std::function<void()> &open, const std::function<void(T &)> &action)
{
    return inModalWhen<T>(open, [](T &) { return true; }, action);
}

// Runs the call; a modal window that comes up is recorded by its object name and closed.
// The watch ends 10 s after the call began.
inline QStringList modalWindowsDuring(const std::function<void()> &call)
{
    QStringList seen;
    QTimer poll;
    poll.setInterval(10);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            seen << w->objectName();
            w->close();
        } else if (clock.elapsed() > 10000) {
            poll.stop();
        }
    });
    poll.start();
    call();
    return seen;
}

} // namespace duvo::test
