/*
 * Routes every box to one installed service, or to a built-in fallback that prints the request to
 * standard error and answers as Escape would. Each static wrapper fills a PromptRequest, passes it
 * to instance().ask() and reduces the answer to a button or an optional string. The free helpers
 * work on button masks: they pick the button Escape and Enter press, count and name buttons, and
 * flatten and shorten quoted text for boxes.
 */
#include "common/Prompts.h"

#include <cstdio>

namespace duvo {

namespace {

class FallbackPrompts final : public Prompts {
public:
    PromptAnswer ask(const PromptRequest &request) override
    {
        std::fprintf(stderr, "[prompt] %s: %s\n", qPrintable(request.title), qPrintable(request.text));
        PromptAnswer a;
        // The fallback takes no real input, so it answers as Escape would: Yes|No gives No and Ok
        // alone gives Ok.
        a.button = promptEscapeButton(request.buttons);
        return a;
    }
};

FallbackPrompts &fallback()
{
    // Built on first use and kept for the program, so instance() always has a service to return.
    static FallbackPrompts f;
    return f;
}

// Null until install() is called; installing nullptr brings back the fallback.
Prompts *g_current = nullptr;

} // namespace

Prompts &Prompts::instance()
{
    return g_current ? *g_current : fallback();
}

Prompts *Prompts::install(Prompts *service)
{
    Prompts *previous = g_current;
    g_current = service;
    return previous;
}

int Prompts::message(const QString &text, const QString &title, int buttons, PromptIcon icon)
{
    PromptRequest r;
    r.kind = PromptKind::Message;
    r.text = text;
    r.title = title;
    r.buttons = buttons;
    r.icon = icon;
    return instance().ask(r).button;
}

static std::optional<QString> askPath(PromptKind kind, const QString &title, const QString &directory,
                                      const QString &filter, const QString &defaultName,
                                      const QString &defaultSuffix = {})
{
    PromptRequest r;
    r.kind = kind;
    r.title = title;
    r.directory = directory;
    r.filter = filter;
    r.defaultName = defaultName;
    r.defaultSuffix = defaultSuffix;
    r.buttons = Ok | Cancel;
    const PromptAnswer a = Prompts::instance().ask(r);
    // An accepted dialog with an empty path counts as cancelled, so callers never get an empty
    // path; input() below keeps empty text on Ok.
    if (a.button != Ok || a.value.isEmpty())
        return std::nullopt;
    return a.value;
}

std::optional<QString> Prompts::openFile(const QString &title, const QString &directory, const QString &filter)
{
    return askPath(PromptKind::OpenFile, title, directory, filter, {});
}

std::optional<QString> Prompts::saveFile(const QString &title, const QString &directory,
                                         const QString &filter, const QString &defaultName,
                                         const QString &defaultSuffix)
{
    return askPath(PromptKind::SaveFile, title, directory, filter, defaultName, defaultSuffix);
}

std::optional<QString> Prompts::folder(const QString &title, const QString &directory)
{
    return askPath(PromptKind::Folder, title, directory, {}, {});
}

std::optional<QString> Prompts::input(const QString &title, const QString &label,
                                      const QString &defaultValue, bool password)
{
    PromptRequest r;
    r.kind = PromptKind::Input;
    r.title = title;
    r.text = label;
    r.defaultValue = defaultValue;
    r.password = password;
    r.buttons = Ok | Cancel;
    const PromptAnswer a = instance().ask(r);
    if (a.button != Ok)
        return std::nullopt;
    return a.value;
}

int promptEscapeButton(int buttons)
{
    // Preference order first: Yes|No gives No and Ok|Cancel gives Cancel.
    for (const int b : {No, Cancel, Close, Ok})
        if (buttons & b)
            return b;
    // A mask with none of those takes its lowest set button, so Yes|Retry gives Yes; a mask of 0,
    // or only bits above Close, falls through to Ok.
    for (int b = 1; b <= Close; b <<= 1)
        if (buttons & b)
            return b;
    return Ok;
}

// Counts only the eight bits from Ok to Close; higher bits are ignored.
static int buttonCount(int buttons)
{
    int n = 0;
    for (int b = 1; b <= Close; b <<= 1)
        if (buttons & b)
            ++n;
    return n;
}

int promptDefaultButton(const PromptRequest &request)
{
    // A request with no buttons is treated as a box with Ok alone.
    const int buttons = request.buttons ? request.buttons : Ok;
    // The stated default counts only if it is a single button that the box has; for example,
    // Yes|No as a default, or Retry on an Ok|Cancel box, falls back to the Escape answer.
    if (request.defaultButton != NoButton && buttonCount(request.defaultButton) == 1 && (buttons & request.defaultButton))
        return request.defaultButton;
    return promptEscapeButton(buttons);
}

QString BoxQuote(const QString &text)
{
    QString line = text;
    for (QChar &c : line)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    if (line.size() <= BoxQuoteChars)
        return line;
    // The kept halves never end or start inside a surrogate pair.
    qsizetype head = (BoxQuoteChars - 1) / 2;
    qsizetype tail = BoxQuoteChars - 1 - head;
    // With BoxQuoteChars 64, head is 31 and tail 32, so the result is 31 + 1 + 32 = 64 characters;
    // a high surrogate at the end of the head, or a low surrogate at the start of the tail,
    // shortens that side by one.
    if (line.at(head - 1).isHighSurrogate())
        --head;
    if (line.at(line.size() - tail).isLowSurrogate())
        --tail;
    return line.left(head) + QChar(0x2026) + line.right(tail);
}

bool promptIsQuestion(const PromptRequest &request)
{
    // File, folder, input and print dialogs never count as questions, whatever their buttons.
    return (request.kind == PromptKind::Message || request.kind == PromptKind::Task) && buttonCount(request.buttons) > 1;
}

QString promptButtonName(int button)
{
    switch (button) {
    case Ok: return QStringLiteral("Ok");
    case Cancel: return QStringLiteral("Cancel");
    case Yes: return QStringLiteral("Yes");
    case No: return QStringLiteral("No");
    case Abort: return QStringLiteral("Abort");
    case Retry: return QStringLiteral("Retry");
    case Ignore: return QStringLiteral("Ignore");
    case Close: return QStringLiteral("Close");
    // A combined mask or NoButton has no single name.
    default: return QStringLiteral("None");
    }
}

} // namespace duvo
