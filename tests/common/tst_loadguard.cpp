// The constructor guard of the windows: what it stops, what it lets through to the caller, the
// box it shows and the load-failed flag it leaves.

#include "common/forms/LoadGuard.h"
#include "link/CppSQLite3.h"
#include "ScriptedPrompts.h"

#include <QTest>

#include <stdexcept>

using namespace duvo;
using namespace duvo::test;

Q_DECLARE_METATYPE(duvo::LoadCatch)

namespace {

enum class Thrown { Nothing, Standard, Engine, NothingButFlagged };

void throwAs(Thrown kind, bool &flag)
{
    switch (kind) {
    case Thrown::Nothing:
        return;
    case Thrown::NothingButFlagged:
        // A body that finds it cannot load, says so itself and returns early.
        flag = true;
        return;
    case Thrown::Standard:
        throw std::runtime_error("broken");
    case Thrown::Engine:
        throw CppSQLite3Exception(11, nullptr);
    }
}

} // namespace

class TestLoadGuard : public QObject {
    Q_OBJECT
private slots:
    void catchesWhatTheWindowNames_data()
    {
        QTest::addColumn<LoadCatch>("catches");
        QTest::addColumn<int>("thrown");
        QTest::addColumn<bool>("passesOn");
        QTest::addColumn<bool>("boxShown");
        QTest::addColumn<bool>("flagged");
        QTest::newRow("standard guard, no failure") << LoadCatch::Standard << int(Thrown::Nothing) << false << false << false;
        QTest::newRow("standard guard, early return flagged") << LoadCatch::Standard << int(Thrown::NothingButFlagged) << false << false << true;
        QTest::newRow("standard guard, standard exception") << LoadCatch::Standard << int(Thrown::Standard) << false << true << true;
        QTest::newRow("standard guard, engine exception passes on") << LoadCatch::Standard << int(Thrown::Engine) << true << false << false;
        QTest::newRow("full guard, standard exception") << LoadCatch::Any << int(Thrown::Standard) << false << true << true;
        QTest::newRow("full guard, engine exception") << LoadCatch::Any << int(Thrown::Engine) << false << true << true;
    }

    void catchesWhatTheWindowNames()
    {
        QFETCH(LoadCatch, catches);
        QFETCH(int, thrown);
        QFETCH(bool, passesOn);
        QFETCH(bool, boxShown);
        QFETCH(bool, flagged);
        ScriptedPrompts prompts;
        if (boxShown)
            prompts.answer(Ok, QStringLiteral("Error during loading operation!"), QStringLiteral("Error"));
        bool loadFailed = false;
        bool escaped = false;
        bool ran = false;
        const auto body = [&] { throwAs(Thrown(thrown), loadFailed); };
        try {
            ran = catches == LoadCatch::Any ? LoadGuarded<LoadCatch::Any>(&loadFailed, body)
                                             : LoadGuarded<LoadCatch::Standard>(&loadFailed, body);
        } catch (const CppSQLite3Exception &e) {
            escaped = true;
            QCOMPARE(e.ErrorCode(), 11);
        }
        QCOMPARE(escaped, passesOn);
        QCOMPARE(prompts.asked().size(), boxShown ? 1 : 0);
        QCOMPARE(prompts.pending(), 0);
        // The box of most windows: its words, a warning icon, under "Error" with Ok.
        if (boxShown) {
            const PromptRequest &box = prompts.asked().front();
            QCOMPARE(box.text, QStringLiteral("Error during loading operation!"));
            QCOMPARE(box.title, QStringLiteral("Error"));
            QCOMPARE(box.icon, PromptIcon::Warning);
            QCOMPARE(box.buttons, int(Ok));
        }
        QCOMPARE(loadFailed, flagged);
        QCOMPARE(ran, !passesOn && !boxShown);
    }

    // A window of its own words: its text and icon, always under "Error" with Ok; a window
    // without a flag still gets the box.
    void showsTheWindowsOwnBox()
    {
        ScriptedPrompts prompts;
        prompts.answer(Ok, QStringLiteral("Error during loading..."), QStringLiteral("Error"));
        QVERIFY(!LoadGuarded<LoadCatch::Any>(nullptr, LoadFailureBox::Brief(PromptIcon::Error),
                                             [] { throw std::runtime_error("broken"); }));
        QCOMPARE(prompts.asked().size(), 1);
        const PromptRequest &box = prompts.asked().front();
        QCOMPARE(box.text, QStringLiteral("Error during loading..."));
        QCOMPARE(box.title, QStringLiteral("Error"));
        QCOMPARE(box.icon, PromptIcon::Error);
        QCOMPARE(box.buttons, int(Ok));
    }
};

QTEST_MAIN(TestLoadGuard)
#include "tst_loadguard.moc"
