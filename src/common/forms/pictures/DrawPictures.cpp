// Draws the workstation's list and tree pictures at build time and writes them with the
// resource list that rcc compiles into the program:
//   PictureContainer2/<name>.png  the named pictures of the pickers and folder lists
//   DirImageList2/<n>.png         the numbered pictures of the trees and glow buttons
//   Icons/IPDuvo_<size>.png       IPDuvo's program icon, in the sizes a window system asks for
// The artwork is plain shapes, so no font (and no GUI application) is needed.
//   draw_pictures <output folder>

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Painter = std::function<void(QPainter &, int size)>;

// Dark grey edge for the outlines of the document, instrument, disk, sheets, clipboard, printer
// and network boxes.
const QColor Outline(60, 60, 60);

// Folder on a 16-unit grid. The tab goes first, from y 3 to 6, and the body starts at y 4.5 and
// covers its lower half, so 1.5 units of tab show above the body.
void folder(QPainter &p, int s, QColor body)
{
    // Each shape here counts in sixteenths of the size: u = 1 at 16 pixels and 1.5 at 24, so one
    // drawing scales to any size.
    const qreal u = s / 16.0;
    p.setPen(QPen(body.darker(160), u));
    p.setBrush(body.darker(115));
    p.drawRoundedRect(QRectF(1.5 * u, 3 * u, 6 * u, 3 * u), u, u);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(1.5 * u, 4.5 * u, 13 * u, 9.5 * u), u, u);
}

// Padlock badge in the lower right quarter, drawn over another picture (picture 16 puts it on a
// folder). The shackle is the upper half of an ellipse, angles in Qt's sixteenths of a degree. Its
// centre lies at y 6.8 + 5 / 2 = 9.3, so its ends meet the body's top edge.
void padlock(QPainter &p, int s)
{
    const qreal u = s / 16.0;
    p.setPen(QPen(QColor(90, 90, 90), 1.3 * u));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(9.3 * u, 6.8 * u, 4.4 * u, 5 * u), 0, 180 * 16);
    p.setPen(QPen(QColor(120, 80, 0), 0.8 * u));
    p.setBrush(QColor(240, 190, 40));
    p.drawRect(QRectF(8.5 * u, 9.3 * u, 6 * u, 5.2 * u));
    p.setBrush(QColor(90, 60, 0));
    p.setPen(Qt::NoPen);
    // Keyhole dot across the body's middle: 8.5 + 6 / 2 = 11.5.
    p.drawEllipse(QPointF(11.5 * u, 11.6 * u), 0.9 * u, 0.9 * u);
}

// Page with a folded top right corner: the outline cuts from (10, 1.5) to (13, 4.5), and a grey
// triangle fills the fold.
void document(QPainter &p, int s)
{
    const qreal u = s / 16.0;
    QPainterPath page;
    page.moveTo(3 * u, 1.5 * u);
    page.lineTo(10 * u, 1.5 * u);
    page.lineTo(13 * u, 4.5 * u);
    page.lineTo(13 * u, 14.5 * u);
    page.lineTo(3 * u, 14.5 * u);
    page.closeSubpath();
    p.setPen(QPen(Outline, 0.8 * u));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(QColor(210, 210, 210));
    QPainterPath corner;
    corner.moveTo(10 * u, 1.5 * u);
    corner.lineTo(10 * u, 4.5 * u);
    corner.lineTo(13 * u, 4.5 * u);
    corner.closeSubpath();
    p.drawPath(corner);
    p.setPen(QPen(QColor(70, 110, 190), 0.9 * u));
    // Four text lines at y 7, 9, 11 and 13.
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(5 * u, (7 + 2 * i) * u), QPointF(11 * u, (7 + 2 * i) * u));
}

