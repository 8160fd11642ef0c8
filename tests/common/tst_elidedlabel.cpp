// The label of outside texts: it shows the start of its text as plain text within its width,
// cut with "…", on one line or wrapped over the lines its height holds, and its size hints do
// not follow the text.

#include "common/forms/ElidedLabel.h"

#include <QImage>
#include <QPixmap>
#include <QTest>

using namespace duvo;

namespace {

const QChar Ellipsis(0x2026);

QString repeated(const QString &piece, int length)
{
    QString s;
    while (s.size() < length)
        s += piece;
    return s.left(length);
}

// The text with every run of blanks, breaks and tabs made one blank.
QString flat(const QString &text)
{
    return text.simplified();
}

} // namespace

class TestElidedLabel : public QObject {
    Q_OBJECT
private slots:
    void showsTheStartOfItsTextWithinItsSize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<int>("lines");      // the lines the label's height holds
        QTest::addColumn<QStringList>("shown"); // empty: only the general rules are checked
        QTest::addColumn<bool>("cut");
        const QString words = repeated(QStringLiteral("A long name "), 304);
        const QString letters = repeated(QStringLiteral("LONGNAME"), 5000);
        QTest::newRow("short") << QStringLiteral("PCR1") << false << 1 << QStringList{QStringLiteral("PCR1")} << false;
        QTest::newRow("markup stays text") << QStringLiteral("<b>BOLD</b>") << false << 1
                                           << QStringList{QStringLiteral("<b>BOLD</b>")} << false;
        QTest::newRow("entities stay text") << QStringLiteral("&lt;i&gt; &amp;") << false << 1
                                            << QStringList{QStringLiteral("&lt;i&gt; &amp;")} << false;
        QTest::newRow("5000 characters") << letters << false << 1 << QStringList() << true;
        QTest::newRow("breaks on one line") << QStringLiteral("FIRST\nSECOND\r\nTHIRD\tEND") << false << 1
                                            << QStringList{QStringLiteral("FIRST SECOND  THIRD END")} << false;
        QTest::newRow("wrapped words") << words << true << 3 << QStringList() << true;
        QTest::newRow("wrapped 5000 letters") << letters << true << 3 << QStringList() << true;
        QTest::newRow("wrapped breaks") << QStringLiteral("FIRST\nSECOND\r\nTHIRD\n\nFIFTH") << true << 6
                                        << QStringList{QStringLiteral("FIRST"), QStringLiteral("SECOND"),
                                                       QStringLiteral("THIRD"), QString(), QStringLiteral("FIFTH")}
                                        << false;
        QTest::newRow("wrapped, more breaks than lines") << QStringLiteral("1\n2\n3\n4\n5") << true << 3
                                                         << QStringList() << true;
    }
    void showsTheStartOfItsTextWithinItsSize()
    {
        QFETCH(QString, text);
        QFETCH(bool, wrap);
        QFETCH(int, lines);
        QFETCH(QStringList, shown);
        QFETCH(bool, cut);
        ElidedLabel label;
        label.setWordWrap(wrap);
        label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const QSize hint = label.sizeHint();
        const QSize minimum = label.minimumSizeHint();
        label.setText(text);
        QCOMPARE(label.text(), text);
        QCOMPARE(label.sizeHint(), hint);
        QCOMPARE(label.minimumSizeHint(), minimum);
        QCOMPARE(label.textFormat(), Qt::PlainText);

        const int width = 200;
        label.resize(width, lines * label.fontMetrics().lineSpacing() + label.fontMetrics().lineSpacing() / 2);
        const QStringList drawn = label.shownLines();
        if (!shown.isEmpty())
            QCOMPARE(drawn, shown);
        QVERIFY(!drawn.isEmpty());
        QVERIFY(drawn.size() <= lines);
        for (const QString &line : drawn)
            QVERIFY2(label.fontMetrics().horizontalAdvance(line) <= width, qPrintable(line));
        QCOMPARE(drawn.last().endsWith(Ellipsis), cut);
        // What is drawn is the text's own start.
        QString start = flat(drawn.join(QLatin1Char(' ')));
        if (start.endsWith(Ellipsis))
            start.chop(1);
        if (!wrap || !text.contains(QStringLiteral("LONGNAME")))
            QVERIFY2(flat(text).startsWith(start), qPrintable(start));
        else  // a word longer than the line breaks inside it
            QVERIFY2(text.startsWith(QString(start).remove(u' ')), qPrintable(start));
    }

    // The label paints the lines it reports: the same picture as a label whose text is those
    // lines alone, which fit without a cut.
    void paintsTheLinesItReports_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wrap");
        QTest::newRow("one line") << repeated(QStringLiteral("LONGNAME"), 5000) << false;
        QTest::newRow("wrapped") << repeated(QStringLiteral("A long name "), 304) << true;
    }
    void paintsTheLinesItReports()
    {
        QFETCH(QString, text);
        QFETCH(bool, wrap);
        ElidedLabel label, fitted;
        for (ElidedLabel *l : {&label, &fitted}) {
            l->setWordWrap(wrap);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            l->resize(200, 3 * l->fontMetrics().lineSpacing() + l->fontMetrics().lineSpacing() / 2);
        }
        label.setText(text);
        fitted.setText(label.shownLines().join(QLatin1Char('\n')));
        QCOMPARE(fitted.shownLines(), label.shownLines());
        QVERIFY(label.shownLines().last().endsWith(Ellipsis));
        QCOMPARE(label.grab().toImage(), fitted.grab().toImage());
    }

    // A path is cut in the middle: its start and its file name stay.
    void pathsAreCutInTheMiddle()
    {
        ElidedLabel label;
        label.setElideMode(Qt::ElideMiddle);
        const QString path = QStringLiteral("/home/lab/") + repeated(QStringLiteral("folder/"), 400)
                             + QStringLiteral("VadeZir.sqb");
        label.setText(path);
        label.resize(240, label.sizeHint().height());
        const QStringList drawn = label.shownLines();
        QCOMPARE(drawn.size(), 1);
        QVERIFY(drawn.at(0).startsWith(QStringLiteral("/home/lab/")));
        QVERIFY(drawn.at(0).endsWith(QStringLiteral("VadeZir.sqb")));
        QVERIFY(drawn.at(0).contains(Ellipsis));
        QCOMPARE(label.text(), path);
    }
};

QTEST_MAIN(TestElidedLabel)
#include "tst_elidedlabel.moc"
