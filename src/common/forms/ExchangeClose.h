#pragma once
// How a window with instrument clients answers a close (the close box, Escape, its Close or
// Cancel button) when one of its exchanges may be waiting in a nested loop below the click.
// Every request first runs the window's stop routine: it aborts the window's client(s)
// (TcpClient::abort() is atomic), stops its timers and sets its own flags; the handler that
// waits then sees the exchange aborted, sends nothing more, shows no box and unwinds.
//  - A window without a run of its own goes at once. Its exec() returns only after the waiting
//    handler has unwound, and the caller frees the window after exec().
//  - A window with a run (running() true) stays open: the run stops at its next check and the
//    window closes itself once the run has unwound, when closeAsked() says so.
// Both kinds use it the same way:
//   void W::closeEvent(QCloseEvent *e) { if (FClose.request()) QDialog::closeEvent(e); else e->ignore(); }
//   void W::reject() { if (FClose.request()) QDialog::reject(); }

#include <functional>
#include <utility>

namespace duvo {

class ExchangeClose {
public:
    explicit ExchangeClose(std::function<void()> stop, std::function<bool()> running = {})
        : FStop(std::move(stop)), FRunning(std::move(running))
    {
    }

    // A close request: stops the exchanges; true when the window may go now, false when its
    // run keeps it until the run has unwound.
    bool request()
    {
        FStop();
        if (FRunning && FRunning()) {
            FAsked = true;
            return false;
        }
        return true;
    }

    // A close was asked while the run went on: the run closes the window when it ends.
    bool closeAsked() const { return FAsked; }

private:
    std::function<void()> FStop;
    std::function<bool()> FRunning;
    bool FAsked = false;
};

} // namespace duvo