// A thermal cycler seen from the front: lid, body, block of wells and a status light.
void instrument(QPainter &p, int s, QColor body, int wellColumns, int wellRows, QColor light)
{
    // This one uses a 24-unit grid, so at 24 pixels a unit is one pixel. The lighter lid goes
    // first and the body overlaps its lower edge: the lid reaches y 8 and the body starts at y 7.
    const qreal u = s / 24.0;
    p.setPen(QPen(Outline, 0.9 * u));
    p.setBrush(body.lighter(130));
    p.drawRoundedRect(QRectF(2 * u, 2 * u, 20 * u, 6 * u), 2 * u, 2 * u);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(1.5 * u, 7 * u, 21 * u, 15 * u), 2 * u, 2 * u);
    p.setBrush(QColor(230, 232, 236));
    const QRectF block(4 * u, 9.5 * u, 12 * u, 10 * u);
    p.drawRect(block);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 100, 120));
    // Wells sit at the centres of an even grid over the 12 by 10 block. With 3 columns and 2 rows
    // the pitch is 4 by 5 units and the radius 0.32 × 4 = 1.28. With 6 by 4 the pitch is 2 by 2.5
    // and the radius 0.64. A diameter of 0.64 of the smaller pitch keeps wells apart.
    const qreal dx = block.width() / wellColumns, dy = block.height() / wellRows;
    const qreal r = std::min(dx, dy) * 0.32;
    for (int c = 0; c < wellColumns; ++c)
        for (int w = 0; w < wellRows; ++w)
            p.drawEllipse(QPointF(block.left() + dx * (c + 0.5), block.top() + dy * (w + 0.5)), r, r);
    p.setBrush(light);
    p.setPen(QPen(light.darker(150), 0.6 * u));
    // Status light to the right of the block, its rim a darker shade of the light.
    p.drawEllipse(QPointF(19 * u, 12 * u), 1.6 * u, 1.6 * u);
}

// Block arrow with a 7-unit shaft and a 5-unit head. The left one mirrors the right about x = 8 (2
// with 14, 9 with 7).
void arrow(QPainter &p, int s, QColor c, bool right)
{
    const qreal u = s / 16.0;
    QPainterPath a;
    const qreal x0 = right ? 2 * u : 14 * u, x1 = right ? 9 * u : 7 * u, x2 = right ? 14 * u : 2 * u;
    // The outline runs tail top, shoulder, head top at y 3, tip at y 8 and head bottom at y 13,
    // then back along the shaft's lower edge at y 10.
    a.moveTo(x0, 6 * u);
    a.lineTo(x1, 6 * u);
    a.lineTo(x1, 3 * u);
    a.lineTo(x2, 8 * u);
    a.lineTo(x1, 13 * u);
    a.lineTo(x1, 10 * u);
    a.lineTo(x0, 10 * u);
    a.closeSubpath();
    p.setPen(QPen(c.darker(150), 0.8 * u));
    p.setBrush(c);
    p.drawPath(a);
}

// The handle goes first, so the lens and its rim are painted over its inner end.
void magnifier(QPainter &p, int s)
{
    const qreal u = s / 16.0;
    p.setPen(QPen(QColor(80, 80, 80), 2 * u, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10 * u, 10 * u), QPointF(14 * u, 14 * u));
    p.setPen(QPen(QColor(50, 90, 160), 1.5 * u));
    p.setBrush(QColor(200, 225, 255));
    p.drawEllipse(QPointF(6.5 * u, 6.5 * u), 4.5 * u, 4.5 * u);
}

// Key lying flat: a round bow with a white hole on the left, a shaft to the right and one bit
// hanging below it near the tip.
void key(QPainter &p, int s)
{
    const qreal u = s / 16.0;
    p.setPen(QPen(QColor(120, 80, 0), 0.8 * u));
    p.setBrush(QColor(240, 190, 40));
    p.drawEllipse(QPointF(5 * u, 8 * u), 3.5 * u, 3.5 * u);
    p.drawRect(QRectF(8 * u, 7 * u, 6.5 * u, 2 * u));
    p.drawRect(QRectF(12 * u, 9 * u, 1.5 * u, 2.5 * u));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(4.3 * u, 8 * u), 1.1 * u, 1.1 * u);
}

// Two strokes corner to corner over the middle 8 units; picture 4 draws them in red.
void cross(QPainter &p, int s, QColor c)
{
    const qreal u = s / 16.0;
    p.setPen(QPen(c, 2.5 * u, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4 * u, 4 * u), QPointF(12 * u, 12 * u));
    p.drawLine(QPointF(12 * u, 4 * u), QPointF(4 * u, 12 * u));
}

