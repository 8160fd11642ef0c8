/*
 * Writes one text column of the settings row in config_tbl, the row found by its configname key.
 * The column name must come from a fixed list, because it is pasted into the SQL text, while the
 * key and the value are quoted through %Q. A missing file shows a warning and returns a result
 * with fileFound false. Otherwise the function looks the key up and updates the row if it is there
 * or inserts one if not, in an exclusive transaction. It reports the changed-row count and which
 * of the two paths it took.
 */
#include "link/SettingsRow.h"

#include "common/Prompts.h"
#include "link/CppSQLite3.h"

#include <QFileInfo>

#include <stdexcept>

namespace duvo {

QString SettingsRowKey()
{
    // The stored key holds the quote characters: the result is "DEFAULT" in double quotes, nine
    // characters.
    return QLatin1Char('"') + QStringLiteral("default").toUpper() + QLatin1Char('"');
}

namespace {

bool isSettingsColumn(const QString &column)
{
    // Only these names may reach the SQL text unquoted.
    static const char *const columns[] = {"maildata", "preferencedata", "dbversion", "data1", "data2"};
    for (const char *c : columns)
        if (column == QLatin1String(c))
            return true;
    return false;
}

} // namespace

SettingsWriteResult WriteSettingsColumn(const QString &dbPath, const QString &key,
                                        const QString &column, const QString &value)
{
    // Any other name is a caller error and throws instead of reaching the database.
    if (!isSettingsColumn(column))
        throw std::invalid_argument("not a column of the settings row: " + column.toStdString());

    SettingsWriteResult result;
    if (!QFileInfo(dbPath).isFile()) {
        Prompts::message(QStringLiteral("Can't find the database file!"), QStringLiteral("Database Error"),
                         Ok, PromptIcon::Warning);
        return result;
    }
    result.fileFound = true;

    const QByteArray keyUtf8 = key.toUtf8();
    const QByteArray valueUtf8 = value.toUtf8();
    const QByteArray col = column.toLatin1();

    CppSQLite3DB db;
    db.OpenFile(dbPath);
    CppSQLite3Buffer sql;
    const int rows = db.RunScalar("select count(configname) from config_tbl;");
    bool update = false;
    // On an empty table the lookup is skipped and a new row is inserted.
    if (rows > 0) {
        sql.Format("select configname from config_tbl where configname = %Q;", keyUtf8.constData());
        CppSQLite3Query query = db.RunQuery(sql);
        const char *found = query.TextColumnNamed("configname", "");
        // The row counts as present only when a non-empty configname came back.
        update = found && *found;
    }
    if (update) {
        // Sets configname to the same key it matches, along with the chosen column.
        const QByteArray format = "update config_tbl set configname = %Q," + col + " = %Q where configname = %Q;";
        sql.Format(format.constData(), keyUtf8.constData(), valueUtf8.constData(), keyUtf8.constData());
    } else {
        // A new row gets only the key and this one column.
        const QByteArray format = "insert into config_tbl (configname," + col + ") values (%Q,%Q);";
        sql.Format(format.constData(), keyUtf8.constData(), valueUtf8.constData());
    }
    // The number of changed rows, for example 1 after either an update or an insert.
    result.changes = db.RunInExclusiveTransaction(sql);
    result.updated = update;
    db.CloseFile();
    return result;
}

} // namespace duvo
