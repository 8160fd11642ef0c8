// The item markup of the HTML lists and trees: how a markup text is read (pictures, bold,
// font sizes, line breaks, indents, entities), hostile texts, the pictures of the resource,
// and that a list drawn by the delegate shows the picture and keeps the item text unchanged,
// while screen readers read the plain text of every item of its lists and trees.

#include "common/forms/DuvoPictures.h"
#include "common/forms/ItemMarkupDelegate.h"

#include <QAccessible>
#include <QListWidget>
#include <QPainter>
#include <QTest>
#include <QTreeWidget>

using namespace duvo;

// Each slot is one Qt Test case run by QTEST_MAIN below; each data-driven case pairs a *_data
// slot, which adds columns and rows, with a slot that fetches one row per run.
class TestItemMarkup : public QObject {
    Q_OBJECT
private slots:
    // Checks that the named pictures load from the resource and that lookups outside the table
    // give a null picture rather than failing.
    void pictures()
    {
        // Each name is passed as the failure message, so the output names the picture that is
        // missing.
        for (const char *name : {"DuvoQ24", "Duvo2424", "Duvo9624", "folder_ico", "folder_information_ico",
                                 "document_ico", "edit_cut", "edit_paste", "print"})
            QVERIFY2(!PictureContainer2(QLatin1String(name)).isNull(), name);
        // Sizes are checked for these two names only; the other pictures need only be non-null.
        QCOMPARE(PictureContainer2(QStringLiteral("Duvo2424")).size(), QSize(24, 24));
        QCOMPARE(PictureContainer2(QStringLiteral("folder_ico")).size(), QSize(16, 16));
        // Valid indexes run from 0 to DirImageCount - 1; the values just outside at each end,
        // DirImageCount and -1, must give null.
        for (int i = 0; i < DirImageCount; ++i)
            QVERIFY(!DirImageList2(i).isNull());
        QVERIFY(DirImageList2(DirImageCount).isNull());
        QVERIFY(DirImageList2(-1).isNull());
        QVERIFY(PictureContainer2(QStringLiteral("nothing")).isNull());
        // An "idx:" prefix followed by a number reaches the indexed pictures, a non-number after
        // it gives null, and an upper-case name still finds its picture.
        QVERIFY(!MarkupPicture(QStringLiteral("idx:17")).isNull());
        QVERIFY(MarkupPicture(QStringLiteral("idx:x")).isNull());
        QVERIFY(!MarkupPicture(QStringLiteral("FOLDER_ICO")).isNull());
    }

    void pickerItemIsTwoLines()
    {
        // BR starts a new line and the closing </BR> adds none, so the text gives two lines; FONT
        // SIZE and B apply to the runs inside them, and &amp; becomes & in the run text.
        const ItemMarkup m = ItemMarkup::parse(QStringLiteral(
            "<IMG SRC=\"Duvo2424\" align=\"bottom\"> <B><FONT SIZE=\"10\">127.0.0.5</FONT></B><BR><IND X=\"24\">"
            "<FONT SIZE=\"8\"><B>Duvo ID</B>: AB&amp;1</BR>"));
        QCOMPARE(m.lines().size(), size_t(2));
        const auto &first = m.lines()[0];
        // First line: the picture run, the lone space after IMG, then the bold 10-point address;
        // the space is a run of its own because it lies outside B and FONT.
        QCOMPARE(first.size(), size_t(3));
        QVERIFY(!first[0].picture.isNull());
        QCOMPARE(first[1].text, QStringLiteral(" "));
        QCOMPARE(first[2].text, QStringLiteral("127.0.0.5"));
        QVERIFY(first[2].bold);
        QCOMPARE(first[2].pointSize, 10);
        const auto &second = m.lines()[1];
        QCOMPARE(second.size(), size_t(2));
        QCOMPARE(second[0].text, QStringLiteral("Duvo ID"));
        // IND sets the x of the run that follows it, here 24; the still-open FONT SIZE="8" carries
        // to both second-line runs, while B ends after "Duvo ID".
        QCOMPARE(second[0].x, 24);
        QVERIFY(second[0].bold);
        QCOMPARE(second[0].pointSize, 8);
        QCOMPARE(second[1].text, QStringLiteral(": AB&1"));
        QVERIFY(!second[1].bold);
        QCOMPARE(second[1].pointSize, 8);
    }

