#pragma once
// How an engine error reaches the user: "SQLite exception: " and the engine's result code, in
// a warning box with Ok. The full text of the error is not shown; the callers that keep it
// write it to the exception log.

#include <QString>

class CppSQLite3Exception;

namespace duvo {

// "SQLite exception: <code>".
QString SqliteErrorText(const CppSQLite3Exception &e);

// The box: the text above under title ("Error", or the window's own such as "vDuvo Error").
void ShowSqliteError(const CppSQLite3Exception &e, const QString &title = QStringLiteral("Error"));

} // namespace duvo
