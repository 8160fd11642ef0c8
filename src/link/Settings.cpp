/*
 * Loads the workstation's settings from the keyed row of config_tbl in the main database and
 * offers to create that database when the file is missing. LoadSettings reads the row's maildata
 * and preferencedata texts, stores them raw on the workstation, then parses each with a
 * FieldReader into the workstation's fields. A missing field or a non-number where a number is
 * needed leaves a fallback in place and makes the result false. An empty table yields the
 * defaults. A SQLite exception shows an error box and also falls back to the defaults.
 */
#include "link/Settings.h"

#include "common/ProgramFolder.h"
#include "common/Prompts.h"
#include "link/CppSQLite3.h"
#include "link/DatabaseFiles.h"
#include "link/FieldList.h"
#include "link/SettingsRow.h"
#include "link/SqliteErrorBox.h"
#include "link/Workstation.h"

#include <QFileInfo>

#include <optional>

namespace duvo {

namespace {

// Reads fields by position, noting every field that is missing or not a number.
class FieldReader {
public:
    explicit FieldReader(const QString &text) : FFields(ParseFieldList(text)) {}

    // A position at or past the number of parsed fields counts as missing.
    bool has(int i) const { return i < FFields.size(); }

    QString text(int i, const QString &fallback)
    {
        if (!has(i)) {
            // A missing field still yields its fallback, so the caller always gets a usable value,
            // but the whole read is then reported as incomplete.
            FComplete = false;
            return fallback;
        }
        return FFields.at(i);
    }

    // The number of field i, or nullopt (and incomplete) when it cannot be read.
    std::optional<int> number(int i)
    {
        if (!has(i)) {
            FComplete = false;
            return std::nullopt;
        }
        bool ok = false;
        const int v = FieldToInt(FFields.at(i), &ok);
        if (!ok) {
            FComplete = false;
            return std::nullopt;
        }
        return v;
    }

    // For example, with field 2 "abc" this returns 62751 for the port, and complete() turns false.
    int number(int i, int fallback) { return number(i).value_or(fallback); }
    // A switch is on exactly when its number is 1.
    bool on(int i, bool fallback)
    {
        const std::optional<int> v = number(i);
        // "1" gives true and "0" or "2" give false, while "x" gives the fallback and marks the
        // read incomplete.
        return v ? *v == 1 : fallback;
    }

