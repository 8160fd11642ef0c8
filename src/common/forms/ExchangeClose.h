#pragma once
// How a window with instrument clients answers a close (the close box, Escape, its Close or
// Cancel button) when one of its exchanges may be waiting in a nested loop below the click.
// The window declares its rules once; every close request goes through request().
//  - The stop routine aborts the window's client(s) (TcpClient::abort() is atomic), stops its
//    timers and sets its own flags; the handler that waits then sees the exchange aborted,
//    sends nothing more, shows no box and unwinds.
//  - Idle (no run, no command): the stop routine runs (unless stopWhenIdle is false) and the
//    window goes at once. Its exec() returns only after the waiting handler has unwound, and
//    the caller frees the window after exec().
//  - While the window's run goes on (running() true), what the request does is declared by
//    CloseDuringRun: stop now and close once the run has unwound; first a cancel request, then
//    stop; or refused until the run ends (a refused request may still cancel the run).
//  - During a command that talks to an instrument (a Command scope): the stop routine runs and
//    the window closes when the command ends.
//  - Once the window's work is over (letGo(), closeNow()), every request lets the window go.
// Every window uses it the same way:
//   void W::closeEvent(QCloseEvent *e) { if (FClose.request()) QDialog::closeEvent(e); else e->ignore(); }
//   void W::reject() { if (FClose.request()) QDialog::reject(); }

#include <functional>
#include <utility>

namespace duvo {

// What a close request does while the window's run goes on.
enum class CloseDuringRun {
    // The stop routine runs now; the window stays and closes itself once the run has unwound
    // (closeAsked(), closeIfAsked()).
    StopThenClose,
    // The first request of a run (after runStarted()) is the run's cancel request: the cancel
    // routine runs and the window stays. A later one is handled as StopThenClose.
    CancelFirst,
    // The window stays until the run ends; the cancel routine (if any) runs. closeAsked() tells
    // the run that a close was asked meanwhile; the run decides whether to carry it out.
    Refused,
};

class ExchangeClose {
public:
    struct Rules {
        std::function<void()> stop{};     // stops the exchanges (none: nothing to stop)
        std::function<bool()> running{};  // the window's run goes on (none: it has no run)
        CloseDuringRun duringRun = CloseDuringRun::StopThenClose;
        std::function<void()> cancel{};   // the run's cancel request (CancelFirst, Refused)
        std::function<void()> close{};    // closes the window without asking again
        bool stopWhenIdle = true;         // the stop routine also runs when nothing waits
    };

    explicit ExchangeClose(std::function<void()> stop, std::function<bool()> running = {})
        : FRules{.stop = std::move(stop), .running = std::move(running)}
    {
    }
    explicit ExchangeClose(Rules rules) : FRules(std::move(rules)) {}

    // A close request: true when the window may go now, false when it stays.
    bool request()
    {
        if (FLetGo)
            return true;
        if (FRules.running && FRules.running()) {
            switch (FRules.duringRun) {
            case CloseDuringRun::CancelFirst:
                if (FCancellable) {
                    FCancellable = false;
                    if (FRules.cancel)
                        FRules.cancel();
                    return false;
                }
                [[fallthrough]];
            case CloseDuringRun::StopThenClose:
                FAsked = true;
                runStop();
                return false;
            case CloseDuringRun::Refused:
                FAsked = true;
                if (FRules.cancel)
                    FRules.cancel();
                return false;
            }
        }
        if (FCommand) {
            FAsked = true;
            runStop();
            return false;
        }
        if (FRules.stopWhenIdle)
            runStop();
        return true;
    }

    // A close was asked while the run or a command went on.
    bool closeAsked() const { return FAsked; }
    // Reads and forgets a close asked meanwhile (a run that carries it out only on success).
    bool takeCloseAsked() { return std::exchange(FAsked, false); }

    // The run has started / ended: with CancelFirst, the first close request of a run is its
    // cancel request, until the run ends.
    void runStarted() { FCancellable = true; }
    void runEnded() { FCancellable = false; }

    // Around a command that talks to an instrument (commands do not nest); its end carries out
    // a close asked meanwhile.
    void commandStarted() { FCommand = true; }
    void commandEnded()
    {
        FCommand = false;
        closeIfAsked();
    }
    class Command {
    public:
        explicit Command(ExchangeClose &close) : FOwner(close) { FOwner.commandStarted(); }
        ~Command() { FOwner.commandEnded(); }
        Command(const Command &) = delete;
        Command &operator=(const Command &) = delete;

    private:
        ExchangeClose &FOwner;
    };

    // The window's work is over: every later request lets it go.
    void letGo() { FLetGo = true; }
    // Closes the window if a close was asked while it could not close.
    void closeIfAsked()
    {
        if (FAsked)
            closeNow();
    }
    // Closes the window without asking.
    void closeNow()
    {
        FLetGo = true;
        if (FRules.close)
            FRules.close();
    }

private:
    void runStop()
    {
        if (FRules.stop)
            FRules.stop();
    }

    Rules FRules;
    bool FAsked = false;
    bool FCancellable = false;
    bool FLetGo = false;
    bool FCommand = false;
};

} // namespace duvo