// Open check mark: a short stroke down to (6.5, 12) and a long one up to (13, 4). NoBrush keeps
// the open path from being filled as a triangle.
void tick(QPainter &p, int s)
{
    const qreal u = s / 16.0;
    p.setPen(QPen(QColor(40, 150, 60), 2.5 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath t;
    t.moveTo(3 * u, 8.5 * u);
    t.lineTo(6.5 * u, 12 * u);
    t.lineTo(13 * u, 4 * u);
    p.drawPath(t);
}

// Badge for the lower right, drawn over another picture (picture 2 puts it on a lighter folder): a
// circle of radius 4 around (11.5, 11.5) holding a white plus 4.4 units across.
void plus(QPainter &p, int s, QColor c)
{
    const qreal u = s / 16.0;
    p.setPen(QPen(c.darker(150), 0.8 * u));
    p.setBrush(c);
    p.drawEllipse(QPointF(11.5 * u, 11.5 * u), 4 * u, 4 * u);
    p.setPen(QPen(Qt::white, 1.6 * u));
    p.drawLine(QPointF(9.3 * u, 11.5 * u), QPointF(13.7 * u, 11.5 * u));
    p.drawLine(QPointF(11.5 * u, 9.3 * u), QPointF(11.5 * u, 13.7 * u));
}

// Disk square with a white rectangle at its top edge and a grey one at the bottom.
void disk(QPainter &p, int s)
{
    const qreal u = s / 16.0;
    p.setPen(QPen(Outline, 0.8 * u));
    p.setBrush(QColor(70, 100, 170));
    p.drawRoundedRect(QRectF(1.5 * u, 1.5 * u, 13 * u, 13 * u), u, u);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4 * u, 1.5 * u, 8 * u, 5 * u));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(4 * u, 9 * u, 8 * u, 5.5 * u));
}

// Circular arrow: the arc runs counter-clockwise from 30 degrees through 280, leaving an 80-degree
// gap. The * 16 is there because Qt counts arc angles in sixteenths.
void refresh(QPainter &p, int s)
{
    const qreal u = s / 16.0;
    p.setPen(QPen(QColor(40, 130, 60), 2 * u, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(3 * u, 3 * u, 10 * u, 10 * u), 30 * 16, 280 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 130, 60));
    QPainterPath head;
    // The head sits at the arc's 30-degree end, (8 + 5 cos 30, 8 − 5 sin 30) ≈ (12.3, 5.5) on the
    // circle of radius 5.
    head.moveTo(11 * u, 1.5 * u);
    head.lineTo(14.5 * u, 6 * u);
    head.lineTo(9.5 * u, 6.5 * u);
    head.closeSubpath();
    p.drawPath(head);
}

// Three boxes in a tree. The links come first: from the top box down to a bar at y 9, then on to
// the lower boxes at y 11. The boxes' outlines are then painted over the link ends.
void network(QPainter &p, int s)
{
    const qreal u = s / 16.0;
    p.setPen(QPen(QColor(80, 80, 80), 1.2 * u));
    p.drawLine(QPointF(8 * u, 5 * u), QPointF(8 * u, 9 * u));
    p.drawLine(QPointF(3 * u, 9 * u), QPointF(13 * u, 9 * u));
    p.drawLine(QPointF(3 * u, 9 * u), QPointF(3 * u, 11 * u));
    p.drawLine(QPointF(13 * u, 9 * u), QPointF(13 * u, 11 * u));
    p.setPen(QPen(Outline, 0.8 * u));
    p.setBrush(QColor(90, 140, 210));
    p.drawRect(QRectF(5 * u, 1 * u, 6 * u, 4 * u));
    p.drawRect(QRectF(0.5 * u, 11 * u, 5 * u, 4 * u));
    p.drawRect(QRectF(10.5 * u, 11 * u, 5 * u, 4 * u));
}

// Two sheets: a grey one behind, then a white one shifted 5 right and 3 down over it.
void copyPages(QPainter &p, int s)
{
    const qreal u = s / 16.0;
    p.setPen(QPen(Outline, 0.8 * u));
    p.setBrush(QColor(220, 220, 220));
    p.drawRect(QRectF(1.5 * u, 1.5 * u, 8 * u, 10 * u));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5 * u, 4.5 * u, 8 * u, 10 * u));
}

// Scissors: two blades crossing at the pivot, two round handles below.
void scissors(QPainter &p, int s)
{
    const qreal u = s / 16.0;
    p.setPen(QPen(QColor(90, 90, 100), 1.2 * u, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4.5 * u, 1.5 * u), QPointF(10 * u, 10 * u));
    p.drawLine(QPointF(11.5 * u, 1.5 * u), QPointF(6 * u, 10 * u));
    p.setPen(QPen(QColor(200, 50, 40), 1.3 * u));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(4.5 * u, 12 * u), 2.3 * u, 2.3 * u);
    p.drawEllipse(QPointF(11.5 * u, 12 * u), 2.3 * u, 2.3 * u);
}

