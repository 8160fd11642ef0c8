#pragma once
// A real X server of a test's own, for the tests that only a real one shows a fault in: Xvfb on
// the first free display of a range (a display whose lock file is there is taken; the display
// is ours once the lock file names our server, so tests that start at the same moment never
// share one), and a window manager (openbox) on it when one is installed. Started from main() before the
// application object, which then runs on the xcb platform; without Xvfb the test skips with
// the reason. The caller links xcb.
//
//     int main(int argc, char **argv)
//     {
//         XvfbDisplay display(190, 199);  // a test: if (!running()) QSKIP(whyNot().constData());
//         QApplication app(argc, argv);
//         ...

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <csignal>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char **environ;

namespace duvo::test {

class XvfbDisplay {
public:
    XvfbDisplay(int first, int last)
    {
        if (::access("/usr/bin/Xvfb", X_OK) != 0) {
            FWhyNot = QStringLiteral("Xvfb is not installed");
            return;
        }
        for (int n = first; n <= last && FXvfb <= 0; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            const std::string display = ":" + std::to_string(n);
            const char *args[] = {"Xvfb", display.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
                                  "-noreset", nullptr};
            pid_t pid = spawnQuiet("/usr/bin/Xvfb", args);
            if (pid <= 0)
                continue;
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            for (int i = 0; i < 400 && pid > 0; ++i) {  // up to 20 s on a busy machine
                if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                    pid = -1;  // it ended: the display was taken after all
                    break;
                }
                // Another server that took the display in the meantime has its own socket
                // there; ours owns the display only when the lock names it.
                if (lockHolder(n) == pid && QFile::exists(socket)) {
                    ::usleep(100000);
                    FXvfb = pid;
                    qputenv("DISPLAY", display.c_str());
                    qputenv("QT_QPA_PLATFORM", "xcb");
                    break;
                }
                ::usleep(50000);
            }
            if (FXvfb <= 0)
                stop(pid);
        }
        if (FXvfb <= 0)
            FWhyNot = QStringLiteral("no Xvfb display could be started on :%1 to :%2").arg(first).arg(last);
    }
    ~XvfbDisplay()
    {
        stop(FWindowManager);
        stop(FXvfb);
    }
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    bool running() const { return FXvfb > 0; }
    // A window manager runs on the display (it frames the windows).
    bool managed() const { return FWindowManager > 0; }
    QByteArray whyNot() const { return FWhyNot.toUtf8(); }

    // Starts openbox on the display when it is installed, and waits (up to 5 s) until it has
    // named itself on the root window.
    void startWindowManager()
    {
        if (!running() || ::access("/usr/bin/openbox", X_OK) != 0)
            return;
        const char *args[] = {"openbox", "--sm-disable", nullptr};
        FWindowManager = spawnQuiet("/usr/bin/openbox", args);
        for (int i = 0; i < 100 && FWindowManager > 0 && !rootHasProperty("_NET_SUPPORTING_WM_CHECK"); ++i)
            ::usleep(50000);
    }

private:
    static pid_t spawnQuiet(const char *path, const char *const *args)
    {
        pid_t pid = -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid, path, &actions, nullptr, const_cast<char **>(args), environ);
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    }

    // The process the display's lock file names (the server writes its pid there), or -1.
    static pid_t lockHolder(int display)
    {
        QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(display));
        if (!lock.open(QIODevice::ReadOnly))
            return -1;
        bool ok = false;
        const int pid = lock.read(32).trimmed().toInt(&ok);
        return ok && pid > 0 ? pid_t(pid) : -1;
    }

    static void stop(pid_t &pid)
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

public:
    // The 32-bit values of a root window property (the windows the window manager lists
    // there, such as _NET_CLIENT_LIST_STACKING from the bottom up or _NET_ACTIVE_WINDOW);
    // nullopt while the property is not there.
    static std::optional<QList<quint32>> rootValues(const char *name)
    {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        std::optional<QList<quint32>> values;
        if (!xcb_connection_has_error(c)) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            xcb_intern_atom_reply_t *atom =
                xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(strlen(name)), name), nullptr);
            if (atom && atom->atom != XCB_ATOM_NONE) {
                xcb_get_property_reply_t *p = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
                if (p && p->type != XCB_ATOM_NONE) {
                    values.emplace();
                    if (p->format == 32) {
                        const auto *v = static_cast<const quint32 *>(xcb_get_property_value(p));
                        for (int i = 0; i < xcb_get_property_value_length(p) / 4; ++i)
                            values->append(v[i]);
                    }
                }
                free(p);
            }
            free(atom);
        }
        xcb_disconnect(c);
        return values;
    }

private:
    // A root window property's presence: the window manager names itself there once it runs.
    static bool rootHasProperty(const char *name) { return rootValues(name).has_value(); }

    pid_t FXvfb = -1;
    pid_t FWindowManager = -1;
    QString FWhyNot;  // why the test skips
};

} // namespace duvo::test
