/*
 * Renders a small tag markup inside list and tree items. readMarkup() splits the text into
 * characters and tags. ItemMarkup::parse() turns that stream into lines of runs: text with bold
 * and point size, a picture, or an empty run that only carries an x position. size() and draw()
 * measure lines with the same measure(), and MarkupPlainText() reads the same markup without
 * pictures or fonts. ItemMarkupDelegate paints the display text as markup over an empty
 * style-drawn item, caches the last parse and the last size, and, under a QListWidget or
 * QTreeWidget, keeps each item's accessible text at the plain text.
 */
#include "common/forms/ItemMarkupDelegate.h"
#include "common/forms/DuvoPictures.h"

#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QTreeWidget>

namespace duvo {
namespace {

QString decodeEntities(QString text)
{
    // Without an '&' there is no entity, so the text comes back unchanged without five scans.
    if (!text.contains(u'&'))
        return text;
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    // &amp; is replaced last, so "&amp;lt;" becomes the literal "&lt;" and not "<". Unknown
    // entities stay as written.
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// The value of an attribute in a tag's inside text ("IMG SRC=\"x\" align=bottom").
QString attribute(QStringView tag, QLatin1String name)
{
    // The name is searched case-insensitively from at. A hit counts only when a blank comes before
    // it and an '=' follows after optional blanks. Example: for SRC in IMG SRC="a.png", p skips to
    // '=', then to the quote, and the value up to the closing quote is a.png. A hit inside
    // XSRC=... fails startsWord, and the search resumes one character later.
    qsizetype at = 0;
    while (at < tag.size()) {
        const qsizetype found = tag.indexOf(name, at, Qt::CaseInsensitive);
        if (found < 0)
            return {};
        qsizetype p = found + name.size();
        const bool startsWord = found > 0 && tag.at(found - 1).isSpace();
        while (p < tag.size() && tag.at(p).isSpace())
            ++p;
        if (!startsWord || p >= tag.size() || tag.at(p) != u'=') {
            at = found + 1;
            continue;
        }
        ++p;
        while (p < tag.size() && tag.at(p).isSpace())
            ++p;
        if (p < tag.size() && (tag.at(p) == u'"' || tag.at(p) == u'\'')) {
            const QChar quote = tag.at(p);
            const qsizetype end = tag.indexOf(quote, p + 1);
            // A quote that is never closed takes the value to the end of the tag.
            return tag.mid(p + 1, (end < 0 ? tag.size() : end) - p - 1).toString();
        }
        qsizetype end = p;
        // An unquoted value ends at the first blank, so align=bottom gives bottom.
        while (end < tag.size() && !tag.at(end).isSpace())
            ++end;
        return tag.mid(p, end - p).toString();
    }
    return {};
}

QFont runFont(const QFont &base, const ItemMarkup::Run &run)
{
    // A run that is not bold keeps the base font's weight. pointSize 0 means no FONT SIZE applies,
    // and the base size stays.
    QFont f = base;
    if (run.bold)
        f.setBold(true);
    if (run.pointSize > 0)
        f.setPointSize(run.pointSize);
    return f;
}

// Width and height of one line; ascent is the largest text ascent on it.
struct LineMetrics {
    int width = 0, height = 0, descent = 0;
};

LineMetrics measure(const ItemMarkup::Line &line, const QFont &base)
{
    // x follows the runs as they are drawn: a run with x >= 0 jumps to that position, so width is
    // the rightmost end reached, not the sum of the runs. Pictures add only height. Text keeps
    // ascent and descent apart, so the height is the larger of the tallest picture and the largest
    // ascent plus the largest descent.
    LineMetrics m;
    int x = 0, ascent = 0;
    for (const ItemMarkup::Run &run : line) {
        if (run.x >= 0)
            x = run.x;
        if (!run.picture.isNull()) {
            const QSize s = run.picture.deviceIndependentSize().toSize();
            x += s.width();
            m.height = std::max(m.height, s.height());
        } else if (!run.text.isEmpty()) {
            const QFontMetrics fm(runFont(base, run));
            x += fm.horizontalAdvance(run.text);
            ascent = std::max(ascent, fm.ascent());
            m.descent = std::max(m.descent, fm.descent());
        }
        m.width = std::max(m.width, x);
    }
    if (line.empty())
        ascent = QFontMetrics(base).ascent(), m.descent = QFontMetrics(base).descent();
    m.height = std::max(m.height, ascent + m.descent);
    return m;
}

// Reads a markup text in order: the characters between tags (a "<" without its ">" and all
// after it among them) are appended to text, and each tag goes to onTag with its name in upper
// case and its inside text. onTag finds in text what came before the tag.
template <typename OnTag>
void readMarkup(const QString &markup, QString &text, OnTag onTag)
{
    const qsizetype n = markup.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = markup.at(i);
        if (c != u'<') {
            text += c;
            ++i;
            continue;
        }
        const qsizetype close = markup.indexOf(u'>', i + 1);
        if (close < 0) {  // no tag after all: the rest is text
            text += QStringView(markup).mid(i);
            break;
        }
        // The inside of the tag is trimmed and its name runs to the first blank, then is
        // upper-cased. "< font size=3 >" gives the name FONT and the tag text "font size=3".
        const QStringView tag = QStringView(markup).mid(i + 1, close - i - 1).trimmed();
        i = close + 1;
        qsizetype nameEnd = 0;
        while (nameEnd < tag.size() && !tag.at(nameEnd).isSpace())
            ++nameEnd;
        onTag(tag.left(nameEnd).toString().toUpper(), tag);
    }
}

// Keeps the accessible text of every item of a view's model at the plain text of its markup.
// The model's signals are held while the text is written: it changes nothing that is drawn,
// and the view's item-changed handlers are the form's check-click rules.
class AccessibleItemNames : public QObject {
public:
    AccessibleItemNames(QAbstractItemModel *model, QObject *parent) : QObject(parent), FModel(model)
    {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &under, int first, int last) { nameRows(under, first, last); });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                    // An empty roles list means any role may have changed. Changes to other roles
                    // alone are ignored.
                    if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole))
                        return;
                    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                        for (int column = topLeft.column(); column <= bottomRight.column(); ++column)
                            name(FModel->index(row, column, topLeft.parent()));
                });
        // A reset names every top-level row again, and nameRows descends into their children.
        connect(model, &QAbstractItemModel::modelReset, this, [this] { nameRows({}, 0, FModel->rowCount() - 1); });
        nameRows({}, 0, model->rowCount() - 1);
    }

