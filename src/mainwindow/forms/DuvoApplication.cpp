/*
 * Installs a terminate handler that logs the pending exception before aborting, and wraps each
 * event dispatch in notify so that a thrown exception is logged and shown instead of ending the
 * program. ExceptionText turns a captured exception into text, and ShowException writes to the
 * current workstation's exception log when there is one, then shows a modal error message.
 */
#include "mainwindow/forms/DuvoApplication.h"

#include "common/Prompts.h"
#include "link/CppSQLite3.h"
#include "link/SqliteErrorBox.h"
#include "link/Workstation.h"

#include <exception>

using namespace duvo;

DuvoApplication::DuvoApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("VelmorDuvoStudio"));
    setOrganizationName(QStringLiteral("Velmor"));
    // No display name: the window system would append it to every title ("Open Protocol —
    // Velmor Lab Duvo Studio") and window managers would cut the caption itself. The windows
    // that are titled "Velmor Lab Duvo Studio" set that title themselves.
    std::set_terminate([] {
        // current_exception is null when terminate was not reached through an exception, which
        // ExceptionText reports as unknown.
        const QString what = ExceptionText(std::current_exception());
        if (Workstation *ws = Workstation::current())
            ws->ZavExceptionLog1.LogException(QStringLiteral("terminate"), what);
        std::abort();
    });
}

QString DuvoApplication::ExceptionText(std::exception_ptr p)
{
    if (!p)
        return QStringLiteral("unknown exception");
    try {
        // Rethrowing lets the catch clauses below choose by type.
        std::rethrow_exception(p);
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (const CppSQLite3Exception &e) {
        QString text = duvo::SqliteErrorText(e);
        // The engine's message is appended in parentheses only when it is non-null and non-empty.
        if (e.ErrorMessage() && *e.ErrorMessage())
            text += QStringLiteral(" (") + QString::fromUtf8(e.ErrorMessage()) + QLatin1Char(')');
        return text;
    } catch (...) {
    }
    return QStringLiteral("unknown exception");
}

void DuvoApplication::ShowException(const QString &where, const QString &what)
{
    if (Workstation *ws = Workstation::current())
        ws->ZavExceptionLog1.LogException(where, what);
    duvo::Prompts::message(what, QStringLiteral("Velmor Lab Duvo Studio"), duvo::Ok, duvo::PromptIcon::Error);
}

bool DuvoApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ShowException(receiver ? receiver->metaObject()->className() : QStringLiteral("event loop"),
                      QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowException(receiver ? receiver->metaObject()->className() : QStringLiteral("event loop"),
                      ExceptionText(std::current_exception()));
    }
    // Reached only after a caught exception; the event counts as not handled.
    return false;
}
