#pragma once
// How a window's constructor survives a failure while it fills itself: the filling runs inside
// LoadGuarded; an exception it throws shows a box under "Error" and, when the window keeps the
// flag, marks it as failed to load (its loadFailed()). Most callers open such a window all
// the same; a caller that must not open a window whose load failed opens it through
// ExecUnlessLoadFailed (below). Windows keep their own text and icon: most say
// "Error during loading operation!" with a warning icon, those that read a document, the
// database or the program's files say "Error during loading..." with an icon of their own.

#include "common/Prompts.h"

#include <QDialog>
#include <QString>

#include <exception>
#include <utility>

namespace duvo {

struct LoadFailureBox {
    QString text = QStringLiteral("Error during loading operation!");
    PromptIcon icon = PromptIcon::Warning;

    // "Error during loading..." with the given icon.
    static LoadFailureBox Brief(PromptIcon icon) { return {QStringLiteral("Error during loading..."), icon}; }
};

// The box alone (title "Error", Ok).
void ShowLoadFailure(const LoadFailureBox &box = {});

// Which exceptions a window's guard stops: the standard ones (any other passes on to the
// caller, as it would from any handler) or every one.
enum class LoadCatch { Standard, Any };

// Runs body; when it throws what Catch names, sets *loadFailed (when given) and shows box.
// True when body ran to its end. A body that returns early counts as having run.
template <LoadCatch Catch = LoadCatch::Standard, typename Body>
bool LoadGuarded(bool *loadFailed, const LoadFailureBox &box, Body &&body)
{
    try {
        std::forward<Body>(body)();
        return true;
    } catch (const std::exception &) {
    } catch (...) {
        if constexpr (Catch == LoadCatch::Standard)
            throw;
    }
    if (loadFailed)
        *loadFailed = true;
    ShowLoadFailure(box);
    return false;
}

template <LoadCatch Catch = LoadCatch::Standard, typename Body>
bool LoadGuarded(bool *loadFailed, Body &&body)
{
    return LoadGuarded<Catch>(loadFailed, LoadFailureBox{}, std::forward<Body>(body));
}

// Opens the window modally unless its load failed: exec()'s result, or QDialog::Rejected
// when the window stays closed.
template <typename Window>
int ExecUnlessLoadFailed(Window &window)
{
    return window.loadFailed() ? QDialog::Rejected : window.exec();
}

} // namespace duvo
