/*
 * Fills a PromptRequest from the dialog's public fields, hands it to Prompts::instance().ask(),
 * copies back the chosen radio index and returns the pressed button. Show() and Ask() are the two
 * whole uses: each calls Clear(), sets the fields (Show from its arguments, Ask from the question
 * table through QuestionRequest), and ends in Execute().
 */
#include "common/TaskDialog.h"

namespace duvo {

void TaskDialog::Clear()
{
    RadioButtons.clear();
    RadioButtonResult = -1;
    Expanded = false;
    DefaultButton = NoButton;
}

int TaskDialog::Execute()
{
    PromptRequest r;
    r.kind = PromptKind::Task;
    r.title = Title;
    r.instruction = Instruction;
    r.text = Content;
    r.expandedText = ExpandedText;
    r.expandControlText = ExpandControlText;
    r.collapseControlText = CollapsControlText;
    // The note opens shown only when there is one: Expanded with an empty ExpandedText is sent as
    // collapsed.
    r.expanded = Expanded && !ExpandedText.isEmpty();
    r.radioButtons = RadioButtons;
    r.icon = Icon;
    r.buttons = CommonButtons;
    r.defaultButton = DefaultButton;
    const PromptAnswer a = Prompts::instance().ask(r);
    // RadioButtonResult takes whatever index the answer carries; Clear() sets it back to -1 before
    // the next use.
    RadioButtonResult = a.radio;
    // Title, Content, Icon, buttons and radio buttons stay set after the call; only the expand
    // texts, the expanded state and the default are emptied here, and the radio buttons by
    // Clear().
    ExpandedText.clear();
    ExpandControlText.clear();
    CollapsControlText.clear();
    Expanded = false;
    DefaultButton = NoButton;
    return a.button;
}

int TaskDialog::Show(int buttons, PromptIcon icon, const QString &title, const QString &instruction,
                     const QString &content, const QString &expandedText, bool expanded)
{
    Clear();
    CommonButtons = buttons;
    Icon = icon;
    Title = title;
    Instruction = instruction;
    Content = content;
    ExpandedText = expandedText;
    if (!expandedText.isEmpty()) {
        ExpandControlText = QStringLiteral("Click to hide");
        CollapsControlText = QStringLiteral("Click to see more");
        Expanded = expanded;
    }
    return Execute();
}

int TaskDialog::Ask(Question question, const QStringList &args)
{
    Clear();
    const PromptRequest r = QuestionRequest(question, args);
    CommonButtons = r.buttons;
    DefaultButton = r.defaultButton;
    Icon = r.icon;
    Title = r.title;
    Instruction = r.instruction;
    Content = r.text;
    RadioButtons = r.radioButtons;
    ExpandedText = r.expandedText;
    ExpandControlText = r.expandControlText;
    CollapsControlText = r.collapseControlText;
    Expanded = r.expanded;
    return Execute();
}

} // namespace duvo