// A clipboard with a sheet on it.
void clipboard(QPainter &p, int s)
{
    const qreal u = s / 16.0;
    p.setPen(QPen(Outline, 0.8 * u));
    p.setBrush(QColor(190, 140, 80));
    p.drawRoundedRect(QRectF(2.5 * u, 2.5 * u, 11 * u, 12.5 * u), 1.2 * u, 1.2 * u);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5 * u, 4.5 * u, 7 * u, 9 * u));
    p.setBrush(QColor(160, 160, 170));
    p.drawRoundedRect(QRectF(5.5 * u, 1 * u, 5 * u, 3 * u), 0.8 * u, 0.8 * u);
    p.setPen(QPen(QColor(150, 150, 150), 0.7 * u));
    // Three ruled lines on the sheet, at y 7, 9 and 11.
    for (qreal y : {7.0, 9.0, 11.0})
        p.drawLine(QPointF(5.8 * u, y * u), QPointF(10.2 * u, y * u));
}

// A printer with a sheet coming out of it.
void printer(QPainter &p, int s)
{
    const qreal u = s / 16.0;
    p.setPen(QPen(Outline, 0.8 * u));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5 * u, 1.5 * u, 7 * u, 5 * u));
    p.setBrush(QColor(170, 170, 180));
    p.drawRoundedRect(QRectF(1.5 * u, 6 * u, 13 * u, 6 * u), 1.2 * u, 1.2 * u);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5 * u, 10 * u, 7 * u, 4.5 * u));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 170, 80));
    p.drawEllipse(QPointF(12.3 * u, 8 * u), 0.8 * u, 0.8 * u);
}

// IPDuvo's icon: the network of a module and two instruments, in white on a blue tile.
void ipToolIcon(QPainter &p, int s)
{
    // A 32-unit grid here: u = 0.5 at 16 pixels and 2 at 64.
    const qreal u = s / 32.0;
    const QColor tile(40, 100, 180);
    p.setPen(QPen(tile.darker(150), 1.2 * u));
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(1.5 * u, 1.5 * u, 29 * u, 29 * u), 6 * u, 6 * u);
    // The white links go before the three boxes, so the boxes hide their ends. For example, the
    // top link starts at y 12, inside the box that reaches y 13.
    p.setPen(QPen(Qt::white, 2.2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(16 * u, 12 * u), QPointF(16 * u, 17 * u));
    p.drawLine(QPointF(8 * u, 17 * u), QPointF(24 * u, 17 * u));
    p.drawLine(QPointF(8 * u, 17 * u), QPointF(8 * u, 20 * u));
    p.drawLine(QPointF(24 * u, 17 * u), QPointF(24 * u, 20 * u));
    p.setPen(QPen(tile.darker(170), 0.8 * u));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(10 * u, 5 * u, 12 * u, 8 * u), 1.5 * u, 1.5 * u);
    p.drawRoundedRect(QRectF(3 * u, 19.5 * u, 10 * u, 7.5 * u), 1.5 * u, 1.5 * u);
    p.drawRoundedRect(QRectF(19 * u, 19.5 * u, 10 * u, 7.5 * u), 1.5 * u, 1.5 * u);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 180, 90));
    // One green light at the right of each box.
    for (const QPointF &light : {QPointF(19 * u, 9 * u), QPointF(10.5 * u, 23.3 * u), QPointF(26.5 * u, 23.3 * u)})
        p.drawEllipse(light, 1.3 * u, 1.3 * u);
    p.setBrush(QColor(90, 100, 120));
    p.drawRect(QRectF(12.5 * u, 7.5 * u, 4 * u, 3 * u));
}

// Draws one square picture and writes it as PNG at root/relative, creating its folder first. A
// failure prints the path and returns false. Only a written file's path joins files, so the
// resource list names no file that was not written.
bool save(const QString &root, const QString &relative, int size, const Painter &draw, QStringList &files)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // Starts fully transparent, so only the drawn shapes are opaque.
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, size);
    }
    const QString path = root + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "draw_pictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    files << relative;
    return true;
}

} // namespace

