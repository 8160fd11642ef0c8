/*
 * Serves each instrument of a simulated lab over TCP at its own address on CommandPort, with every
 * socket and timer driven by the lab's reactor. A listener per instrument accepts connections.
 * Each connection collects one request until it is complete XML, too large, idle for
 * IdleRequestMs, or closed by the peer. answer then passes the request to the instrument, logs it
 * and applies any fault the instrument asks for. onWritable sends the reply and any padding, and
 * finish closes, stays silent or resets. After a normal close, a pending power request turns the
 * instrument off or reboots its listener. start must run before instrumentAdded and syncListener
 * do anything.
 */
#include "duvosim/SimCommandServer.h"

#include <tinyxml.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace duvosim {

namespace {

// A request that has not closed its root after this much silence is answered as it stands.
constexpr int IdleRequestMs = 3000;
// Requests larger than this are answered at once (and the rest is not read).
constexpr size_t MaxRequestBytes = 16u << 20;
// A long reply's blanks go out in stretches of this size.
constexpr size_t PadChunkBytes = 64u << 10;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

// Decides whether the bytes so far hold one whole document: leading declarations, comments and
// doctypes are skipped, then the root's start tag is found. A self-closing root is complete at
// once. Otherwise the text must end with the root's matching end tag, and TinyXML must parse it
// without error.
bool SimCommandServer::requestComplete(const std::string &text)
{
    size_t i = 0;
    for (;;) {
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (text.compare(i, 2, "<?") == 0) {
            const size_t end = text.find("?>", i + 2);
            if (end == std::string::npos)
                return false;
            i = end + 2;
        } else if (text.compare(i, 4, "<!--") == 0) {
            const size_t end = text.find("-->", i + 4);
            if (end == std::string::npos)
                return false;
            i = end + 3;
        } else if (text.compare(i, 2, "<!") == 0) {
            const size_t end = text.find('>', i + 2);
            if (end == std::string::npos)
                return false;
            i = end + 1;
        } else {
            break;
        }
    }
    // Text that is empty or only prolog, or that starts with anything but a tag, is still
    // incomplete.
    if (i >= text.size() || text[i] != '<')
        return false;
    size_t n = i + 1;
    while (n < text.size() && !isSpace(text[n]) && text[n] != '/' && text[n] != '>')
        ++n;
    const std::string root = text.substr(i + 1, n - i - 1);
    if (root.empty())
        return false;
    // The end of the start tag, quotes respected.
    char quote = 0;
    size_t tagEnd = std::string::npos;
    // Quotes are tracked so that a '>' inside an attribute value, as in <Cmd x='a>b'>, does not
    // end the tag.
    for (size_t k = n; k < text.size(); ++k) {
        const char c = text[k];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            tagEnd = k;
            break;
        }
    }
    if (tagEnd == std::string::npos)
        return false;
    // For example "<Ping/>" is complete here without a parse.
    if (text[tagEnd - 1] == '/')
        return true;
    // The text must end with the root's end tag.
    size_t end = text.size();
    while (end > tagEnd && isSpace(text[end - 1]))
        --end;
    // A start tag with nothing after it, as in "<Cmd>", or trailing text that is not a tag, means
    // more is still to come.
    if (end == tagEnd + 1 || text[end - 1] != '>')
        return false;
    // Only the last end tag counts. Spaces before its '>' are allowed, so "</Cmd >" matches, but
    // "</Cmdx>" fails because 'x' is not a space.
    const size_t open = text.rfind("</", end - 1);
    if (open == std::string::npos || open <= tagEnd)
        return false;
    size_t k = open + 2;
    if (text.compare(k, root.size(), root) != 0)
        return false;
    k += root.size();
    while (k < end - 1 && isSpace(text[k]))
        ++k;
    if (k != end - 1)
        return false;
    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    return !doc.Error();
}

bool SimCommandServer::start(SimLab &lab, std::string &error)
{
    FLab = &lab;
    // FStarted is set before any listener opens. The first listener that fails stops the loop and
    // returns its error, and listeners opened before it stay open. Refusing instruments get none.
    FStarted = true;
    for (int k = 0; k < lab.count(); ++k)
        if (!lab.instrument(k).refusing() && !openListener(k, error))
            return false;
    return true;
}

