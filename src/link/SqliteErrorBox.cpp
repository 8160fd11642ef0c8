/*
 * Turns a CppSQLite3Exception into "SQLite exception: " plus its numeric error code, and shows
 * that text in an Ok warning box.
 */
#include "link/SqliteErrorBox.h"

#include "common/Prompts.h"
#include "link/CppSQLite3.h"

namespace duvo {

QString SqliteErrorText(const CppSQLite3Exception &e)
{
    return QStringLiteral("SQLite exception: ") + QString::number(e.ErrorCode());
}

void ShowSqliteError(const CppSQLite3Exception &e, const QString &title)
{
    Prompts::message(SqliteErrorText(e), title, Ok, PromptIcon::Warning);
}

} // namespace duvo
