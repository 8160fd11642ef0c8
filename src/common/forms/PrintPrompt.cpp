#include "PrintPrompt.h"

#include "common/Prompts.h"

#include <QPrinter>

namespace duvo {

namespace {

// Asks for the print dialog or the print preview; true when the user accepted it. An answer
// that names a path makes the printer write that PDF file (toPdf then says so).
bool askPrinting(PromptKind kind, const QString &title, QPrinter &printer,
                 const std::function<void(QPrinter &)> &paint, bool &toPdf)
{
    PromptRequest r;
    r.kind = kind;
    r.title = title;
    r.buttons = Ok | Cancel;
    r.printer = &printer;
    r.paint = paint;
    const PromptAnswer a = Prompts::instance().ask(r);
    toPdf = false;
    if (a.button != Ok)
        return false;
    if (!a.value.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(a.value);
        toPdf = true;
    }
    return true;
}

} // namespace

bool askPrinter(QPrinter &printer)
{
    bool toPdf = false;
    return askPrinting(PromptKind::Print, QStringLiteral("Print"), printer, {}, toPdf);
}

bool askPrintPreview(QPrinter &printer, const std::function<void(QPrinter &)> &paint)
{
    bool toPdf = false;
    if (!askPrinting(PromptKind::PrintPreview, QStringLiteral("Print Preview"), printer, paint, toPdf))
        return false;
    // The preview has printed what the user printed from it; a PDF file named in the answer
    // is printed here.
    if (toPdf)
        paint(printer);
    return true;
}

} // namespace duvo
