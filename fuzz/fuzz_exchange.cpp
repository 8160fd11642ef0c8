// The exchange's reply transport (SendNetCommand) against a peer on 127.0.0.1 that answers as
// the input says. The input is the peer's script: the first byte picks how the reply ends
// (0 the orderly close, 1 a reset, 2 silence until the client gives up), then up to 256 steps:
//   0 L bytes...   L literal bytes of reply, in one send
//   1 a b f        a run of bytes counting up from f: (a<<8 | b) bytes, or for a of 0xF0 and
//                  more ((a & 0x0F)<<8 | b) x 4 KiB (up to 16 MiB, past the bound)
//   2 p            a pause of (p % 4) x 100 us (the next bytes go in another segment)
//   3              the reply ends here
// Whatever arrives, the reply held never passes MaxReplyBytes (neither its length nor its
// room), it is a prefix of what the peer sent, and the exchange succeeds exactly when the peer
// closed in order after a reply within the bound, with that reply whole. A silent peer ends
// the exchange at the client's time-out, however the bytes before the silence were split.
#include "link/NetExchange.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

enum class Ending { Close, Reset, Silence };

struct Step {
    enum Kind { Bytes, Run, Pause } kind;
    std::string bytes;   // Bytes
    size_t length = 0;   // Run
    uint8_t from = 0;    // Run
    int pauseUs = 0;     // Pause
};

struct Script {
    Ending ending = Ending::Close;
    std::vector<Step> steps;
    size_t total = 0;        // bytes of the whole reply
    std::string expected;    // its first MaxReplyBytes + 1 bytes
};

// Byte i of a run counting up from f is uint8_t(f + i); runs are copied from this table.
uint8_t Pattern[512];

void fillRun(char *out, size_t n, uint8_t from, size_t offset)
{
    while (n > 0) {
        const size_t at = (from + offset) & 0xFF;
        const size_t k = std::min<size_t>(n, 256);
        std::memcpy(out, Pattern + at, k);
        out += k;
        offset += k;
        n -= k;
    }
}

Script parse(const uint8_t *data, size_t size)
{
    Script s;
    if (size == 0)
        return s;
    s.ending = Ending(data[0] % 3);
    size_t at = 1;
    auto expect = [&s](const char *p, size_t n) {  // literal bytes
        const size_t room = MaxReplyBytes + 1 - s.expected.size();
        s.expected.append(p, std::min(n, room));
        s.total += n;
    };
    while (at < size && s.steps.size() < 256) {
        const uint8_t op = data[at++] % 4;
        if (op == 3)
            break;
        Step step{Step::Pause, {}, 0, 0, 0};
        if (op == 0) {
            if (at >= size)
                break;
            const size_t want = data[at++];
            const size_t n = std::min(want, size - at);
            step.kind = Step::Bytes;
            step.bytes.assign(reinterpret_cast<const char *>(data + at), n);
            at += n;
            expect(step.bytes.data(), n);
        } else if (op == 1) {
            if (at + 3 > size)
                break;
            step.kind = Step::Run;
            const size_t a = data[at], b = data[at + 1];
            step.length = a >= 0xF0 ? (((a & 0x0F) << 8) | b) << 12 : (a << 8) | b;
            step.from = data[at + 2];
            at += 3;
            const size_t start = s.expected.size();
            s.expected.resize(start + std::min(step.length, MaxReplyBytes + 1 - start));
            fillRun(s.expected.data() + start, s.expected.size() - start, step.from, 0);
            s.total += step.length;
        } else {
            if (at >= size)
                break;
            step.pauseUs = data[at++] % 4 * 100;
        }
        s.steps.push_back(std::move(step));
    }
    return s;
}

int Listener = -1;
uint16_t Port = 0;

bool sendAll(int fd, const char *p, size_t n)
{
    while (n > 0) {
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0)
            return false;  // the client has gone (it took enough or gave up)
        p += k;
        n -= size_t(k);
    }
    return true;
}

// Waits up to ms for fd to be readable; false on a stop request or the time passing.
bool readable(int fd, int ms, const std::atomic<bool> &stop)
{
    for (int waited = 0; waited < ms; waited += 10) {
        if (stop.load())
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0)
            return true;
    }
    return false;
}