void SimCommandServer::stop()
{
    // closeConnection erases the entry, so the loop always takes the first remaining one.
    while (!FConnections.empty())
        closeConnection(FConnections.begin()->first, false);
    for (auto &[k, l] : FListeners) {
        if (l.fd >= 0) {
            FLab->reactor().unwatch(l.fd);
            ::close(l.fd);
            l.fd = -1;
        }
        // A pending reboot timer is cancelled too, so it cannot reopen a listener after stop.
        if (l.rebootTimer)
            FLab->reactor().cancel(l.rebootTimer);
    }
    FListeners.clear();
    FStarted = false;
}

void SimCommandServer::instrumentAdded(SimInstrument &instrument)
{
    if (!FStarted)
        return;
    std::string error;
    if (!instrument.refusing())
        openListener(instrument.index(), error);
}

bool SimCommandServer::openListener(int k, std::string &error)
{
    // operator[] creates the entry on first use, and a listener already open is left as is, so
    // calling this twice is harmless.
    Listener &l = FListeners[k];
    if (l.fd >= 0)
        return true;
    const std::string address = FLab->address(k);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(CommandPort);
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        error = "bad address " + address;
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // SO_REUSEADDR lets a listener reopened after a reboot bind the same address while old
    // connections are still in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 256) != 0) {
        error = address + ":" + std::to_string(CommandPort) + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    l.fd = fd;
    FLab->reactor().watch(fd, POLLIN, [this, k](short) { onAccept(k); });
    return true;
}

void SimCommandServer::closeListener(int k)
{
    auto it = FListeners.find(k);
    if (it == FListeners.end() || it->second.fd < 0)
        return;
    FLab->reactor().unwatch(it->second.fd);
    ::close(it->second.fd);
    it->second.fd = -1;
}

void SimCommandServer::syncListener(int k)
{
    if (!FStarted || k < 0 || k >= FLab->count())
        return;
    // count() is checked first so that looking up an unknown instrument does not insert an entry.
    const bool rebooting = FListeners.count(k) && FListeners[k].rebooting;
    if (FLab->instrument(k).refusing() || rebooting) {
        closeListener(k);
    } else {
        std::string error;
        openListener(k, error);
    }
}

// While rebooting is set, syncListener keeps the listener closed. A second reboot cancels the
// first timer, so only the latest delay counts.
void SimCommandServer::reboot(int k, int ms)
{
    Listener &l = FListeners[k];
    l.rebooting = true;
    closeListener(k);
    if (l.rebootTimer)
        FLab->reactor().cancel(l.rebootTimer);
    l.rebootTimer = FLab->reactor().after(ms, [this, k] {
        Listener &l2 = FListeners[k];
        l2.rebooting = false;
        l2.rebootTimer = 0;
        syncListener(k);
    });
}

