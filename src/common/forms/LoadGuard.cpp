/*
 * Shows the box LoadGuarded raises when a window's filling throws.
 */
#include "common/forms/LoadGuard.h"

namespace duvo {

void ShowLoadFailure(const LoadFailureBox &box)
{
    Prompts::message(box.text, QStringLiteral("Error"), Ok, box.icon);
}

} // namespace duvo
