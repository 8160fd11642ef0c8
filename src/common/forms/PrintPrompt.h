#pragma once

#include <functional>

class QPrinter;

namespace duvo {

// Shows the print dialog through the prompt service for `printer`. Returns true when the user
// accepted it; an answer that names a path makes the printer write that PDF file instead.
bool askPrinter(QPrinter &printer);

// Shows the print preview of what `paint` draws through the prompt service; the user prints
// from the preview onto `printer`. Returns true when the user printed; an answer that names a
// path prints into that PDF file.
bool askPrintPreview(QPrinter &printer, const std::function<void(QPrinter &)> &paint);

} // namespace duvo