private:
    void nameRows(const QModelIndex &under, int first, int last)
    {
        // Children are reached through column 0 only, and the recursion covers a whole subtree
        // inserted under one row.
        const int columns = FModel->columnCount(under);
        for (int row = first; row <= last; ++row)
            for (int column = 0; column < columns; ++column) {
                const QModelIndex at = FModel->index(row, column, under);
                name(at);
                if (column == 0 && FModel->hasChildren(at))
                    nameRows(at, 0, FModel->rowCount(at) - 1);
            }
    }

    void name(const QModelIndex &at)
    {
        if (!at.isValid())
            return;
        const QString plain = MarkupPlainText(at.data(Qt::DisplayRole).toString());
        // Nothing is written when the stored text already matches.
        if (at.data(Qt::AccessibleTextRole).toString() == plain)
            return;
        // While the blocker lives, setData emits no dataChanged, so this object's own handler does
        // not run again for the write either.
        const QSignalBlocker quiet(FModel);
        FModel->setData(at, plain, Qt::AccessibleTextRole);
    }

    QAbstractItemModel *FModel;
};

} // namespace

QString MarkupPlainText(const QString &markup)
{
    // The parser's reading of the markup, without pictures or fonts.
    QStringList lines{QString()};
    QString text;
    const auto flush = [&] {
        lines.last() += decodeEntities(text);
        text.clear();
    };
    readMarkup(markup, text, [&](const QString &name, QStringView) {
        // Only BR matters here. Every other tag vanishes, and IMG adds no text.
        if (name == QLatin1String("BR")) {
            flush();
            lines << QString();
        }
    });
    flush();
    // Trailing empty lines left by closing BR tags are dropped, keeping at least one. "a<BR>b<BR>"
    // gives ["a","b",""], which becomes "a\nb".
    while (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(u'\n');
}

ItemMarkup ItemMarkup::parse(const QString &markup)
{
    ItemMarkup out;
    out.FLines.emplace_back();
    bool bold = false;
    std::vector<int> sizes;  // the <FONT SIZE> stack
    // The x of the last IND goes to the next run and is then reset to -1.
    int pendingX = -1;
    QString text;

    const auto flush = [&] {
        // Runs never carry empty text, so a tag with no text before it adds no run.
        if (text.isEmpty())
            return;
        Run run;
        run.text = decodeEntities(text);
        run.bold = bold;
        run.pointSize = sizes.empty() ? 0 : sizes.back();
        run.x = std::exchange(pendingX, -1);
        out.FLines.back().push_back(std::move(run));
        text.clear();
    };

    readMarkup(markup, text, [&](const QString &name, QStringView tag) {
        // Each tag listed here closes the text so far into one run with the state in force before
        // the tag. Any other tag is dropped without splitting the text.
        if (name == QLatin1String("B") || name == QLatin1String("/B") || name == QLatin1String("FONT") ||
            name == QLatin1String("/FONT") || name == QLatin1String("BR") || name == QLatin1String("IND") ||
            name == QLatin1String("IMG"))
            flush();
        if (name == QLatin1String("B")) {
            bold = true;
        } else if (name == QLatin1String("/B")) {
            bold = false;
        } else if (name == QLatin1String("FONT")) {
            bool ok = false;
            const int size = attribute(tag, QLatin1String("SIZE")).toInt(&ok);
            // A SIZE that is not a number or lies outside 1..72 repeats the enclosing size, so the
            // matching /FONT still pops exactly one level. Example: <FONT SIZE=12><FONT SIZE=x>
            // pushes 12, then 12 again.
            sizes.push_back(ok && size > 0 && size <= 72 ? size : (sizes.empty() ? 0 : sizes.back()));
        } else if (name == QLatin1String("/FONT")) {
            // A /FONT with an empty stack is ignored.
            if (!sizes.empty())
                sizes.pop_back();
        } else if (name == QLatin1String("BR")) {
            out.FLines.emplace_back();
            // An IND does not carry over a BR, so the new line starts at the left.
            pendingX = -1;
        } else if (name == QLatin1String("IND")) {
            bool ok = false;
            const int x = attribute(tag, QLatin1String("X")).toInt(&ok);
            // An X that is not a number or lies outside 0..4096 leaves the earlier pendingX as it
            // is.
            if (ok && x >= 0 && x <= 4096)
                pendingX = x;
        } else if (name == QLatin1String("IMG")) {
            Run run;
            // The indent is taken by the picture run even when MarkupPicture gives a null picture
            // and the run is not added.
            run.picture = MarkupPicture(attribute(tag, QLatin1String("SRC")));
            run.x = std::exchange(pendingX, -1);
            if (!run.picture.isNull())
                out.FLines.back().push_back(std::move(run));
        }
    });
    flush();
    if (pendingX >= 0) {  // an indent with nothing after it still takes its room
        Run run;
        run.x = pendingX;
        out.FLines.back().push_back(std::move(run));
    }
    // Trailing empty lines are dropped, but the line added at the start keeps FLines from ever
    // being empty.
    while (out.FLines.size() > 1 && out.FLines.back().empty())
        out.FLines.pop_back();
    return out;
}

QSize ItemMarkup::size(const QFont &base) const
{
    int width = 0, height = 0;
    for (const Line &line : FLines) {
        const LineMetrics m = measure(line, base);
        width = std::max(width, m.width);
        height += m.height;
    }
    return {width, height};
}

void ItemMarkup::draw(QPainter *painter, const QRect &rect, const QFont &base, const QColor &color) const
{
    painter->save();
    // IntersectClip keeps the view's own clip, and text wider than the item is cut at its edge.
    painter->setClipRect(rect, Qt::IntersectClip);
    painter->setPen(color);
    int top = rect.top();
    // A single line sits in the middle of the item; several lines stack from the top.
    if (FLines.size() == 1) {
        const int h = measure(FLines.front(), base).height;
        // Example: in a 20-pixel rect, a 14-pixel line starts 3 pixels down. A line taller than
        // the rect starts at the top, not above it.
        top = rect.top() + std::max(0, (rect.height() - h) / 2);
    }
    for (const Line &line : FLines) {
        const LineMetrics m = measure(line, base);
        const int bottom = top + m.height;
        // All text on a line shares one baseline set by the largest descent, while pictures stand
        // on the line's bottom.
        const int baseline = bottom - m.descent;
        int x = rect.left();
        for (const Run &run : line) {
            if (run.x >= 0)
                x = rect.left() + run.x;
            if (!run.picture.isNull()) {
                const QSize s = run.picture.deviceIndependentSize().toSize();
                painter->drawPixmap(QRect(QPoint(x, bottom - s.height()), s), run.picture);
                x += s.width();
            } else if (!run.text.isEmpty()) {
                const QFont f = runFont(base, run);
                painter->setFont(f);
                painter->drawText(QPoint(x, baseline), run.text);
                // x advances in the run's own font, matching measure().
                x += QFontMetrics(f).horizontalAdvance(run.text);
            }
        }
        top = bottom;
        // Lines that start below the item are neither measured nor drawn.
        if (top > rect.bottom())
            break;
    }
    painter->restore();
}

// ---- The delegate -------------------------------------------------------------------------

ItemMarkupDelegate::ItemMarkupDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    // Accessible names are kept only when the delegate's parent is a list or tree widget. The
    // helper is a child of the delegate and is destroyed with it.
    if (auto *list = qobject_cast<QListWidget *>(parent))
        new AccessibleItemNames(list->model(), this);
    else if (auto *tree = qobject_cast<QTreeWidget *>(parent))
        new AccessibleItemNames(tree->model(), this);
}

