#include "PrintPrompt.h"

#include "common/Prompts.h"

#include <QPrinter>

namespace duvo {

bool askPrinter(QPrinter &printer)
{
    PromptRequest r;
    r.kind = PromptKind::Print;
    r.title = QStringLiteral("Print");
    r.buttons = Ok | Cancel;
    r.printer = &printer;
    const PromptAnswer a = Prompts::instance().ask(r);
    if (a.button != Ok)
        return false;
    if (!a.value.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(a.value);
    }
    return true;
}

bool askPrintPreview(QPrinter &printer, const std::function<void(QPrinter &)> &paint)
{
    PromptRequest r;
    r.kind = PromptKind::PrintPreview;
    r.title = QStringLiteral("Print Preview");
    r.buttons = Ok | Cancel;
    r.printer = &printer;
    r.paint = paint;
    const PromptAnswer a = Prompts::instance().ask(r);
    if (a.button != Ok)
        return false;
    if (!a.value.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(a.value);
        paint(printer);
    }
    return true;
}

} // namespace duvo