    bool complete() const { return FComplete; }

private:
    QStringList FFields;
    bool FComplete = true;
};

// Offers to create the missing main database; true when it now exists.
bool offerNewDatabase(Workstation &ws)
{
    ws.ZavLog1.WriteLine(QStringLiteral("Error can not find database"));
    TaskDialog &td = ws.TaskDialog1;
    // No ends the workstation; any answer other than Yes or No returns false without ending it.
    const int answer = td.Ask(Question::CreateMissingDatabase);
    if (answer == No) {
        ws.Terminate();
        return false;
    }
    if (answer != Yes)
        return false;
    if (CreateMainDatabase(DatabasePath) != 1) {
        Prompts::message(QStringLiteral("Error during database creation!"), QStringLiteral("Creation Error"), Ok,
                         PromptIcon::Error);
        return false;
    }
    // Puts the version into the settings row of the new database.
    WriteDbVersion(ws);
    Prompts::message(QStringLiteral("Database created!"), QStringLiteral("Database Administration"), Ok,
                     PromptIcon::Information);
    return true;
}

} // namespace

void ApplyDefaultPreferences(Workstation &ws)
{
    ApplyPreferenceData(ws, QString());
}

bool ApplyPreferenceData(Workstation &ws, const QString &preferenceData)
{
    // Empty text resets only these fields to defaults and returns true; the two log switches and
    // the SMTP fields keep their current state.
    if (preferenceData.isEmpty()) {
        ws.FNetPort = 62751;
        ws.FRefreshSeconds = 5;
        ws.FSearchDelay = 10;
        ws.FUseProxy = false;
        ws.FProxyServer.clear();
        ws.FProxyUser.clear();
        ws.FProxyPassword.clear();
        ws.FDefaultFolder = ProgramFolder();
        ws.FMailNotification = false;
        return true;
    }
    FieldReader f(preferenceData);
    // Each log switch changes only when its field reads as a number; otherwise it stays as it was.
    if (const std::optional<int> v = f.number(0))
        ws.ZavLog1.setEnabled(*v == 1);
    if (const std::optional<int> v = f.number(1))
        ws.ZavExceptionLog1.setActive(*v == 1);
    // These fallbacks are the same values as the empty-text defaults above.
    ws.FNetPort = f.number(2, 62751);
    ws.FRefreshSeconds = f.number(3, 5);
    ws.FSearchDelay = f.number(4, 10);
    ws.FUseProxy = f.on(5, false);
    ws.FProxyServer = f.text(6, QString());
    ws.FProxyUser = f.text(7, QString());
    ws.FProxyPassword = f.text(8, QString());
    ws.FDefaultFolder = f.text(9, ProgramFolder());
    ws.FMailNotification = f.on(10, false);
    return f.complete();
}

bool ApplyMailData(Workstation &ws, const QString &mailData)
{
    // Only notification is turned off here. LoadSettings applies mail data after preference data,
    // so an empty mail text overrides the preference field 10.
    if (mailData.isEmpty()) {
        ws.FMailNotification = false;
        return true;
    }
    FieldReader f(mailData);
    // Fallbacks are the workstation's current values, not defaults, so a short list keeps earlier
    // SMTP settings for its missing tail.
    ws.FSmtpPort = f.text(0, ws.FSmtpPort);
    ws.FSmtpHost = f.text(1, ws.FSmtpHost);
    ws.FSmtpUser = f.text(2, ws.FSmtpUser);
    ws.FSmtpPassword = f.text(3, ws.FSmtpPassword);
    ws.FSmtpAuth = f.on(4, ws.FSmtpAuth);
    ws.FSenderName = f.text(5, ws.FSenderName);
    ws.FSenderAddress = f.text(6, ws.FSenderAddress);
    ws.FSmtpTls = f.on(7, ws.FSmtpTls);
    return f.complete();
}

bool LoadSettings(Workstation &ws, const QString &key)
{
    try {
        // A missing file that the user declines to create, or that fails to be created, ends the
        // load with false.
        if (!QFileInfo(DatabasePath).isFile() && !offerNewDatabase(ws))
            return false;

        QString preferenceData;
        QString mailData;
        {
            CppSQLite3DB db;
            db.OpenFile(DatabasePath);
            // An empty table gives defaults and true, without touching FMailData or
            // FPreferenceData.
            if (db.RunScalar("select count(configname) from config_tbl;") == 0) {
                ApplyDefaultPreferences(ws);
                return true;
            }
            const QByteArray k = key.toUtf8();
            CppSQLite3Buffer sql;
            // %Q writes the key as a quoted SQL string literal with its quotes escaped.
            sql.Format("select * from config_tbl where configname = %Q;", k.constData());
            CppSQLite3Query q = db.RunQuery(sql);
            mailData = q.StringColumnNamed("maildata");
            preferenceData = q.StringColumnNamed("preferencedata");
        }
        ws.FMailData = mailData;
        ws.FPreferenceData = preferenceData;
        // Both texts are parsed before the results are combined, so a bad preference text does not
        // skip the mail settings.
        const bool preferencesRead = ApplyPreferenceData(ws, preferenceData);
        const bool mailRead = ApplyMailData(ws, mailData);
        return preferencesRead && mailRead;
    } catch (const CppSQLite3Exception &e) {
        ShowSqliteError(e);
        // After an error box the workstation still gets a full set of default preferences.
        ApplyDefaultPreferences(ws);
        return false;
    }
}

bool LoadSettingsAtStartup(Workstation &ws)
{
    if (LoadSettings(ws, SettingsRowKey()))
        return true;
    ws.ZavLog1.WriteLine(QStringLiteral("Error during database operation"));
    ws.ZavLog1.Dump();
    return false;
}

bool WriteDbVersion(const QString &dbPath)
{
    // True only when at least one row changed. Database exceptions reach the caller; when called
    // through LoadSettings they are caught there.
    return WriteSettingsColumn(dbPath, SettingsRowKey(), QStringLiteral("dbversion"), QLatin1String(kDbVersion))
               .changes > 0;
}

bool WriteDbVersion(Workstation &)
{
    // The workstation is not used; the version always goes to DatabasePath.
    return WriteDbVersion(DatabasePath);
}

} // namespace duvo