const ItemMarkup &ItemMarkupDelegate::parsed(const QString &markup) const
{
    // Painting asks for the same item several times in a row (size, then paint).
    if (markup != FLastText || FLastText.isNull()) {
        FLast = ItemMarkup::parse(markup);
        FLastText = markup;
        if (FLastText.isNull())
            FLastText = QLatin1String("");
    }
    return FLast;
}

QSize ItemMarkupDelegate::markupSize(const QString &markup, const QFont &font) const
{
    // The cache is keyed on text and font together, so the same markup in another font is measured
    // again. The parse comes through parsed() and shares its cache.
    if (markup != FSizeText || FSizeText.isNull() || font != FSizeFont) {
        FSize = parsed(markup).size(font);
        FSizeText = markup.isNull() ? QLatin1String("") : markup;
        FSizeFont = font;
    }
    return FSize;
}

void ItemMarkupDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The text is taken out of the option before the style draws, so the style paints the
    // background, selection, focus and check box but no plain text.
    const QString markup = opt.text;
    opt.text.clear();
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    QRect area = opt.rect.adjusted(2, 0, -2, 0);
    if (opt.features & QStyleOptionViewItem::HasCheckIndicator) {
        const QRect check = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
        // With a check box, the markup starts 5 pixels right of it instead of at the 2-pixel
        // margin.
        area.setLeft(check.right() + 5);
    }
    // Selected items use the highlighted-text colour, and disabled items use the disabled colour
    // group.
    const QColor color = opt.palette.color(opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                                           opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                              : QPalette::Text);
    parsed(markup).draw(painter, area, opt.font, color);
}

QSize ItemMarkupDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QSize markup = markupSize(opt.text, opt.font);
    // 4 covers the 2-pixel margins on both sides; a check box adds its indicator width plus 8.
    int extra = 4;
    if (opt.features & QStyleOptionViewItem::HasCheckIndicator) {
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        extra += style->pixelMetric(QStyle::PM_IndicatorWidth, &opt, widget) + 8;
    }
    // An FItemHeight above 0 replaces the markup's height plus 4 for every item.
    const int height = FItemHeight > 0 ? FItemHeight : markup.height() + 4;
    return {markup.width() + extra, height};
}

} // namespace duvo