    void folderItemIndentsAfterThePicture()
    {
        const ItemMarkup m = ItemMarkup::parse(
            QStringLiteral("<IMG src=\"idx:16\" align=\"bottom\"><ind x=\"24\">DATA"));
        QCOMPARE(m.lines().size(), size_t(1));
        QCOMPARE(m.lines()[0].size(), size_t(2));
        QCOMPARE(m.lines()[0][1].text, QStringLiteral("DATA"));
        QCOMPARE(m.lines()[0][1].x, 24);
        // With the default font, the width must exceed the indent of 24 because text follows it,
        // and the height must be at least 16.
        QFont font;
        QVERIFY(m.size(font).width() > 24);
        QVERIFY(m.size(font).height() >= 16);
    }

    // Each row gives a malformed text and the text its runs must join to: stray characters stay
    // literal, and unknown or unbalanced tags vanish but leave their content.
    void hostileTextsNeverBreakIt_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("firstText");
        QTest::newRow("lone <") << "a<b" << "a<b";
        QTest::newRow("unknown tag") << "<BLINK>x</BLINK>" << "x";
        QTest::newRow("unquoted attrs") << "<FONT SIZE=9>x" << "x";
        // Sizes and indents far out of range must still parse, within the bounds the test slot
        // checks.
        QTest::newRow("huge size") << "<FONT SIZE=\"99999\">x" << "x";
        QTest::newRow("huge indent") << "<IND X=\"999999999\">x" << "x";
        QTest::newRow("negative indent") << "<IND X=\"-5\">x" << "x";
        QTest::newRow("unknown picture") << "<IMG SRC=\"none\">x" << "x";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("unbalanced") << "</FONT></B></FONT>x" << "x";
        QTest::newRow("lone !") << "!" << "!";
    }

    void hostileTextsNeverBreakIt()
    {
        QFETCH(QString, markup);
        QFETCH(QString, firstText);
        const ItemMarkup m = ItemMarkup::parse(markup);
        QString text;
        for (const auto &line : m.lines())
            for (const auto &run : line)
                text += run.text;
        QCOMPARE(text, firstText);
        for (const auto &line : m.lines())
            for (const auto &run : line) {
                // Whatever the input, point size stays within 0 to 72 and x at most 4096, so a
                // hostile size or indent cannot yield an enormous font or offset.
                QVERIFY(run.pointSize >= 0 && run.pointSize <= 72);
                QVERIFY(run.x <= 4096);
            }
        // Drawing into an unfilled 200x40 image only checks that draw() copes with every parsed
        // result; no pixels are compared.
        QImage image(200, 40, QImage::Format_ARGB32);
        QPainter p(&image);
        m.draw(&p, image.rect(), QFont(), Qt::black);
    }

    void plainTexts_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("plain");
        QTest::newRow("folder") << "<IMG src=\"folder_ico\" align=\"bottom\"><ind x=\"24\">SYSTEM" << "SYSTEM";
        QTest::newRow("entities") << "<IMG src=\"document_ico\"><ind x=\"24\">A&amp;&lt;B&gt;&quot;" << "A&<B>\"";
        QTest::newRow("picker, two lines")
            << "<IMG SRC=\"Duvo2424\" align=\"bottom\"> <B><FONT SIZE=\"10\">127.0.0.5</FONT></B><BR><IND X=\"24\">"
               "<FONT SIZE=\"8\"><B>Duvo ID</B>: AB&amp;1</BR>"
            << " 127.0.0.5\nDuvo ID: AB&1";
        QTest::newRow("lone <") << "a<b" << "a<b";
        QTest::newRow("empty") << "" << "";
    }
    void plainTexts()
    {
        QFETCH(QString, markup);
        QFETCH(QString, plain);
        QCOMPARE(MarkupPlainText(markup), plain);
    }

    // Every item of a list or tree the delegate draws gives screen readers its plain text, as
    // items come (one by one, or a branch with its children at once) and when their text
    // changes; the check boxes and the items' own texts stay as they are.
    void screenReadersReadThePlainTexts()
    {
        // These markups serve as item texts in both the list and the tree; each accessible name
        // must be the plain text, so "A&amp;B" is read as "A&B".
        const QString system = QStringLiteral("<IMG src=\"folder_ico\" align=\"bottom\"><ind x=\"24\">SYSTEM");
        const QString data = QStringLiteral("<IMG src=\"idx:16\" align=\"bottom\"><ind x=\"24\">DATA");
        const QString file = QStringLiteral("<IMG src=\"idx:17\"><ind x=\"24\">A&amp;B");
        // Asks the view's accessible table interface for the cell at row, column 0 and returns its
        // name, or "<no cell>" so that a missing interface fails the comparison with a readable
        // value.
        const auto cellName = [](QAbstractItemView *view, int row) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(view);
            QAccessibleInterface *cell = face && face->tableInterface() ? face->tableInterface()->cellAt(row, 0) : nullptr;
            return cell ? cell->text(QAccessible::Name) : QStringLiteral("<no cell>");
        };

        QListWidget list;
        list.setItemDelegate(new ItemMarkupDelegate(&list));
        list.addItem(system);
        auto *checked = new QListWidgetItem(data);
        checked->setFlags(checked->flags() | Qt::ItemIsUserCheckable);
        checked->setCheckState(Qt::Unchecked);
        list.addItem(checked);
        int changes = 0;
        connect(&list, &QListWidget::itemChanged, this, [&] { ++changes; });
        // Both changes come after the connect, so itemChanged must fire exactly twice; any extra
        // change made to supply the accessible names would raise the count.
        checked->setCheckState(Qt::Checked);
        // Changing the first item's text later checks that names follow text changes, not only the
        // text the item was added with.
        list.item(0)->setText(file);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCOMPARE(cellName(&list, 0), QStringLiteral("A&B"));
        QCOMPARE(cellName(&list, 1), QStringLiteral("DATA"));
        QCOMPARE(list.item(0)->text(), file);
        QCOMPARE(list.item(1)->checkState(), Qt::Checked);
        QCOMPARE(changes, 2);  // the check and the new text, nothing for the names

        QTreeWidget tree;
        tree.setHeaderHidden(true);
        tree.setItemDelegate(new ItemMarkupDelegate(&tree));
        // The first branch gets its child after it is placed in the tree, and the second gets its
        // child before it is added, covering items that come one by one and a branch that comes
        // with its children.
        auto *top = new QTreeWidgetItem(&tree, {system});
        new QTreeWidgetItem(top, {file});
        auto *branch = new QTreeWidgetItem(QStringList{data});
        new QTreeWidgetItem(branch, {file});
        tree.addTopLevelItem(branch);
        tree.expandAll();
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        QStringList names;
        // After expandAll the four items stand in rows 0 to 3 in tree order: parent, child,
        // parent, child.
        for (int row = 0; row < 4; ++row)
            names << cellName(&tree, row);
        QCOMPARE(names, (QStringList{QStringLiteral("SYSTEM"), QStringLiteral("A&B"), QStringLiteral("DATA"),
                                     QStringLiteral("A&B")}));
    }

    void listShowsThePictureAndKeepsTheText()
    {
        QListWidget list;
        list.setItemDelegate(new ItemMarkupDelegate(&list));
        const QString markup = QStringLiteral("<IMG src=\"folder_ico\" align=\"bottom\"><ind x=\"24\">SYSTEM");
        list.addItem(markup);
        list.resize(200, 100);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // The delegate changes only how the item is drawn; the item's text stays the full markup.
        QCOMPARE(list.item(0)->text(), markup);
        // Grabs the viewport as drawn, then searches the first 24 pixel columns of the item's
        // rect, the part before the indent, for the folder picture.
        const QImage shot = list.viewport()->grab().toImage();
        const QRect rect = list.visualItemRect(list.item(0));
        // The folder picture is yellow; the markup text itself is not drawn.
        bool yellow = false;
        for (int x = rect.left(); x < rect.left() + 24 && !yellow; ++x)
            for (int y = rect.top(); y <= rect.bottom() && !yellow; ++y) {
                const QColor c = shot.pixelColor(x, y);
                // A pixel counts as yellow when red is over 200, green over 160 and blue under
                // 140; both loops stop at the first such pixel.
                yellow = c.red() > 200 && c.green() > 160 && c.blue() < 140;
            }
        QVERIFY(yellow);
        // The item row must be at least 16 pixels high.
        QVERIFY(rect.height() >= 16);
    }
};

QTEST_MAIN(TestItemMarkup)
#include "tst_itemmarkup.moc"
