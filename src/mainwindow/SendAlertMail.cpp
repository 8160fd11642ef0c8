/*
 * Builds one notification mail from the SMTP settings fields and hands it to SendSmtpMail. The
 * only outcome a caller can see is an exception from a bad port text; send errors go only to the
 * general log. The workstation overload passes the workstation itself as the fields, together with
 * its log ZavLog1.
 */
#include "mainwindow/SendAlertMail.h"

#include "link/FieldList.h"
#include "link/Workstation.h"
#include "link/SmtpClient.h"

#include <stdexcept>

namespace {

// The port as the class library's integer conversion reads it; any other text is refused
// with that conversion's error.
int wholeNumber(const QString &text)
{
    // FieldToInt reports failure only through ok. The throw lets SendAlertMail stop before
    // anything is sent.
    bool ok = false;
    const int value = duvo::FieldToInt(text, &ok);
    if (!ok)
        throw std::invalid_argument(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    return value;
}

} // namespace

namespace duvo {

QStringList AlertMailBody(const QString &message)
{
    // Gives a heading, a blank line, the message, two blank lines, then the no-reply notice.
    return {QStringLiteral("Duvo Studio update:"), QString(), message, QString(), QString(),
            QStringLiteral("Do NOT reply to this e-mail...")};
}

} // namespace duvo

void SendAlertMail(const SettingsFields &fields, duvo::GeneralLog &log, const QString &recipient,
                   const QString &message)
{
    duvo::SmtpMail mail;
    mail.mailAgent = QString::fromLatin1(duvo::kMailAgent);
    mail.host = fields.FSmtpHost;
    mail.user = fields.FSmtpUser;
    mail.password = fields.FSmtpPassword;
    mail.authenticate = fields.FSmtpAuth;
    // A port that is not a number throws here, before SendSmtpMail, so nothing is sent and nothing
    // is logged.
    mail.port = wholeNumber(fields.FSmtpPort);
    mail.tls = fields.FSmtpTls;
    mail.senderAddress = fields.FSenderAddress;
    mail.senderName = fields.FSenderName;
    mail.subject = QString::fromLatin1(duvo::kAlertMailSubject);
    mail.bodyLines = duvo::AlertMailBody(message);
    mail.recipient = recipient;

    const QString error = duvo::SendSmtpMail(mail);
    // An empty error text means the mail went out.
    if (error.isEmpty())
        return;
    log.WriteLine(QStringLiteral("E-mail SMTP error"));
    log.WriteLine(error);
    // The dump comes after both lines, so the heading and the error text reach the log together.
    log.Dump();
}

void SendAlertMail(Workstation &workstation, const QString &recipient, const QString &message)
{
    SendAlertMail(workstation, workstation.ZavLog1, recipient, message);
}