// The peer: takes the connection that brings this exchange's request, then plays the script.
void peer(const Script &s, const std::string &request, const std::atomic<bool> &stop)
{
    int fd = -1;
    for (;;) {
        if (!readable(Listener, 20000, stop))
            return;
        fd = ::accept(Listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        // Read the request whole, so closing sends no reset of its own. A connection left over
        // from an exchange that gave up before it was accepted brings another request (each
        // carries its input's number) or none: next.
        std::string got;
        char buffer[4096];
        while (got.size() < request.size() && readable(fd, 5000, stop)) {
            const ssize_t k = ::recv(fd, buffer, sizeof buffer, 0);
            if (k <= 0)
                break;
            got.append(buffer, size_t(k));
        }
        if (got == request)
            break;
        ::close(fd);
        if (stop.load())
            return;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    bool going = true;
    for (const Step &step : s.steps) {
        if (!going || stop.load())
            break;
        switch (step.kind) {
        case Step::Bytes:
            going = sendAll(fd, step.bytes.data(), step.bytes.size());
            break;
        case Step::Run: {
            std::string chunk;
            for (size_t done = 0; going && done < step.length; done += chunk.size()) {
                chunk.resize(std::min<size_t>(step.length - done, 65536));
                fillRun(chunk.data(), chunk.size(), step.from, done);
                going = sendAll(fd, chunk.data(), chunk.size());
            }
            break;
        }
        case Step::Pause:
            std::this_thread::sleep_for(std::chrono::microseconds(step.pauseUs));
            break;
        }
    }
    if (s.ending == Ending::Reset) {
        linger lg{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    } else if (s.ending == Ending::Silence) {
        // Silent until the client closes (or the stop after the exchange returned).
        char sink[4096];
        while (readable(fd, 20000, stop) && ::recv(fd, sink, sizeof sink, 0) > 0) {
        }
    }
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (Listener < 0 || ::bind(Listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
        || ::listen(Listener, 64) != 0 || ::getsockname(Listener, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        std::abort();
    Port = ntohs(a.sin_port);
    for (int i = 0; i < 512; ++i)
        Pattern[i] = uint8_t(i);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Script s = parse(data, size);
    static uint64_t number = 0;
    const std::string request = "<?xml version=\"1.0\" ?><CycleProtocol><GetStatus><Input>" + std::to_string(++number)
                                + "</Input></GetStatus></CycleProtocol>";
    // A silent peer is left at a short time-out; any other reply ends well within the long one.
    const int timeoutMs = s.ending == Ending::Silence ? 5 : 20000;
    std::atomic<bool> stop{false};
    std::thread server(peer, std::cref(s), std::cref(request), std::cref(stop));

    TcpClient client;
    client.setPort(Port);
    client.setTimeout(timeoutMs);
    std::string reply;
    const auto began = std::chrono::steady_clock::now();
    const bool ok = SendNetCommand(client, "127.0.0.1", request, reply);
    const auto took = std::chrono::steady_clock::now() - began;
    stop.store(true);
    server.join();

    const ExchangeOutcome outcome = client.lastOutcome();
    // A connection the machine could not make says nothing about the reply.
    if (outcome == ExchangeOutcome::ConnectFailed || outcome == ExchangeOutcome::ConnectTimeout)
        return 0;
    if (reply.size() > MaxReplyBytes || reply.capacity() > MaxReplyBytes)
        std::abort();
    if (s.expected.compare(0, reply.size(), reply) != 0)
        std::abort();  // not what the peer sent, in its order
    const bool withinBound = s.total <= MaxReplyBytes;
    if (ok != (s.ending == Ending::Close && withinBound))
        std::abort();
    if (ok && reply.size() != s.total)
        std::abort();
    if (!withinBound && s.ending == Ending::Close && outcome != ExchangeOutcome::TooLarge)
        std::abort();
    if (s.ending == Ending::Reset && outcome != ExchangeOutcome::Reset && outcome != ExchangeOutcome::TooLarge)
        std::abort();
    if (s.ending == Ending::Silence) {
        if (outcome != ExchangeOutcome::ReadTimeout && outcome != ExchangeOutcome::TooLarge)
            std::abort();
        // The time-out bounds the whole exchange, not the wait for each block.
        if (took > std::chrono::milliseconds(timeoutMs + 2000))
            std::abort();
    }
    return 0;
}
