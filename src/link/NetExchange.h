#pragma once
// The instrument command exchange: one request over a new TCP connection to port 62751, the
// reply read until the instrument closes the connection in order. What arrives is bounded: a
// reply longer than MaxReplyBytes, or one that has not ended when the time-out has passed since
// the exchange began, ends the exchange as a failure, however the bytes trickle in.
//
// Built on a non-blocking POSIX socket polled in short slices, because the end of a reply is
// the orderly close (recv() returning 0) and a reset (ECONNRESET) is a failure; every network
// error is a failed exchange, never an exception. On the thread of the application object the
// exchange keeps processing pending events while it waits, so timers and clicks still run; on
// any other thread it only waits.

#include <QString>
#include <atomic>
#include <cstdint>
#include <string>

// The TCP port of an instrument's command server.
constexpr uint16_t InstrumentTcpPort = 62751;
// The longest an exchange lasts, in milliseconds (three minutes): connecting, writing the
// request and reading the whole reply together, not each wait on its own.
constexpr int InstrumentTimeout = 180000;
// The longest reply accepted, in bytes (4 MiB). The largest replies an instrument sends are a
// protocol (GetProtocol: at most 99 records of about 410 bytes, about 64 KB once the document is
// escaped inside the reply), a folder's file list (DirFiles: 40 names of 8 characters, under
// 2 KB) and the log of the last run (GetProtocolLog: six short texts per event, about 600 bytes
// each, so room for some 7000 events). A reply past the bound is no instrument's.
constexpr size_t MaxReplyBytes = size_t(4) << 20;

// Why the last exchange of a client ended the way it did.
enum class ExchangeOutcome {
    Completed,      // the instrument closed the connection in order
    Busy,           // the client was still waiting for another exchange
    BadHost,        // the host text is not a dotted IPv4 address
    ConnectFailed,  // refused, unreachable or another error at connect
    ConnectTimeout,
    WriteFailed,
    ReadTimeout,    // the reply had not ended when the time-out was over
    TooLarge,       // the reply went past MaxReplyBytes
    Reset,          // the connection was reset (or another socket error) while reading
    Aborted,        // the client's abort() ended it (or refused it) before the reply came
};

// The client a window owns for its exchanges (one at a time). Holds the time-out and whether
// pending events are also processed after every block of reply data; nothing else carries over
// between exchanges.
class TcpClient {
public:
    TcpClient() = default;
    TcpClient(const TcpClient &) = delete;
    TcpClient &operator=(const TcpClient &) = delete;

    // The longest an exchange lasts; the product uses InstrumentTimeout, tests set less.
    void setTimeout(int ms) { FTimeout = ms; }
    int timeout() const { return FTimeout; }
    // The port connected to; InstrumentTcpPort unless a test points it elsewhere.
    void setPort(uint16_t port) { FPort = port; }
    uint16_t port() const { return FPort; }
    // Also process pending events after each block of reply data received.
    void setProcessEventsPerBlock(bool on) { FEventsPerBlock = on; }
    bool processEventsPerBlock() const { return FEventsPerBlock; }

    // True while an exchange waits on this client.
    bool busy() const { return FBusy.load(); }

    // Stops the exchange in flight within a slice of the wait (well under 100 ms) and refuses
    // every later one at once, until resetAbort(): a window that closes while an exchange
    // waits calls it, and nothing more goes out on this client. Safe from any thread.
    void abort() { FAborted.store(true); }
    void resetAbort() { FAborted.store(false); }
    bool aborted() const { return FAborted.load(); }
    ExchangeOutcome lastOutcome() const { return FLastOutcome; }
    // errno of the last failure (0 when none), for the logs.
    int lastErrno() const { return FLastErrno; }

private:
    friend bool SendNetCommand(TcpClient &, const std::string &, const std::string &, std::string &);
    int FTimeout = InstrumentTimeout;
    uint16_t FPort = InstrumentTcpPort;
    bool FEventsPerBlock = false;
    std::atomic<bool> FBusy{false};
    std::atomic<bool> FAborted{false};
    ExchangeOutcome FLastOutcome = ExchangeOutcome::Completed;
    int FLastErrno = 0;
};

// Sends the request unchanged (no terminator) to host:port of the client and reads the reply
// until the instrument's orderly close. Returns true only then, and only when the reply stayed
// within MaxReplyBytes and the whole exchange within the client's time-out; the reply holds
// what was received (also after a failure, when callers must not use it), never more than
// MaxReplyBytes. An exchange begun while the client still waits fails at once without
// connecting. Never throws for network errors.
bool SendNetCommand(TcpClient &client, const std::string &host, const std::string &request,
                    std::string &reply);

QString exchangeOutcomeName(ExchangeOutcome outcome);
