#include "result/feedback_mail.h"

#include <QRegularExpression>
#include <QSysInfo>

namespace vf::result {

DeviceInfo DeviceInfo::current() {
    return DeviceInfo{QSysInfo::machineHostName(), QSysInfo::productType(), QSysInfo::productVersion()};
}

QString feedbackSubject(const AppInfo& app) {
    return app.appName() + u' ' + app.version() + QStringLiteral(" Build ") + app.build();
}

QString feedbackBody(const AppInfo& app, const DeviceInfo& device) {
    // Four empty lines on top for the user's words, then the diagnostics the support desk reads.
    return QStringLiteral("\n\n\n\nPlease tell us precisely what kind of issue you are facing :\n\n"
                          "DIAGNOSTICS INFORMATION") +
           QStringLiteral("\nApp Name : ") + app.appName() +
           QStringLiteral("\nDevice Name : ") + device.name +
           QStringLiteral("\nSystem Name : ") + device.systemName +
           QStringLiteral("\nSystem Version : ") + device.systemVersion +
           QStringLiteral("\nApp Version : ") + app.version() +
           QStringLiteral("\n\n**** Do Not Edit *****\n");
}

QUrl feedbackMailURL(const QString& address, const QString& subject, const QString& body) {
    // One mailbox: local part, '@', domain; nothing that would open a second header or recipient.
    static const QRegularExpression mailbox(QStringLiteral("^[^\\s@,;?&<>\"]+@[^\\s@,;?&<>\"/]+$"));
    const QString to = address.trimmed();
    if (!mailbox.match(to).hasMatch()) return {};
    // Mail clients read the query by RFC 6068: %20 for a space, CRLF for a line break.
    const auto encode = [](const QString& text) {
        QString crlf = text;
        crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
        return QString::fromLatin1(QUrl::toPercentEncoding(crlf));
    };
    const QString encoded = QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(to, "@")) +
                            QStringLiteral("?subject=") + encode(subject) + QStringLiteral("&body=") + encode(body);
    QUrl url(encoded, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

QString feedbackNotSentMessage(const QString& address) {
    if (feedbackMailURL(address, QString(), QString()).isEmpty())
        return QStringLiteral("No feedback address is set up on this computer, so the mail cannot be sent.");
    return QStringLiteral("No mail program took the mail. Please write to %1.").arg(address.trimmed());
}

}  // namespace vf::result