// Draws every picture, even after one fails, then writes the resource list of those written. Exit
// code 2 means a wrong call, 1 a failed picture or list, and 0 success.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_pictures <output folder>\n");
        return 2;
    }
    // The folder comes in the system's local 8-bit encoding.
    const QString root = QString::fromLocal8Bit(argv[1]);
    QStringList files;
    bool ok = true;

    const QColor folderYellow(246, 205, 92);
    const QColor blue(70, 130, 200), green(60, 160, 90), grey(150, 150, 150);
    // The named pictures.
    const std::vector<std::pair<QString, std::pair<int, Painter>>> named = {
        {"DuvoQ24", {24, [&](QPainter &p, int s) { instrument(p, s, grey, 3, 2, QColor(220, 60, 50)); }}},
        {"Duvo2424", {24, [&](QPainter &p, int s) { instrument(p, s, blue, 3, 2, QColor(70, 200, 90)); }}},
        {"Duvo9624", {24, [&](QPainter &p, int s) { instrument(p, s, green, 6, 4, QColor(70, 200, 90)); }}},
        {"folder_ico", {16, [&](QPainter &p, int s) { folder(p, s, folderYellow); }}},
        {"folder_information_ico", {16, [&](QPainter &p, int s) { folder(p, s, folderYellow); padlock(p, s); }}},
        {"document_ico", {16, [&](QPainter &p, int s) { document(p, s); }}},
        // The text viewer's tool bar.
        {"edit_cut", {16, [&](QPainter &p, int s) { scissors(p, s); }}},
        {"edit_paste", {16, [&](QPainter &p, int s) { clipboard(p, s); }}},
        {"print", {16, [&](QPainter &p, int s) { printer(p, s); }}},
    };
    // save runs before && ok, so one failure does not skip the pictures after it, and ok stays
    // false once it turns false.
    for (const auto &[name, entry] : named)
        ok = save(root, "PictureContainer2/" + name + ".png", entry.first, entry.second, files) && ok;

    // The numbered pictures: 1 folder, 13 to 15 the instrument types, 16 a protected folder,
    // 17 a protocol file, 8 the password key; the rest serve the glow buttons.
    const std::vector<Painter> numbered = {
        [&](QPainter &p, int s) { network(p, s); },                                      // 0
        [&](QPainter &p, int s) { folder(p, s, folderYellow); },                          // 1
        [&](QPainter &p, int s) { folder(p, s, folderYellow.lighter(115)); plus(p, s, green); }, // 2
        [&](QPainter &p, int s) { copyPages(p, s); },                                     // 3
        [&](QPainter &p, int s) { cross(p, s, QColor(200, 50, 40)); },                    // 4
        [&](QPainter &p, int s) { magnifier(p, s); },                                     // 5
        [&](QPainter &p, int s) { document(p, s); magnifier(p, s); },                        // 6
        [&](QPainter &p, int s) { disk(p, s); },                                          // 7
        [&](QPainter &p, int s) { key(p, s); },                                           // 8
        [&](QPainter &p, int s) { refresh(p, s); },                                       // 9
        [&](QPainter &p, int s) { arrow(p, s, blue, true); },                             // 10
        [&](QPainter &p, int s) { arrow(p, s, blue, false); },                            // 11
        [&](QPainter &p, int s) { tick(p, s); },                                          // 12
        [&](QPainter &p, int s) { instrument(p, s, grey, 3, 2, QColor(220, 60, 50)); },   // 13
        [&](QPainter &p, int s) { instrument(p, s, blue, 3, 2, QColor(70, 200, 90)); },   // 14
        [&](QPainter &p, int s) { instrument(p, s, green, 6, 4, QColor(70, 200, 90)); },  // 15
        [&](QPainter &p, int s) { folder(p, s, folderYellow); padlock(p, s); },           // 16
        [&](QPainter &p, int s) { document(p, s); },                                      // 17
    };
    // The numbered pictures are all 16 pixels, and the index gives the file name, 0.png to 17.png.
    for (size_t i = 0; i < numbered.size(); ++i)
        ok = save(root, QStringLiteral("DirImageList2/%1.png").arg(i), 16, numbered[i], files) && ok;

    // IPDuvo's program icon.
    for (const int size : {16, 24, 32, 48, 64})
        ok = save(root, QStringLiteral("Icons/IPDuvo_%1.png").arg(size), size,
                  [&](QPainter &p, int s) { ipToolIcon(p, s); }, files) && ok;

    // The list lies beside the pictures. rcc reads its file paths relative to the list, so the
    // relative paths gathered above are what it needs, served under the prefix "/".
    QFile qrc(root + "/pictures.qrc");
    // A list that cannot be written ends the run at once, unlike a failed picture.
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "draw_pictures: cannot write the resource list\n");
        return 1;
    }
    // out is declared after qrc, so it is destroyed first and flushes its text before the file
    // closes.
    QTextStream out(&qrc);
    out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    for (const QString &f : files)
        out << "  <file>" << f << "</file>\n";
    out << "</qresource>\n</RCC>\n";
    // The list is written even when a picture failed, and the exit code still reports that
    // failure.
    return ok ? 0 : 1;
}
