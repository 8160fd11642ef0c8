// The input block of a working window: clicks and keys aimed at the window are swallowed
// while a block lives, other windows (also a box the window owns) still take them, and the
// window takes input again once the last block ends; a block's stop controls and Escape still
// reach the window.

#include "common/forms/InputBlock.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace duvo;

class TestInputBlock : public QObject {
    Q_OBJECT
private slots:
    void swallowsInputOfItsWindowOnly()
    {
        QWidget window;
        auto *button = new QPushButton(QStringLiteral("Go"), &window);
        auto *edit = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(button);
        layout->addWidget(edit);
        QDialog box(&window);  // a window of its own, owned by the blocked one
        auto *boxButton = new QPushButton(QStringLiteral("OK"), &box);
        window.show();
        box.show();
        int clicks = 0, boxClicks = 0;
        connect(button, &QPushButton::clicked, [&] { ++clicks; });
        connect(boxButton, &QPushButton::clicked, [&] { ++boxClicks; });
        {
            InputBlock outer(&window);
            {
                InputBlock inner(&window);
                QVERIFY(InputBlock::active(&window));
                QTest::mouseClick(button, Qt::LeftButton);
                QTest::keyClicks(edit, QStringLiteral("abc"));
                QTest::mouseClick(boxButton, Qt::LeftButton);
            }
            QVERIFY(InputBlock::active(&window));  // blocks nest
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QCOMPARE(clicks, 0);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(boxClicks, 1);
        QVERIFY(!InputBlock::active(&window));
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClicks(edit, QStringLiteral("abc"));
        QCOMPARE(clicks, 1);
        QCOMPARE(edit->text(), QStringLiteral("abc"));
    }

    // The stop control and Escape reach the window; Enter, which would press the default
    // button, other keys and the other controls stay swallowed.
    void stopControlsAndEscapeGetThrough()
    {
        QDialog window;
        auto *work = new QPushButton(QStringLiteral("Go"), &window);
        auto *close = new QPushButton(QStringLiteral("Close"), &window);
        auto *edit = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(work);
        layout->addWidget(edit);
        layout->addWidget(close);
        work->setDefault(true);
        window.show();
        int works = 0, closes = 0, rejects = 0;
        connect(work, &QPushButton::clicked, [&] { ++works; });
        connect(close, &QPushButton::clicked, [&] { ++closes; });
        connect(&window, &QDialog::rejected, [&] {
            ++rejects;
            window.show();
        });
        InputBlock block(&window, {close});
        QTest::mouseClick(work, Qt::LeftButton);
        QTest::keyClicks(edit, QStringLiteral("abc"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Escape, Qt::ShiftModifier);
        QCOMPARE(works, 0);
        QCOMPARE(rejects, 0);
        QCOMPARE(edit->text(), QString());
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(closes, 1);
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(rejects, 1);
    }
};

QTEST_MAIN(TestInputBlock)
#include "tst_inputblock.moc"
