/*
 * Installs itself as the prompt service for its lifetime and puts the previous one back on
 * destruction, so instances must nest like scopes. ask() records each request, checks any question
 * for a valid default button and a match in the table of questions, then takes the next planned
 * answer in order and checks its expected title and words. With no plan left it fails the test
 * unless lenient and answers with the escape button. The answer methods queue plans; texts() and
 * titles() read back what was asked.
 */
#include "ScriptedPrompts.h"

#include "common/Questions.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

namespace duvo::test {

ScriptedPrompts::ScriptedPrompts()
{
    // The service installed before is kept so the destructor can restore it.
    FPrevious = Prompts::install(this);
}

ScriptedPrompts::~ScriptedPrompts()
{
    Prompts::install(FPrevious);
}

static QString describe(const PromptRequest &r)
{
    QStringList buttons;
    // Walks the single-bit button flags from 1 up to Close by doubling, so buttons 0b101 names
    // flags 1 and 4; flags above Close are not named.
    for (int b = 1; b <= Close; b <<= 1)
        if (r.buttons & b)
            buttons << promptButtonName(b);
    return QStringLiteral("[title \"%1\"] [instruction \"%2\"] [text \"%3\"] [buttons %4] [default %5]")
        .arg(r.title, r.instruction, r.text, buttons.join(QLatin1Char('|')), promptButtonName(r.defaultButton));
}

PromptAnswer ScriptedPrompts::ask(const PromptRequest &request)
{
    // A box belongs to the GUI thread; one asked from a worker is counted (a test checks it:
    // failing the test from that thread is not safe).
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
        ++FOffThread;
    // Recorded before any check, so asked() also holds boxes that failed the test.
    FAsked << request;
    // A question states the button Enter presses, and it is one of the program's questions.
    if (promptIsQuestion(request)) {
        // The default must be one of the box's own buttons: default Ok on a Yes|No box fails here.
        if (request.defaultButton == NoButton || !(request.buttons & request.defaultButton))
            QTest::qFail(qPrintable(QStringLiteral("A question without a stated default button: ") + describe(request)),
                         __FILE__, __LINE__);
        else if (!MatchQuestion(request))
            QTest::qFail(qPrintable(QStringLiteral("A question that is not in the table of questions: ")
                                    + describe(request)),
                         __FILE__, __LINE__);
    }
    if (FPlan.isEmpty()) {
        if (!FLenient)
            QTest::qFail(qPrintable(QStringLiteral("A box nobody planned: ") + describe(request)),
                         __FILE__, __LINE__);
        PromptAnswer a;
        // An unplanned box still gets an answer so the code under test can go on without waiting.
        a.button = promptEscapeButton(request.buttons);
        return a;
    }
    // One planned answer is used up per box, in order, whether its checks below pass or not.
    const PlannedAnswer p = FPlan.takeFirst();
    if (!p.expectTitle.isEmpty() && request.title != p.expectTitle)
        QTest::qFail(qPrintable(QStringLiteral("Box title \"%1\" where \"%2\" was planned: %3")
                                    .arg(request.title, p.expectTitle, describe(request))),
                     __FILE__, __LINE__);
    // The expected words may be in either the text or the instruction.
    if (!p.expectContains.isEmpty() && !request.text.contains(p.expectContains)
        && !request.instruction.contains(p.expectContains))
        QTest::qFail(qPrintable(QStringLiteral("Box without \"%1\": %2").arg(p.expectContains, describe(request))),
                     __FILE__, __LINE__);
    return p.answer;
}

ScriptedPrompts &ScriptedPrompts::answer(int button, const QString &expectContains, const QString &expectTitle)
{
    PlannedAnswer p;
    p.answer.button = button;
    p.expectContains = expectContains;
    p.expectTitle = expectTitle;
    FPlan << p;
    return *this;
}

ScriptedPrompts &ScriptedPrompts::answerRadio(int button, int radio, const QString &expectContains)
{
    PlannedAnswer p;
    p.answer.button = button;
    p.answer.radio = radio;
    p.expectContains = expectContains;
    FPlan << p;
    return *this;
}

ScriptedPrompts &ScriptedPrompts::answerPath(const QString &path)
{
    PlannedAnswer p;
    // An empty path plans Cancel, with the empty path as its value.
    p.answer.button = path.isEmpty() ? Cancel : Ok;
    p.answer.value = path;
    FPlan << p;
    return *this;
}

ScriptedPrompts &ScriptedPrompts::answerInput(const std::optional<QString> &text)
{
    PlannedAnswer p;
    // nullopt plans Cancel with an empty value, while an empty string plans Ok with empty text.
    p.answer.button = text ? Ok : Cancel;
    p.answer.value = text.value_or(QString());
    FPlan << p;
    return *this;
}

QStringList ScriptedPrompts::texts() const
{
    QStringList out;
    for (const PromptRequest &r : FAsked)
        out << r.text;
    return out;
}

QStringList ScriptedPrompts::titles() const
{
    QStringList out;
    for (const PromptRequest &r : FAsked)
        out << r.title;
    return out;
}

void ScriptedPrompts::clear()
{
    // The off-thread count and the lenient setting are kept.
    FPlan.clear();
    FAsked.clear();
}

} // namespace duvo::test
