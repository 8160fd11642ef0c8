#pragma once
// The main window's shared confirmation and notice dialog (TaskDialog1). The caller sets
// the fields and calls Execute(); the dialog is shown through the prompt service. Every use
// starts with no radio buttons left from the previous one, and Execute() empties the
// expanded text, both expand captions and the default button afterwards, so nothing leaks
// into the next use.

#include "common/Prompts.h"
#include "common/Questions.h"

namespace duvo {

class TaskDialog {
public:
    QString Title;
    QString Instruction;
    QString Content;
    QString ExpandedText;
    QString ExpandControlText;    // shown while expanded ("Click to hide")
    QString CollapsControlText;   // shown while collapsed ("Click to see more")
    bool Expanded = false;        // open with the expanded text shown
    PromptIcon Icon = PromptIcon::None;
    int CommonButtons = Ok;
    int DefaultButton = NoButton; // the button Enter presses (a question always states it)
    QStringList RadioButtons;
    int RadioButtonResult = -1;   // index chosen in the last Execute()

    // Clears the radio buttons, the expanded state and the default button; call before
    // setting up a new use.
    void Clear();
    // Shows the dialog; returns the button pressed.
    int Execute();

    // One whole use: clears the dialog, sets the texts (an expanded text comes with the
    // captions "Click to hide" / "Click to see more"; shown at once when `expanded`), shows it
    // and returns the button pressed.
    // For notices with one button; a question goes through Ask().
    int Show(int buttons, PromptIcon icon, const QString &title, const QString &instruction,
             const QString &content, const QString &expandedText = {}, bool expanded = false);

    // One whole use for a question of the table (Questions.h): clears the dialog, sets its
    // texts, buttons, radio buttons and default from the table, shows it and returns the
    // button pressed (the radio chosen is in RadioButtonResult).
    int Ask(Question question, const QStringList &args = {});
};

} // namespace duvo