void SimCommandServer::onAccept(int k)
{
    auto it = FListeners.find(k);
    if (it == FListeners.end() || it->second.fd < 0)
        return;
    // Accepts until accept4 fails, normally with EAGAIN, so one readiness event takes in every
    // queued client.
    for (;;) {
        const int fd = ::accept4(it->second.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Callbacks capture the id, not the Connection, and look it up again, so they do nothing
        // once the connection is closed and erased.
        const uint64_t id = FNextId++;
        Connection &c = FConnections[id];
        c.fd = fd;
        c.instrument = k;
        c.id = id;
        FLab->countConnection(k);
        FLab->reactor().watch(fd, POLLIN, [this, id](short revents) {
            if (revents & (POLLIN | POLLHUP | POLLERR))
                onReadable(id);
            // onReadable may have closed the connection, so it is looked up again before writing.
            if (FConnections.count(id) && (revents & POLLOUT))
                onWritable(id);
        });
    }
}

void SimCommandServer::onReadable(uint64_t id)
{
    auto it = FConnections.find(id);
    if (it == FConnections.end())
        return;
    Connection &c = it->second;
    char buffer[65536];
    bool gotData = false;
    for (;;) {
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            // The socket is always drained, but bytes that arrive after the answer or beyond
            // MaxRequestBytes are dropped.
            if (!c.answered && c.in.size() < MaxRequestBytes)
                c.in.append(buffer, static_cast<size_t>(n));
            gotData = true;
            continue;
        }
        if (n == 0) {
            c.peerClosed = true;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        closeConnection(id, false);  // reset by the peer
        return;
    }
    if (!c.answered) {
        // A client that closes after sending something gets its partial request answered. A client
        // that closes having sent nothing is just closed.
        if (requestComplete(c.in) || c.in.size() >= MaxRequestBytes || (c.peerClosed && !c.in.empty())) {
            answer(c);
            return;
        }
        if (c.peerClosed) {
            closeConnection(id, false);
            return;
        }
        // The idle timer restarts only when data arrived. For example, bytes at 0 s and at 2 s
        // lead to an answer at 5 s if nothing more comes.
        if (gotData) {
            if (c.timer)
                FLab->reactor().cancel(c.timer);
            c.timer = FLab->reactor().after(IdleRequestMs, [this, id] {
                auto i2 = FConnections.find(id);
                if (i2 != FConnections.end() && !i2->second.answered) {
                    i2->second.timer = 0;
                    answer(i2->second);
                }
            });
        }
        return;
    }
    // Answered: the client closing ends a silent or finished connection, and a reply that
    // drips or never ends (nobody waits for it any more).
    if (c.peerClosed) {
        // A reply still being written in full is finished first by waiting for POLLOUT. A silent,
        // drained, dripping or endless one is closed at once.
        if (c.after == Connection::After::Silence || c.sent >= c.out.size() || c.dripMs > 0 || c.padEndless)
            closeConnection(id, false);
        else
            FLab->reactor().setEvents(c.fd, POLLOUT);  // finish writing, then close
    }
}

void SimCommandServer::answer(Connection &c)
{
    // Marking the connection answered first makes later bytes be dropped and stops the idle timer
    // from answering twice.
    c.answered = true;
    if (c.timer) {
        FLab->reactor().cancel(c.timer);
        c.timer = 0;
    }
    SimInstrument &instrument = FLab->instrument(c.instrument);
    SimResponse response = instrument.handleRequest(c.in);

    SimRequestLogEntry entry;
    entry.instrument = c.instrument;
    entry.connection = c.id;
    entry.time = std::chrono::system_clock::now();
    entry.steadyTime = std::chrono::steady_clock::now();
    entry.bytes = c.in;
    entry.command = response.command;
    entry.folder = response.folder;
    entry.file = response.file;
    // Every request is logged when it is answered, including faulted ones and ones the fault never
    // replies to.
    FLab->logRequest(std::move(entry));

    const uint64_t id = c.id;
    // The response is captured by value because act may run later from a timer, after this stack
    // frame is gone.
    auto act = [this, id, response]() {
        auto it = FConnections.find(id);
        if (it == FConnections.end())
            return;
        Connection &conn = it->second;
        conn.timer = 0;
        const std::string &reply = response.reply;
        if (!response.fault) {
            beginSend(conn, reply, Connection::After::Close);
            return;
        }
        switch (response.fault->kind) {
        case FaultKind::CloseWithoutReply:
            closeConnection(id, false);
            return;
        case FaultKind::ResetBeforeReply:
            closeConnection(id, true);
            return;
        case FaultKind::ResetMidReply:
            // Half is rounded down: a 101-byte reply sends its first 50 bytes.
            beginSend(conn, reply.substr(0, reply.size() / 2), Connection::After::Reset);
            return;
        case FaultKind::HalfReplyThenSilence:
            beginSend(conn, reply.substr(0, reply.size() / 2), Connection::After::Silence);
            return;
        case FaultKind::LongReply: {
            const size_t total = response.fault->replyBytes;
            // replyBytes is the total size including the reply, and 0 means blanks forever. For
            // example, total 200000 with a 1000-byte reply pads 199000 spaces, sent as 65536,
            // 65536, 65536 and 2392.
            conn.padEndless = total == 0;
            conn.padLeft = total > reply.size() ? total - reply.size() : 0;
            beginSend(conn, reply, Connection::After::Close);
            return;
        }
        case FaultKind::DripReply:
            // The drip interval is at least 1 ms.
            conn.dripMs = std::max(response.fault->dripMs, 1);
            beginSend(conn, reply, Connection::After::Close);
            return;
        default:
            beginSend(conn, reply, Connection::After::Close);
            return;
        }
    };
    const int delay = response.fault ? response.fault->delayMs : 0;
    // A delayed reply's timer is stored in c.timer, so closing the connection first cancels it.
    if (delay > 0)
        c.timer = FLab->reactor().after(delay, act);
    else
        act();
}

void SimCommandServer::beginSend(Connection &c, std::string bytes, Connection::After after)
{
    c.out = std::move(bytes);
    c.sent = 0;
    c.after = after;
    onWritable(c.id);
}

void SimCommandServer::onWritable(uint64_t id)
{
    auto it = FConnections.find(id);
    if (it == FConnections.end())
        return;
    Connection &c = it->second;
    if (!c.answered)
        return;
    for (;;) {
        if (c.sent >= c.out.size()) {
            if (!c.padEndless && c.padLeft == 0)
                break;
            // The next stretch of a long reply's blanks.
            const size_t stretch = c.padEndless ? PadChunkBytes : std::min(c.padLeft, PadChunkBytes);
            // Once the reply is sent, out is reused for each stretch of blanks.
            c.out.assign(stretch, ' ');
            c.sent = 0;
            if (!c.padEndless)
                c.padLeft -= stretch;
        }
        const size_t want = c.dripMs > 0 ? 1 : c.out.size() - c.sent;
        const ssize_t n = ::send(c.fd, c.out.data() + c.sent, want, MSG_NOSIGNAL);
        if (n > 0) {
            c.sent += static_cast<size_t>(n);
            if (c.dripMs > 0 && c.sent < c.out.size()) {
                // The next byte after the pause.
                FLab->reactor().setEvents(c.fd, POLLIN);
                c.timer = FLab->reactor().after(c.dripMs, [this, id] {
                    auto i2 = FConnections.find(id);
                    if (i2 == FConnections.end())
                        return;
                    i2->second.timer = 0;
                    onWritable(id);
                });
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // On a full socket buffer, writing resumes from onWritable once POLLOUT fires.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            FLab->reactor().setEvents(c.fd, POLLIN | POLLOUT);
            return;
        }
        closeConnection(id, false);
        return;
    }
    // Everything is out, so POLLOUT is no longer watched and finish decides what happens to the
    // socket.
    FLab->reactor().setEvents(c.fd, POLLIN);
    finish(id);
}

void SimCommandServer::finish(uint64_t id)
{
    // Callers reach this only for a connection that still exists, so operator[] finds it rather
    // than creating one.
    Connection &c = FConnections[id];
    switch (c.after) {
    case Connection::After::Close: {
        // The instrument index is copied before closeConnection erases c. The power request is
        // applied only after the reply has gone, so the client sees the reply before the listener
        // closes.
        const int k = c.instrument;
        closeConnection(id, false);
        applyPowerRequest(k);
        return;
    }
    case Connection::After::Silence:
        return;  // stays open until the client gives up
    case Connection::After::Reset: {
        // Let the half reply leave the send queue before the reset, so it reaches the client.
        int queued = 0;
        // SIOCOUTQ reports bytes not yet sent. The check repeats every 2 ms until the queue is
        // empty, then the reset follows 20 ms later.
        if (::ioctl(c.fd, SIOCOUTQ, &queued) == 0 && queued > 0) {
            c.timer = FLab->reactor().after(2, [this, id] {
                if (FConnections.count(id))
                    finish(id);
            });
            return;
        }
        c.timer = FLab->reactor().after(20, [this, id] {
            if (FConnections.count(id))
                closeConnection(id, true);
        });
        return;
    }
    }
}

void SimCommandServer::applyPowerRequest(int k)
{
    SimInstrument &instrument = FLab->instrument(k);
    const std::string request = instrument.takePowerRequest();
    // Any other value leaves the instrument as it is. "Off" lets syncListener settle the listener
    // from the instrument's new state, and "On" closes it for the lab's reboot time.
    if (request == "Off") {
        instrument.setPoweredOff(true);
        syncListener(k);
    } else if (request == "On") {
        reboot(k, FLab->rebootMs());
    }
}

void SimCommandServer::closeConnection(uint64_t id, bool reset)
{
    auto it = FConnections.find(id);
    if (it == FConnections.end())
        return;
    Connection &c = it->second;
    if (c.timer)
        FLab->reactor().cancel(c.timer);
    FLab->reactor().unwatch(c.fd);
    // A linger of zero seconds makes close send a reset instead of an orderly FIN, which
    // shutdown(SHUT_WR) sends otherwise.
    if (reset) {
        linger lg{1, 0};
        ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    } else {
        ::shutdown(c.fd, SHUT_WR);
    }
    ::close(c.fd);
    FConnections.erase(it);
}

} // namespace duvosim
